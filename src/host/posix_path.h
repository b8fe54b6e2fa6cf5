#ifndef ZARLO_HOST_POSIX_PATH_H_
#define ZARLO_HOST_POSIX_PATH_H_

#include <sys/stat.h>

#include <string>

#include "host/name_facts.h"

// Host paths on POSIX, for the POSIX host files.

namespace host {

/// `name` inside `directory`: `name` alone when `directory` is empty, else
/// the two with one '/' between them ("/" + "A" is "/A", "." + "A" is "./A").
std::string JoinPath(const std::string& directory, const std::string& name);

/// The directory part of `path`: "." when it has none, "/" for a name in
/// the root.
std::string DirectoryOf(const std::string& path);

/// The identity of what `info` was taken of.
inline FileId IdOf(const struct stat& info) {
  return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

/// What `path` holds, by stat(2) (lstat(2) without `follow`), with `info`
/// filled where it holds something. A name that cannot be reached holds
/// nothing this runner could use (kMissing: making a file there then fails
/// with the reason); another failure is kUnknown. Where stat(2) fails,
/// `error` is its reason, for either.
FileKind KindAt(const std::string& path, bool follow, struct stat& info, int& error);

}  // namespace host

#endif  // ZARLO_HOST_POSIX_PATH_H_
