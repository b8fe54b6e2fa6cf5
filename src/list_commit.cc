#include "list_commit.h"

#include "host/commit_steps.h"

void ListCommit::SetBackup(const host::NameFacts& backup, bool drop_without_list) {
  backup_ = backup;
  drop_without_list_ = drop_without_list;
  host::RemoveStaleTemporaries(backup_.name);
}

ListCommit::Start ListCommit::Add(const host::NameFacts& facts, int& handle, int& error) {
  if (count_ == kMaxLists || facts.name.empty() || !facts.followed) return Start::kRefused;
  List& list = lists_[count_];
  list = List();
  list.target = facts;
  const host::NameFacts* like = nullptr;
  switch (facts.kind) {
    case host::FileKind::kDirectory:
      return Start::kRefused;
    case host::FileKind::kOther:
      // A device or FIFO takes the bytes as they come; a FIFO with no
      // reader is refused at once.
      if (!host::OpenInPlace(facts.name, list.handle, error)) return Start::kRefused;
      handle = list.handle;
      ++count_;
      return Start::kStarted;
    case host::FileKind::kRegular:
      like = &facts;
      break;
    case host::FileKind::kMissing:
      break;
    case host::FileKind::kUnknown:
      error = facts.error;
      return Start::kFailed;
  }
  host::RemoveStaleTemporaries(facts.name);
  if (!host::CreateTemporary(facts.name, list.handle, list.temp, error)) return Start::kFailed;
  // Private until it has the old list's permissions and owner: never
  // readable by more people than the list it replaces.
  if (!host::MatchOwnership(list.handle, like, error)) {
    int ignored = 0;
    host::CloseOutput(list.handle, ignored);
    host::Remove(list.temp, ignored);
    return Start::kFailed;
  }
  handle = list.handle;
  ++count_;
  return Start::kStarted;
}

bool ListCommit::Close(int index, int& error) {
  List& list = lists_[index];
  if (list.handle < 0) return true;
  const int handle = list.handle;
  list.handle = -1;
  // A new list's bytes are on the disk before it can take a name.
  if (!list.temp.empty() && !host::ForceToDisk(handle, error)) {
    int ignored = 0;
    host::CloseOutput(handle, ignored);
    return false;
  }
  return host::CloseOutput(handle, error);
}

// True when `known`'s name holds now what the checks found there, as far as
// a look tells: nothing where there was nothing, a file where there was one
// (which file, the identity a second name gives tells). `error` otherwise.
bool ListCommit::StillHolds(const host::NameFacts& known, int& error) const {
  int reason = 0;
  const host::FileKind now = host::KindOf(known.name, reason);
  if (now == known.kind) return true;
  // A name the system cannot tell about, or can no longer reach, with its
  // reason: taken for missing, an old file would lose its backup. One the
  // checks could not reach has that reason.
  const bool unreachable = now == host::FileKind::kMissing && reason != 0;
  const int unreached = known.kind == host::FileKind::kMissing ? known.error : 0;
  error = now == host::FileKind::kUnknown || unreachable ? reason
          : unreached != 0                                ? unreached
                                                          : host::kNameChanged;
  return false;
}

// After a step on `known`'s old file failed: where the file is gone from
// its name meanwhile, that is the reason.
void ListCommit::Vanished(const host::NameFacts& known, int& error) const {
  int changed = 0;
  if (!StillHolds(known, changed) && changed == host::kNameChanged) error = changed;
}

// The old file at `known`'s name kept under a set-aside name, confirmed to
// be the file the checks saw. A mismatch leaves `aside` set, for the undo.
// `alone`: the host freed the name to keep the file (DOS renames it), so
// the set-aside name is the only one it has.
bool ListCommit::KeptAside(const host::NameFacts& known, std::string& aside, bool& alone,
                           int& error) const {
  host::FileId of;
  if (!host::KeepAside(known.name, aside, of, error)) {
    Vanished(known, error);
    return false;
  }
  alone = host::KindOf(known.name) == host::FileKind::kMissing;
  if (known.id && of == *known.id) return true;
  error = host::kNameChanged;
  return false;
}

// Every name confirmed first, then every name moved: an old file kept
// aside and found to be the one the checks saw stays so until the run's
// end, so a run that overlaps another one either sees the other's files
// before it moves anything, or moves its own over the other's, which hold
// the same.
bool ListCommit::Commit() {
  host::DeferInterrupts();
  int error = 0;
  Failed step = Failed::kBackup;
  if (!ConfirmBackup(step, error)) return Fail(step, 0, error);
  for (int index = 0; index < count_; ++index)
    if (!ConfirmList(index, error)) return Fail(Failed::kList, index, error);
  if (!PlaceBackup(error)) return Fail(Failed::kBackup, 0, error);
  for (int index = 0; index < count_; ++index)
    if (!PlaceList(index, error)) return Fail(Failed::kList, index, error);
  step = Failed::kNothing;
  int list = -1;
  return ForceDirectories(step, list, error) || Fail(step, list, error);
}

// Whether the backup takes the old main list's second name, or, for JFreq
// with no control file to save, goes.
bool ListCommit::BackupCopied() const {
  return !backup_.name.empty() && count_ > 0 &&
         lists_[0].target.kind == host::FileKind::kRegular && !lists_[0].temp.empty();
}

bool ListCommit::BackupDropped() const {
  return !backup_.name.empty() && count_ > 0 && drop_without_list_ &&
         lists_[0].target.kind != host::FileKind::kRegular;
}

