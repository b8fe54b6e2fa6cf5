#ifndef ZARLO_HOST_WIN32_HOST_H_
#define ZARLO_HOST_WIN32_HOST_H_

#include <windows.h>

#include <optional>
#include <string>

#include "host/name_facts.h"
#include "host/temp_registry.h"

// What the Windows host files share. Paths arrive in the ANSI code page, as
// the command line and the environment give them, and are used through the
// wide API; open files are C runtime descriptors, written through their
// Windows handles. A failed step gives the error of the call that failed:
// GetLastError of that Windows call, read at once and mapped to an errno, or
// the C runtime's errno of a descriptor call.

namespace host {

/// The errno that explains a Windows error, for ErrorText.
int ErrnoOf(DWORD error);
/// The errno of the Windows call that just failed.
int LastErrno();

std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

/// The wide form of a host path: as given while the classic API takes it,
/// else "\\?\" and its full form, so that no path is cut short.
std::wstring WidePath(const std::string& path);

/// Opens a path for its attributes and identity only; follows links.
HANDLE OpenForInfo(const std::string& path);

/// What an open handle for information holds (OpenForInfo); kMissing for
/// INVALID_HANDLE_VALUE. The handle stays open.
FileKind KindOfHandle(HANDLE handle);

/// Identity of an open Windows handle.
std::optional<FileId> IdOfWinHandle(HANDLE handle);

/// The Windows handle under a C runtime descriptor.
HANDLE WinHandleOf(int fd);

/// Writes all `size` bytes through WriteFile on `file`, so that a failure
/// gives the error of WriteFile itself; a write that takes nothing without
/// an error met a full disk (ENOSPC).
bool WriteWholly(HANDLE file, const char* data, std::size_t size, int& error);

/// A path split into its directory (with its separator, or a bare drive)
/// and its last name.
void Split(const std::string& path, std::string& directory, std::string& leaf);

/// The run's temporary names, which the console handler removes.
using Win32Temporaries = TempRegistry<wchar_t, 4, 32768>;
Win32Temporaries& Temporaries();

}  // namespace host

#endif  // ZARLO_HOST_WIN32_HOST_H_
