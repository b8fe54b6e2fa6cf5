#ifndef ZARLO_TESTS_WIN32_FILES_H_
#define ZARLO_TESTS_WIN32_FILES_H_

#include <optional>
#include <string>
#include <vector>

// Windows only: files as a test looks at them, past the host layer and at
// any length of path.

/// `path` as "\\?\" and its full form.
std::wstring LongPath(const std::string& path);

/// The file's bytes, read whatever the handles others hold on it share; nullopt
/// where there is none.
std::optional<std::string> FileBytes(const std::string& path);

/// The names in a directory, sorted, without "." and "..".
std::vector<std::string> Listing(const std::string& directory);

#endif  // ZARLO_TESTS_WIN32_FILES_H_
