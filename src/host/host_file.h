#ifndef ZARLO_HOST_HOST_FILE_H_
#define ZARLO_HOST_HOST_FILE_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// Files on the host, named by host paths (see ResolveDosPath).

namespace host {

/// Identity of a file on the host, the same for every name it has.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId& other) const {
    return device == other.device && inode == other.inode;
  }
};

/// Opens a regular file for binary reading with a large buffer. Returns
/// nullptr when it is missing, unreadable or not a regular file.
std::FILE* OpenAreaFile(const std::string& path);

/// Size in bytes of an open file.
std::int64_t StreamSize(std::FILE* stream);

/// Identity of an open file, or of the file a path names (following links).
std::optional<FileId> IdOfStream(std::FILE* stream);
std::optional<FileId> IdOfPath(const std::string& path);

/// Creates (or empties) a file for binary writing with a large buffer.
/// Returns nullptr when it cannot be created.
std::FILE* CreateList(const std::string& path);

/// Flushes and closes a list; false (with errno set) when any write, the
/// flush or the close failed.
bool CloseList(std::FILE* stream);

/// Deletes a file, silently doing nothing when it cannot be deleted.
void DeleteFile(const std::string& path);

/// Outcome of saving an old list before it is rewritten.
enum class BackupOutcome {
  kNothingToSave,  ///< No old list, or it is not a regular file: nothing moved.
  kSaved,          ///< The old list now stands under the backup name.
  kFailed,         ///< An old list exists and could not be saved.
};

/// Moves the regular file `from` to `to`, replacing a file there; copies it
/// when the two lie on different file systems.
BackupOutcome SaveBackup(const std::string& from, const std::string& to);

}  // namespace host

#endif  // ZARLO_HOST_HOST_FILE_H_
