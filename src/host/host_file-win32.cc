// Files on Windows. Paths arrive in the ANSI code page, as the command line
// and the environment give them, and are used through the wide API.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>

// <windows.h> maps DeleteFile to DeleteFileA/W; the host layer's own
// DeleteFile must keep its name.
#undef DeleteFile

#include "host/host_file.h"

namespace host {
namespace {

constexpr std::size_t kStreamBuffer = 1 << 16;

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// The wide form of a host path. Paths too long for the classic API get the
// "\\?\" prefix on their full form, so that no path is cut short.
std::wstring WidePath(const std::string& path) {
  std::wstring wide = Widen(path);
  if (wide.size() < MAX_PATH - 12 || wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
  const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::wstring full(length, L'\0');
  const DWORD got = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (got == 0 || got >= length) return wide;
  full.resize(got);
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Opens a path for its attributes and identity only; follows links.
HANDLE OpenForInfo(const std::string& path) {
  if (path.empty()) return INVALID_HANDLE_VALUE;
  return ::CreateFileW(WidePath(path).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool IsRegularFile(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, info) &&
         (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<FileId> IdOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info))
    return std::nullopt;
  return IdOf(info);
}

std::FILE* WithBuffer(std::FILE* stream) {
  if (stream != nullptr) std::setvbuf(stream, nullptr, _IOFBF, kStreamBuffer);
  return stream;
}

HANDLE HandleOf(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
}

}  // namespace

std::FILE* OpenAreaFile(const std::string& path) {
  if (path.empty()) return nullptr;
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened at all;
  // devices (CON, NUL, COM1) open but are not disk files.
  HANDLE handle = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  if (!IsRegularFile(handle, &info)) {
    ::CloseHandle(handle);
    return nullptr;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = ::_fdopen(fd, "rb");
  if (stream == nullptr) ::_close(fd);
  return WithBuffer(stream);
}

std::int64_t StreamSize(std::FILE* stream) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(HandleOf(stream), &size)) return 0;
  return static_cast<std::int64_t>(size.QuadPart);
}

std::optional<FileId> IdOfStream(std::FILE* stream) { return IdOfHandle(HandleOf(stream)); }

std::optional<FileId> IdOfPath(const std::string& path) {
  HANDLE handle = OpenForInfo(path);
  std::optional<FileId> id = IdOfHandle(handle);
  if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  return id;
}

std::FILE* CreateList(const std::string& path) {
  if (path.empty()) return nullptr;
  return WithBuffer(::_wfopen(WidePath(path).c_str(), L"wb"));
}

void DeleteFile(const std::string& path) {
  if (!path.empty()) ::DeleteFileW(WidePath(path).c_str());
}

BackupOutcome SaveBackup(const std::string& from, const std::string& to) {
  HANDLE handle = OpenForInfo(from);
  if (handle == INVALID_HANDLE_VALUE) return BackupOutcome::kNothingToSave;
  BY_HANDLE_FILE_INFORMATION info;
  const bool regular = IsRegularFile(handle, &info);
  ::CloseHandle(handle);
  if (!regular) return BackupOutcome::kNothingToSave;
  // A backup name that is the list itself would leave no copy once the list
  // is emptied.
  const std::optional<FileId> target = IdOfPath(to);
  if (target && *target == IdOf(info)) return BackupOutcome::kFailed;
  if (to.empty()) return BackupOutcome::kFailed;
  const std::wstring wide_from = WidePath(from), wide_to = WidePath(to);
  // rename() fails when the target exists; the old backup is to be replaced.
  if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING))
    return BackupOutcome::kSaved;
  // Another drive: copy, leaving the list in place to be rewritten.
  if (::GetLastError() == ERROR_NOT_SAME_DEVICE &&
      ::CopyFileW(wide_from.c_str(), wide_to.c_str(), FALSE))
    return BackupOutcome::kSaved;
  return BackupOutcome::kFailed;
}

}  // namespace host
