#ifndef ZARLO_LIST_COMMIT_H_
#define ZARLO_LIST_COMMIT_H_

#include <string>

#include "host/name_facts.h"

// The run's new lists and their backup, put in place together, the same way
// on every host (the steps are the host's, host/commit_steps.h).
//
// Each new list is written under a temporary name beside the name it will
// take, and forced to the disk when it is closed; a device or FIFO is
// written in place and takes no part in the commit. The commit then, with
// interrupts deferred: makes the backup's new content (a second name or
// complete copy of the old list beside the backup), keeps the older backup
// and each old list under a set-aside name, moves the backup and every list
// onto its name, and forces their directories to the disk. Every name is
// confirmed to hold what the run's checks saw (its facts) before a step
// acts on it, and every second name to be of the file the checks saw: where
// one is not, the commit fails with host::kNameChanged. Nothing old is
// removed there: the set-aside names stay until Settle, so that anything
// failing up to the run's end can put every name back.
//
// Outcomes, and what each leaves:
// - Commit true, then Settle true: the new lists and the backup stand under
//   their names, on the disk; the set-aside names are gone (one whose
//   removal failed stays). Interrupts stay deferred to the end of the
//   process: the run completed.
// - Commit false, or Settle false (an interrupt came): every list and
//   backup as it was found, no temporary name left, except each old file
//   that a failing step of the undo could not put back: it stays whole
//   under its set-aside name, and `unrestored()` names it. Interrupts are
//   still deferred: the caller reports those names, then calls Resume,
//   where an interrupt that came takes effect.

class ListCommit {
 public:
  /// At most two lists: the main list and XOR's second list.
  static constexpr int kMaxLists = 2;

  enum class Start {
    kStarted,  ///< `handle` takes the list's bytes.
    kRefused,  ///< The name leads where no list may be written.
    kFailed,   ///< No file to write it could be made; `error` says why.
  };

  /// The step of the commit that failed.
  enum class Failed { kNothing, kBackup, kList };

  ListCommit() = default;
  ListCommit(const ListCommit&) = delete;
  ListCommit& operator=(const ListCommit&) = delete;

  /// An old file the undo could not put back, and where it is kept.
  struct Unrestored {
    int list = -1;     ///< The list's index; -1: the backup.
    std::string kept;  ///< The host name that holds it whole.
  };

  /// With backups: the old main list is kept under the name `backup` holds
  /// facts of, a name that holds no link (host::ResolveName). With
  /// `drop_without_list` (JFreq), a backup found where there is no old list
  /// goes. Call it before the main list's Add; temporaries that killed runs
  /// left beside the backup go.
  void SetBackup(const host::NameFacts& backup, bool drop_without_list);

  /// Starts the next list under the name `facts` are of, a name whose
  /// links may be followed (else refused, as no name is): a temporary file beside it, private while it is made and then
  /// given the old list's permissions (from `facts`, as the run found
  /// them), or a device opened in place. Temporaries that killed runs left
  /// in that directory go first.
  Start Add(const host::NameFacts& facts, int& handle, int& error);

  /// Forces list `index`'s bytes to the disk and closes its handle. False,
  /// with `error`, when either fails.
  bool Close(int index, int& error);

  /// Puts every closed list and the backup in place, or none. True: done,
  /// with interrupts still deferred until Settle. False: nothing changed
  /// (see above); `failed()` and `failed_list()` say where, `error()` why
  /// (host::kNameChanged: a name no longer held what the checks saw).
  bool Commit();

  /// After a successful Commit, at the run's end: with no interrupt
  /// pending, the old files' set-aside names go and true is returned
  /// (interrupts stay deferred: the run ends with its files in place).
  /// Otherwise every name is put back and false is returned.
  bool Settle();

  /// After Commit or Settle returned false, once `unrestored()` was
  /// reported: lets interrupts through again, so that one that came during
  /// the commit ends the process here.
  void Resume();

  Failed failed() const { return failed_; }
  int failed_list() const { return failed_list_; }
  int error() const { return error_; }
  /// An interrupt came while the commit was under way (Commit or Settle
  /// false): Resume ends the process with it.
  bool interrupted() const { return interrupted_; }
  int unrestored_count() const { return unrestored_count_; }
  const Unrestored& unrestored(int index) const { return unrestored_[index]; }

 private:
  struct List {
    host::NameFacts target;  ///< The name the list takes (links followed), as found.
    std::string temp;        ///< The new list; empty when written in place.
    std::string aside;       ///< The old list's set-aside name during the commit.
    bool aside_alone = false;  ///< Its only name: the host freed the list's to keep it.
    int handle = -1;
    bool placed = false;  ///< The new list stands under `target`.
  };

  bool StillHolds(const host::NameFacts& known, int& error) const;
  bool KeptAside(const host::NameFacts& known, std::string& aside, bool& alone, int& error) const;
  void Vanished(const host::NameFacts& known, int& error) const;
  bool BackupCopied() const;
  bool BackupDropped() const;
  bool ConfirmBackup(Failed& step, int& error);
  bool ConfirmList(int index, int& error);
  bool PlaceBackup(int& error);
  bool PlaceList(int index, int& error);
  bool ForceDirectories(Failed& step, int& list, int& error);
  bool Fail(Failed step, int list, int error);
  void Undo();
  void Restore(std::string& aside, const host::NameFacts& known, bool name_changed, bool alone,
               int list);
  void Drop(std::string& name);

  List lists_[kMaxLists];
  int count_ = 0;
  host::NameFacts backup_;     ///< Where the old main list goes; no name: no backup.
  bool drop_without_list_ = false;
  std::string backup_copy_;    ///< The old list's second name beside the backup.
  std::string backup_aside_;   ///< The older backup's set-aside name.
  bool backup_aside_alone_ = false;  ///< Its only name (see List::aside_alone).
  bool backup_changed_ = false;  ///< The backup's name holds the copy, or was removed.
  Failed failed_ = Failed::kNothing;
  int failed_list_ = -1;
  int error_ = 0;
  bool interrupted_ = false;
  Unrestored unrestored_[kMaxLists + 1];
  int unrestored_count_ = 0;
};

#endif  // ZARLO_LIST_COMMIT_H_
