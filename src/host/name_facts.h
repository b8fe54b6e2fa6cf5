#ifndef ZARLO_HOST_NAME_FACTS_H_
#define ZARLO_HOST_NAME_FACTS_H_

#include <cstdint>
#include <optional>
#include <string>

// What the host knows of a name: the types that the names' queries
// (file_names.h) give and the commit's steps (commit_steps.h) take.

namespace host {

/// The error a step gives (and the core gives itself) when a name no longer
/// holds what the run's checks saw (FactsOf): a file stands where there was
/// none, or another file than the one checked. No host's error number: the
/// core shows its own reason for it.
constexpr int kNameChanged = -1;

/// Identity of a file on the host, the same for every name it has.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId& other) const {
    return device == other.device && inode == other.inode;
  }
  bool operator!=(const FileId& other) const { return !(*this == other); }
};

/// What a name holds.
enum class FileKind {
  kMissing,    ///< Nothing: a file may be created there.
  kRegular,    ///< A regular file.
  kDirectory,  ///< A directory.
  kOther,      ///< A device or FIFO: written in place, never replaced.
  kUnknown,    ///< The system failed to tell (POSIX: EIO, ...): nothing may be decided on it.
};

/// Everything a run decides on about one name, taken at once (FactsOf), so
/// that each check and each step after it works from the same answer.
struct NameFacts {
  /// The name the facts are of: the name the one asked about leads to
  /// (ResolveName), which holds no link; where its links may not be
  /// followed, the name as asked.
  std::string name;
  bool followed = false;  ///< The links may be followed: `name` holds no link.
  /// The directory entry the name ends at once symbolic links in its last
  /// component are followed (POSIX), or its canonical form (DOS): two names
  /// with one entry are one name (NameOneFile). Empty when links go round.
  std::string entry;
  FileKind kind = FileKind::kMissing;  ///< What the name holds, links followed.
  /// Where the look failed (kUnknown; kMissing for a name that cannot be
  /// reached, POSIX: EACCES, ENOTDIR, ...): the system's reason; else 0.
  int error = 0;
  std::optional<FileId> id;            ///< Its identity, where it holds a file.
  /// Owner, group and mode bits of what it holds (POSIX; 0 elsewhere).
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;
  /// The directory that holds `entry`: its name, what it is, its identity,
  /// its owner, and whether it is sticky and writable by everyone (POSIX's
  /// shared directories such as /tmp).
  std::string directory;
  FileKind directory_kind = FileKind::kMissing;
  std::optional<FileId> directory_id;
  std::uint32_t directory_owner = 0;
  bool directory_shared = false;
};

}  // namespace host

#endif  // ZARLO_HOST_NAME_FACTS_H_
