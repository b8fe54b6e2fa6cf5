#ifndef ZARLO_HOST_POSIX_PATH_H_
#define ZARLO_HOST_POSIX_PATH_H_

#include <string>

// Host paths on POSIX, for the POSIX host files.

namespace host {

/// `name` inside `directory`: `name` alone when `directory` is empty, else
/// the two with one '/' between them ("/" + "A" is "/A", "." + "A" is "./A").
std::string JoinPath(const std::string& directory, const std::string& name);

}  // namespace host

#endif  // ZARLO_HOST_POSIX_PATH_H_
