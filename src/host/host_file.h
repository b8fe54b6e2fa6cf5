#ifndef ZARLO_HOST_HOST_FILE_H_
#define ZARLO_HOST_HOST_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Files on the host, named by host paths (see ResolveDosPath), used through
// plain handles: the core does its own buffering in blocks of the sizes the
// host gives, and hands whole blocks to the host.
//
// Putting lists in place is the core's (list_commit.h): it runs one sequence
// of the small steps below on every host. Each step either does all it says
// or, when it returns false, leaves every name as it was; `error` is then the
// system's reason, for ErrorText.

namespace host {

/// Standard output's and standard error's handles; the host makes them text
/// streams where the platform wants CR LF line ends.
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

/// Identity of a file on the host, the same for every name it has.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId& other) const {
    return device == other.device && inode == other.inode;
  }
};

/// Bytes the core reads from the area file per call, and gathers before
/// each write of a list or of standard output: what this host affords.
std::size_t ReadBlockBytes();
std::size_t WriteBlockBytes();

/// Opens a regular file for binary reading. Returns -1, with `error` set,
/// when it is missing, unreadable or not a regular file.
int OpenAreaFile(const std::string& path, int& error);

/// Size in bytes of an open file; -1, with `error` set, when the system
/// cannot tell it.
std::int64_t FileSize(int handle, int& error);

/// Reads up to `size` bytes. Returns the count (0 at the end of the file),
/// or -1 with `error` set.
long ReadSome(int handle, void* buffer, std::size_t size, int& error);

/// Closes a handle opened for reading.
void CloseFile(int handle);

/// Writes all `size` bytes. False, with `error` set, when any write fails.
bool WriteAll(int handle, const char* data, std::size_t size, int& error);

/// The system's explanation of `error`; an I/O error's text for 0, so a
/// failure is never explained as success.
const char* ErrorText(int error);

/// Identity of an open file, or of the file a path names (following links).
std::optional<FileId> IdOfHandle(int handle);
std::optional<FileId> IdOfPath(const std::string& path);

/// True when two paths name one file: the same name in the same directory
/// once links are followed, whether or not the file exists yet.
bool NameOneFile(const std::string& a, const std::string& b);

// --- Names of lists and backups -------------------------------------------

/// What a name holds.
enum class FileKind {
  kMissing,    ///< Nothing: a file may be created there.
  kRegular,    ///< A regular file.
  kDirectory,  ///< A directory.
  kOther,      ///< A device or FIFO: written in place, never replaced.
  kUnknown,    ///< The system failed to tell (POSIX: EIO, ...): nothing may be decided on it.
};

/// The name that a list or backup name `path` leads to: `path` itself, or,
/// where it or one of its directories is a symbolic link, the name the
/// links end at, which holds no link. A link is followed only where a link
/// another user planted could not lead there: POSIX follows it where Linux's
/// protected-symlink rule allows, whatever the system's setting (the link is
/// not in a sticky world-writable directory, or its owner is the runner or
/// the directory's owner). False when a link may not be followed, links go
/// round, or `path` is empty. Changes nothing.
bool ResolveName(const std::string& path, std::string& target);

/// What `path` holds, following links; for kUnknown, `error` is the
/// system's reason.
FileKind KindOf(const std::string& path, int& error);

/// The same, where the reason is not needed.
inline FileKind KindOf(const std::string& path) {
  int error = 0;
  return KindOf(path, error);
}

/// True when a backup could be created under `path`: it is not a directory
/// and a file can be made in its directory. False with `error`, the reason.
bool CanMakeBackup(const std::string& path, int& error);

/// Opens an existing device or FIFO (FileKind::kOther) for binary writing,
/// without creating anything; a FIFO with no reader fails at once.
bool OpenInPlace(const std::string& path, int& handle, int& error);

