#include "list_commit.h"

#include "host/host_file.h"

void ListCommit::SetBackup(const std::string& backup, bool drop_without_list) {
  backup_ = backup;
  drop_without_list_ = drop_without_list;
  host::RemoveStaleTemporaries(backup_);
}

ListCommit::Start ListCommit::Add(const std::string& path, int& handle, int& error) {
  if (count_ == kMaxLists) return Start::kRefused;
  List& list = lists_[count_];
  list = List();
  if (!host::ResolveName(path, list.target)) return Start::kRefused;
  std::string like;
  switch (host::KindOf(list.target, error)) {
    case host::FileKind::kDirectory:
      return Start::kRefused;
    case host::FileKind::kOther:
      // A device or FIFO takes the bytes as they come; a FIFO with no
      // reader is refused at once.
      if (!host::OpenInPlace(list.target, list.handle, error)) return Start::kRefused;
      handle = list.handle;
      ++count_;
      return Start::kStarted;
    case host::FileKind::kRegular:
      like = list.target;
      break;
    case host::FileKind::kMissing:
      break;
    case host::FileKind::kUnknown:
      return Start::kFailed;
  }
  host::RemoveStaleTemporaries(list.target);
  if (!host::CreateTemporary(list.target, list.handle, list.temp, error)) return Start::kFailed;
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
  return host::CloseOutput(handle, error);
}

bool ListCommit::Commit() {
  host::DeferInterrupts();
  int error = 0;
  // The backup first: the old main list's new second name takes the
  // backup's name, the older backup kept aside; JFreq's backup goes, kept
  // aside too, where there is no control file to save. A name the system
  // cannot tell about fails the commit: taken for missing, the old list
  // would lose its backup.
  const host::FileKind main_kind =
      count_ > 0 ? host::KindOf(lists_[0].target, error) : host::FileKind::kMissing;
  const bool old_main = main_kind == host::FileKind::kRegular;
  if (!backup_.empty()) {
    if (main_kind == host::FileKind::kUnknown) return Fail(Failed::kBackup, 0, error);
    const bool copy = old_main && !lists_[0].temp.empty();
    if (copy && !host::SecondName(lists_[0].target, backup_, backup_copy_, error))
      return Fail(Failed::kBackup, 0, error);
    const bool replaced = copy || (drop_without_list_ && !old_main);
    const host::FileKind backup_kind =
        replaced ? host::KindOf(backup_, error) : host::FileKind::kMissing;
    if (backup_kind == host::FileKind::kUnknown) return Fail(Failed::kBackup, 0, error);
    if (backup_kind == host::FileKind::kRegular && !host::KeepAside(backup_, backup_aside_, error))
      return Fail(Failed::kBackup, 0, error);
    if (copy) {
      if (!host::Replace(backup_copy_, backup_, error)) return Fail(Failed::kBackup, 0, error);
      backup_copy_.clear();
      backup_changed_ = true;
    } else if (!backup_aside_.empty()) {
      if (!host::Remove(backup_, error)) return Fail(Failed::kBackup, 0, error);
      backup_changed_ = true;
    }
  }
  // Then each list: the old one kept aside, the new one moved onto its name.
  for (int index = 0; index < count_; ++index) {
    List& list = lists_[index];
    if (list.temp.empty()) continue;  // written in place
    const host::FileKind kind = host::KindOf(list.target, error);
    if (kind == host::FileKind::kUnknown) return Fail(Failed::kList, index, error);
    if (kind == host::FileKind::kRegular && !host::KeepAside(list.target, list.aside, error))
      return Fail(Failed::kList, index, error);
    if (!host::Replace(list.temp, list.target, error)) return Fail(Failed::kList, index, error);
    list.temp.clear();
    list.placed = true;
  }
  return true;
}

bool ListCommit::Settle(bool keep) {
  if (keep && !host::InterruptPending()) {
    int error = 0;
    for (int index = 0; index < count_; ++index) {
      std::string& aside = lists_[index].aside;
      if (!aside.empty() && host::Remove(aside, error)) aside.clear();
    }
    if (!backup_aside_.empty() && host::Remove(backup_aside_, error)) backup_aside_.clear();
    return true;
  }
  Undo();
  host::ResumeInterrupts();
  return false;
}

bool ListCommit::Fail(Failed step, int list, int error) {
  failed_ = step;
  failed_list_ = list;
  error_ = error;
  Undo();
  host::ResumeInterrupts();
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
        Restore(list.aside, list.target, true);
      else if (!host::Remove(list.target, error))
        undo_complete_ = false;
      list.placed = false;
    } else if (!list.aside.empty()) {
      Restore(list.aside, list.target, false);
    }
    if (!list.temp.empty()) Drop(list.temp);
  }
  if (backup_changed_) {
    if (!backup_aside_.empty())
      Restore(backup_aside_, backup_, true);
    else if (!host::Remove(backup_, error))
      undo_complete_ = false;
    backup_changed_ = false;
  } else if (!backup_aside_.empty()) {
    Restore(backup_aside_, backup_, false);
  }
  if (!backup_copy_.empty()) Drop(backup_copy_);
}

// Puts the file kept under `aside` back under `name`. Where `name` was not
// given to a new file and still holds the old one (its second name was a
// link or a copy), only the second name goes.
void ListCommit::Restore(std::string& aside, const std::string& name, bool name_changed) {
  int error = 0;
  const host::FileKind kind = host::KindOf(name);
  if (!name_changed && kind != host::FileKind::kMissing && kind != host::FileKind::kUnknown) {
    Drop(aside);
    return;
  }
  if (host::Replace(aside, name, error))
    aside.clear();
  else
    undo_complete_ = false;  // the old file stays whole under `aside`
}

void ListCommit::Drop(std::string& name) {
  int error = 0;
  if (host::Remove(name, error)) name.clear();
}
