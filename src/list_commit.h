#ifndef ZARLO_LIST_COMMIT_H_
#define ZARLO_LIST_COMMIT_H_

#include <string>

#include "host/name_facts.h"

// The run's new lists and their backup, put in place together, the same way
// on every host (the steps are the host's, host/commit_steps.h).
//
// Each new list is written under a temporary name beside the name it will
// take; a device or FIFO is written in place and takes no part in the
// commit. The commit then, with interrupts deferred: makes the backup's new
// content (a second name or complete copy of the old list beside the
// backup), keeps the older backup and each old list under a second name,
// and moves the backup and every list onto its name. Nothing old is removed
// there: the second names stay until Settle, so that anything failing up to
// the run's end can put every name back.
//
// Outcomes, and what each leaves:
// - Commit true, then Settle(true) true: the new lists and the backup stand
//   under their names; the second names are gone (one whose removal failed
//   stays, as ZARLO's temporary name, for a later run to remove). An
//   interrupt that came meanwhile is dropped: the run completed.
// - Commit false, or Settle false: every list and backup as it was found, no
//   temporary name left; then an interrupt that came meanwhile ends the
//   process. Only where the host refuses to put an old file back (a step of
//   the undo fails) does that file stay complete under its second name
//   beside its own, and `undo_complete()` is false.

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

  /// With backups: the old main list is kept under the name `backup` holds
  /// facts of, a name that holds no link (host::ResolveName). With
  /// `drop_without_list` (JFreq), a backup found where there is no old list
  /// goes. Call it before the main list's Add; temporaries that killed runs
  /// left beside the backup go.
  void SetBackup(const host::NameFacts& backup, bool drop_without_list);

  /// Starts the next list under the name `facts` are of, a name that holds
  /// no link: a temporary file beside it, private while it is made and then
  /// given the old list's permissions and owner (from `facts`, as the run
  /// found them), or a device opened in place. Temporaries that killed runs
  /// left in that directory go first.
  Start Add(const host::NameFacts& facts, int& handle, int& error);

  /// Closes list `index`'s handle. False, with `error`, when that fails.
  bool Close(int index, int& error);

  /// Puts every closed list and the backup in place, or none. True: done,
  /// with interrupts still deferred until Settle. False: nothing changed
  /// (see above); `failed()` and `failed_list()` say where, `error()` why.
  bool Commit();

  /// After a successful Commit, at the run's end: with `keep` and no
  /// interrupt pending, the old lists' second names go and true is returned
  /// (interrupts stay deferred: the run ends with its files in place).
  /// Otherwise every name is put back, the interrupt (if any) takes effect,
  /// and false is returned.
  bool Settle(bool keep);

  Failed failed() const { return failed_; }
  int failed_list() const { return failed_list_; }
  int error() const { return error_; }
  bool undo_complete() const { return undo_complete_; }

 private:
  struct List {
    std::string target;  ///< The name the list takes (links followed).
    std::string temp;    ///< The new list; empty when written in place.
    std::string aside;   ///< The old list's second name during the commit.
    int handle = -1;
    bool placed = false;  ///< The new list stands under `target`.
  };

  bool Fail(Failed step, int list, int error);
  void Undo();
  void Restore(std::string& aside, const std::string& name, bool name_changed);
  void Drop(std::string& name);

  List lists_[kMaxLists];
  int count_ = 0;
  std::string backup_;         ///< Where the old main list goes; empty: no backup.
  bool drop_without_list_ = false;
  std::string backup_copy_;    ///< The old list's second name beside the backup.
  std::string backup_aside_;   ///< The older backup's second name.
  bool backup_changed_ = false;  ///< The backup's name holds the copy, or was removed.
  Failed failed_ = Failed::kNothing;
  int failed_list_ = -1;
  int error_ = 0;
  bool undo_complete_ = true;
};

#endif  // ZARLO_LIST_COMMIT_H_