// --- Temporary names ----------------------------------------------------------
//
// The run's temporary names are ZARLO's own pattern (POSIX and Windows: the
// process id and a part from the system's random source; DOS: 8.3) and are
// registered with the host: until Replace moves one onto its final name or
// Remove removes it, RemoveTemporaryFiles (on an early end or an interrupt)
// removes it. Creating a name and registering it are one step for an
// interrupt: either no file is made, or it is registered.

/// Creates a new regular file in the directory of `beside`, under a
/// temporary name no file had, never through a link nor over an existing
/// name, readable and writable by the runner alone (POSIX 0600), open for
/// binary writing. False when no name can be had (the reason in `error`).
bool CreateTemporary(const std::string& beside, int& handle, std::string& name, int& error);

/// Gives the open file `handle` the permissions of the existing file `like`,
/// and its owner and group where the runner may set them (the group alone
/// when only that is allowed, else neither); with `like` empty, the
/// permissions a new file gets (POSIX 0666 less the umask). Set-id bits are
/// never given. False when the permissions cannot be set. Hosts without
/// permissions (DOS) succeed and do nothing.
bool MatchOwnership(int handle, const std::string& like, int& error);

/// Closes a handle opened for writing. False when the close fails (the
/// bytes may not have reached the file).
bool CloseOutput(int handle, int& error);

/// Gives the regular file `file` a second, temporary name in the directory
/// of `beside`: a hard link where the file system allows it, else a
/// complete copy made under that name, which carries the mode, owner and
/// group as MatchOwnership would (on DOS: the date and time). `file` is left
/// as it was. The name is registered.
bool SecondName(const std::string& file, const std::string& beside, std::string& name,
                int& error);

/// Keeps the regular file at `name` under a temporary name beside it, until
/// the core removes that name or moves it back: afterwards the file stands
/// complete under `aside`, and under `name` too where the host can give it
/// two names (a link, or a copy where links fail); on DOS `name` is free
/// (a rename). Fails, changing nothing, where the host would not let the
/// file under `name` be replaced (DOS: a read-only file). `aside` is not
/// registered: an early end never removes the last copy of an old file.
bool KeepAside(const std::string& name, std::string& aside, int& error);

/// Moves `from` onto `to`: afterwards `to` names what `from` named and
/// `from` is free (also when both were names of one file). Replaces what
/// `to` holds in one step where the host can; where it cannot (DOS), what
/// `to` holds is removed first, so the core calls this only where that is
/// already kept aside or is a new file it may lose. Fails, changing nothing
/// the core cannot undo, across devices or drives.
bool Replace(const std::string& from, const std::string& to, int& error);

/// Removes the name `path`; a name already missing counts as removed.
bool Remove(const std::string& path, int& error);

/// Removes every registered temporary name of this run; for the early ends
/// and interrupts (safe in a signal handler: no memory, no locks).
void RemoveTemporaryFiles();

/// Removes, in the directory of `beside`, the temporary names that earlier
/// runs of ZARLO ended by force left: only ZARLO's own name pattern, only
/// regular files the runner may take for its runs' (POSIX: its own; for
/// root any; a second name of a file with another), only where the process
/// the name carries no longer exists (DOS: see its host file). Errors are
/// ignored.
void RemoveStaleTemporaries(const std::string& beside);

// --- Interrupts around the commit -------------------------------------------
//
// SIGINT, SIGTERM and SIGHUP (Ctrl-C and Ctrl-Break on Windows and DOS) end
// the run at once while the lists are written: RemoveTemporaryFiles, then
// the end the interrupt gives. While deferred they change nothing.

/// From now on an interrupt neither ends the process nor touches a file: it
/// is remembered. (Windows: the console handler, on its own thread, only
/// records it and tells the system it was handled; it never removes, moves
/// or closes a file the main thread may be using.)
void DeferInterrupts();

/// True when an interrupt arrived since DeferInterrupts.
bool InterruptPending();

/// Lets interrupts end the process again; one that arrived meanwhile takes
/// effect here (RemoveTemporaryFiles, then the end it gives), so this
/// returns only when none did.
void ResumeInterrupts();

}  // namespace host

#endif  // ZARLO_HOST_HOST_FILE_H_