// The old main list's new second name beside the backup, and the older
// backup kept aside, each confirmed to be the file the checks saw. `step`
// is Failed::kList where the main list is what changed.
bool ListCommit::ConfirmBackup(Failed& step, int& error) {
  const bool copy = BackupCopied();
  if (copy) {
    const host::NameFacts& main = lists_[0].target;
    if (!StillHolds(main, error)) {
      step = Failed::kList;
      return false;
    }
    host::FileId of;
    const bool made = host::SecondName(main.name, backup_.name, backup_copy_, of, error);
    // link(2) gives a symbolic link swapped in meanwhile a name of its own.
    if (made && (!main.id || of != *main.id)) error = host::kNameChanged;
    if (!made) Vanished(main, error);
    if (error == host::kNameChanged) step = Failed::kList;
    if (!made || step == Failed::kList) return false;
  }
  if (!copy && !BackupDropped()) return true;
  if (!StillHolds(backup_, error)) return false;
  return backup_.kind != host::FileKind::kRegular ||
         KeptAside(backup_, backup_aside_, backup_aside_alone_, error);
}

// List `index`'s old file kept aside, confirmed.
bool ListCommit::ConfirmList(int index, int& error) {
  List& list = lists_[index];
  if (list.temp.empty()) return true;  // written in place
  if (!StillHolds(list.target, error)) return false;
  return list.target.kind != host::FileKind::kRegular ||
         KeptAside(list.target, list.aside, list.aside_alone, error);
}

// The backup first: the old main list's second name takes its name (onto
// a free name where there was no older backup); JFreq's backup goes.
bool ListCommit::PlaceBackup(int& error) {
  if (BackupCopied()) {
    if (!host::Replace(backup_copy_, backup_.name, backup_aside_.empty(), error)) return false;
    backup_copy_.clear();
    backup_changed_ = true;
  } else if (!backup_aside_.empty()) {
    if (!host::Remove(backup_.name, error)) return false;
    backup_changed_ = true;
  }
  return true;
}

// List `index` moved onto its name (onto a free name where there was no
// old one).
bool ListCommit::PlaceList(int index, int& error) {
  List& list = lists_[index];
  if (list.temp.empty()) return true;  // written in place
  const bool old = list.target.kind == host::FileKind::kRegular;
  if (!host::Replace(list.temp, list.target.name, !old, error)) return false;
  list.temp.clear();
  list.placed = true;
  return true;
}

// Each directory whose names changed, forced to the disk once: the commit
// is done only when a power cut can no longer take it back.
bool ListCommit::ForceDirectories(Failed& step, int& list, int& error) {
  const host::NameFacts* forced[kMaxLists + 1] = {};
  int count = 0;
  const auto force = [&](const host::NameFacts& known, Failed its_step, int its_list) {
    for (int i = 0; i < count; ++i)
      if (known.directory_id && forced[i]->directory_id == known.directory_id) return true;
    forced[count++] = &known;
    step = its_step;
    list = its_list;
    return host::ForceDirectory(known.name, error);
  };
  for (int index = 0; index < count_; ++index)
    if (lists_[index].placed && !force(lists_[index].target, Failed::kList, index)) return false;
  return !backup_changed_ || force(backup_, Failed::kBackup, 0);
}

bool ListCommit::Settle() {
  if (host::InterruptPending()) {
    interrupted_ = true;
    Undo();
    return false;
  }
  for (int index = 0; index < count_; ++index) Drop(lists_[index].aside);
  Drop(backup_aside_);
  return true;
}

void ListCommit::Resume() { host::ResumeInterrupts(); }

bool ListCommit::Fail(Failed step, int list, int error) {
  failed_ = step;
  failed_list_ = list;
  error_ = error;
  interrupted_ = host::InterruptPending();
  Undo();
  return false;
}

// Every step the commit took, taken back in the opposite order.
void ListCommit::Undo() {
  int error = 0;
  for (int index = count_ - 1; index >= 0; --index) {
    List& list = lists_[index];
    if (list.placed) {
      // The old list back over the new one, or the new one gone where
      // there was none.
      if (!list.aside.empty())
        Restore(list.aside, list.target, true, list.aside_alone, index);
      else
        host::Remove(list.target.name, error);
      list.placed = false;
    } else if (!list.aside.empty()) {
      Restore(list.aside, list.target, false, list.aside_alone, index);
    }
    if (!list.temp.empty()) Drop(list.temp);
  }
  if (backup_changed_) {
    if (!backup_aside_.empty())
      Restore(backup_aside_, backup_, true, backup_aside_alone_, -1);
    else
      host::Remove(backup_.name, error);
    backup_changed_ = false;
  } else if (!backup_aside_.empty()) {
    Restore(backup_aside_, backup_, false, backup_aside_alone_, -1);
  }
  if (!backup_copy_.empty()) Drop(backup_copy_);
}

// Puts the file kept under `aside` back under `known`'s name. Where that
// name was not given to a new file and still holds a file (the set-aside
// name was a link or a copy, or what was kept aside is not what the checks
// saw), only the set-aside name goes; but where the host freed the name to
// keep the file aside (`alone`), what stands there now is another
// program's, and the kept file is not put over it. What cannot be put back
// stays whole under `aside`, and is named for the report.
void ListCommit::Restore(std::string& aside, const host::NameFacts& known, bool name_changed,
                         bool alone, int list) {
  int error = 0;
  const host::FileKind kind = host::KindOf(known.name);
  if (!name_changed && kind != host::FileKind::kMissing && kind != host::FileKind::kUnknown) {
    if (!alone) {
      Drop(aside);
      return;
    }
  } else if (host::Replace(aside, known.name, !name_changed, error)) {
    aside.clear();
    return;
  }
  Unrestored& kept = unrestored_[unrestored_count_++];
  kept.list = list;
  kept.kept = aside;
}

void ListCommit::Drop(std::string& name) {
  int error = 0;
  if (!name.empty() && host::Remove(name, error)) name.clear();
}
