#ifndef ZARLO_HOST_COMMIT_STEPS_H_
#define ZARLO_HOST_COMMIT_STEPS_H_

#include <string>

#include "host/name_facts.h"

// The steps of putting new files in place that each host supplies: exactly
// what ListCommit (list_commit.h) calls, and the only calls a fault injector
// must follow. The core runs one sequence of these steps on every host. Each
// step either does all it says or, when it returns false, leaves every name
// as it was; `error` is then the system's reason, for ErrorText.
//
// Temporary names are ZARLO's own pattern (POSIX and Windows: the process
// id and a part from the system's random source; DOS: 8.3) and are
// registered with the host: until Replace moves one onto its final name or
// Remove removes it, RemoveTemporaryFiles (interrupts.h; on an early end or
// an interrupt) removes it. Creating a name and registering it are one step
// for an interrupt: either no file is made, or it is registered. A name that
// cannot be registered is not made, and the step fails with the reason.

namespace host {

/// What `path` holds now, following links: the look a step takes just
/// before it acts on a name. For kUnknown, `error` is the system's reason;
/// for kMissing, the reason the name cannot be reached where a look failed
/// with another than "no such file" (POSIX: EACCES, ENOTDIR, ...), else 0.
FileKind KindOf(const std::string& path, int& error);

/// The same, where the reason is not needed.
inline FileKind KindOf(const std::string& path) {
  int error = 0;
  return KindOf(path, error);
}

/// Opens an existing device or FIFO (FileKind::kOther) for binary writing,
/// without creating anything: a list written in place. A FIFO with no
/// reader fails at once.
bool OpenInPlace(const std::string& path, int& handle, int& error);

/// Creates a new regular file in the directory of `beside`, under a
/// temporary name no file had, never through a link nor over an existing
/// name, readable and writable by the runner alone (POSIX 0600), open for
/// binary writing. False when no name can be had (the reason in `error`).
bool CreateTemporary(const std::string& beside, int& handle, std::string& name, int& error);

/// Gives the open file `handle` the permissions of the regular file `like`
/// holds facts of: its mode (set-id bits never), its owner and group where
/// the runner may set them (the group alone when only that is allowed),
/// and its access-control list beyond the mode (POSIX: the
/// system.posix_acl_access attribute). With no `like`, the permissions a
/// new file gets (POSIX 0666 less the umask). False, with the reason, when
/// what the old file had cannot be learned, or cannot be set where the
/// runner may set it: never a default in its place. Hosts without
/// permissions (DOS) succeed and do nothing.
bool MatchOwnership(int handle, const NameFacts* like, int& error);

/// Forces what was written to the open file `handle` to the disk, so that
/// a name given to it afterwards never comes back after a power cut
/// holding less (POSIX: fdatasync; Windows: FlushFileBuffers; DOS: commit
/// the file, INT 21h AH=68h, where the DOS version has it).
bool ForceToDisk(int handle, int& error);

/// Closes a handle opened for writing. False when the close fails (the
/// bytes may not have reached the file).
bool CloseOutput(int handle, int& error);

/// Gives the regular file `file` a second, temporary name in the directory
/// of `beside`: a hard link where the file system allows it, else a
/// complete copy made under that name (forced to the disk), which carries
/// the permissions as MatchOwnership would (on DOS: the date and time).
/// `file` is left as it was. The name is registered. `of` is the identity
/// of the file the new name is of, as the new name shows it: for a link,
/// the new name itself with no link followed (a symbolic link given a
/// second name has its own identity); for a copy, the file it was read
/// from, opened without following a link. The core compares it with the
/// facts it checked.
bool SecondName(const std::string& file, const std::string& beside, std::string& name,
                FileId& of, int& error);

/// Keeps the regular file at `name` under a name of its own beside it, the
/// set-aside pattern (POSIX ".zarlo-<pid>-<hex>.old", Windows
/// "~ZARLO<pid>-<hex>.OLD", DOS "ZARxxxxx.OLD"), which no sweep of
/// temporaries ever removes: afterwards the file stands complete under
/// `aside`, and under `name` too where the host can give it two names (a
/// link, or a copy where links fail); on DOS `name` is free (a rename).
/// `of` as for SecondName: the identity of what `aside` holds. Fails,
/// changing nothing, where the host would not let the file under `name`
/// be replaced (DOS: a read-only file). `aside` is not registered: no end
/// of the run removes the last copy of an old file. Where it is a copy
/// (POSIX), the Replace or Remove that later takes `name` first swaps the
/// two names where the system can (renameat2's RENAME_EXCHANGE) and the
/// original is still the file copied: `aside` then holds the very file that
/// was found, its owner and group among all, for an undo to put back.
bool KeepAside(const std::string& name, std::string& aside, FileId& of, int& error);

/// Moves `from` onto `to`: afterwards `to` names what `from` named and
/// `from` is free (also when both were names of one file). Replaces what
/// `to` holds in one step where the host can; where it cannot (DOS), what
/// `to` holds is removed first, so the core calls this only where that is
/// already kept aside or is a new file it may lose. With `to_free`, `to`
/// held nothing when the run looked: where something stands there now, the
/// step fails with kNameChanged and changes nothing (POSIX: renameat2 with
/// RENAME_NOREPLACE, else a link and an unlink; Windows: MoveFileExW
/// without MOVEFILE_REPLACE_EXISTING; DOS: its rename, which never
/// replaces). Fails, changing nothing the core cannot undo, across devices
/// or drives.
bool Replace(const std::string& from, const std::string& to, bool to_free, int& error);

/// Removes the name `path`; a name already missing counts as removed.
bool Remove(const std::string& path, int& error);

/// Forces the directory that holds `name` to the disk once names in it
/// changed, so that after a power cut it shows the names the run gave
/// (POSIX: fsync of the directory; Windows, whose MoveFileExW writes
/// through, and DOS, which writes a directory entry when it renames: done).
bool ForceDirectory(const std::string& name, int& error);

/// Removes, in the directory of `beside`, the temporary names that earlier
/// runs of ZARLO ended by force left: only the exact names CreateTemporary
/// and SecondName make (never a set-aside name of KeepAside), only regular
/// files the runner may take for its runs' (POSIX: its own; for root any,
/// since root's runs give them the old list's owner at once; a second name
/// of a file that keeps another name), only where the process the name
/// carries no longer exists (DOS: see its host file). Errors are ignored.
void RemoveStaleTemporaries(const std::string& beside);

// --- Interrupts around the commit -------------------------------------------
//
// Every signal that can be held and whose default ends the process (POSIX:
// HUP INT QUIT USR1 USR2 ALRM TERM STKFLT XCPU VTALRM PROF IO PWR and the
// real-time signals; Ctrl-C and Ctrl-Break on Windows and DOS) ends the run
// at once while the lists are written: RemoveTemporaryFiles, then the end
// the interrupt gives. While deferred they change nothing. Deferrals nest:
// each DeferInterrupts is matched by one ResumeInterrupts, and only the
// outermost lets a pending interrupt take effect.

/// From now on an interrupt neither ends the process nor touches a file: it
/// is remembered. (Windows: the console handler, on its own thread, only
/// records it and tells the system it was handled; it never removes, moves
/// or closes a file the main thread may be using.)
void DeferInterrupts();

/// True when an interrupt arrived since DeferInterrupts.
bool InterruptPending();

/// Ends one deferral. The outermost lets interrupts end the process again;
/// one that arrived meanwhile takes effect there (RemoveTemporaryFiles,
/// then the end it gives), so it returns only when none did.
void ResumeInterrupts();

}  // namespace host

#endif  // ZARLO_HOST_COMMIT_STEPS_H_
