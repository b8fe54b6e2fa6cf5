#ifndef ZARLO_HOST_HOST_FILE_H_
#define ZARLO_HOST_HOST_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Files on the host, named by host paths (see ResolveDosPath), used through
// plain handles: the core does its own buffering in blocks of the sizes the
// host gives, and hands whole blocks to the host.

namespace host {

/// Standard output's handle; the host makes it a text stream where the
/// platform wants CR LF line ends.
constexpr int kStandardOutput = 1;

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

/// Size in bytes of an open file.
std::int64_t FileSize(int handle);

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

/// A list being written. A regular file (or a name not yet taken) is written
/// under a temporary name beside it and takes the list's name only when it
/// is complete; a device or FIFO is written in place.
struct PendingList {
  int handle = -1;
  std::string target;  ///< The file that receives the list (a link's target).
  std::string temp;    ///< Temporary name; empty when written in place.
  bool old_list = false;  ///< A regular old list stands at `target`.
  int slot = -1;          ///< Entry in the registry of temporary files.
};

/// Starts a list for `path`. False when no list can be made there (a
/// directory, a missing directory, no right to create a file beside it, a
/// FIFO with no reader); nothing is changed then, and `error` tells why.
bool BeginList(const std::string& path, PendingList& list, int& error);

/// Closes the list's handle. False, with `error` set, when that fails.
bool CloseList(PendingList& list, int& error);

/// Outcome of putting a closed list in place.
enum class CommitOutcome {
  kDone,           ///< The new list stands under its name (and the backup was made).
  kBackupFailed,   ///< The backup could not be made: nothing was changed.
  kReplaceFailed,  ///< The list could not be renamed into place: nothing was changed.
};

/// Puts a closed list in place. With a `backup` path, an old regular list is
/// first kept under that name, replacing what was there only with a complete
/// copy (a second name of the same file, or a copy made beside the backup).
/// The temporary file is gone afterwards, whatever the outcome.
CommitOutcome CommitList(PendingList& list, const std::string& backup);

/// Removes the list's temporary file, if any, leaving the list as it was.
void AbandonList(PendingList& list);

/// Removes every temporary file this run still has; for the early ends.
void RemoveTemporaryFiles();

/// True when a backup could be created under `path`: it is not a directory
/// and a file can be made in its directory. Otherwise `error` tells why.
bool CanMakeBackup(const std::string& path, int& error);

/// True when `path` names an existing regular file (following links).
bool IsRegularFile(const std::string& path);

/// Deletes a file, silently doing nothing when it cannot be deleted.
void DeleteFile(const std::string& path);

}  // namespace host

#endif  // ZARLO_HOST_HOST_FILE_H_
