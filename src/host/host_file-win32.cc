// Files on Windows. Paths arrive in the ANSI code page, as the command line
// and the environment give them, and are used through the wide API; open
// files are C runtime descriptors, so a failed write leaves its errno.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>

// <windows.h> maps DeleteFile to DeleteFileA/W; the host layer's own
// DeleteFile must keep its name.
#undef DeleteFile

#include "host/host_file.h"

namespace host {
namespace {

constexpr std::size_t kReadBlock = 1 << 18;
constexpr std::size_t kWriteBlock = 1 << 17;
constexpr DWORD kMaxFinalPath = 32768;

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

bool IsDiskFile(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, info) &&
         (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<FileId> IdOfWinHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info))
    return std::nullopt;
  return IdOf(info);
}

HANDLE WinHandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// What a path is: missing, a regular disk file, a directory, or another
// kind (a device such as NUL or COM1).
enum class Kind { kMissing, kRegular, kDirectory, kOther };

Kind KindOf(const std::string& path) {
  HANDLE handle = OpenForInfo(path);
  if (handle == INVALID_HANDLE_VALUE) return Kind::kMissing;
  BY_HANDLE_FILE_INFORMATION info;
  Kind kind = Kind::kOther;
  if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info))
    kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::kDirectory : Kind::kRegular;
  ::CloseHandle(handle);
  return kind;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int length = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
  return narrow;
}

// The file a symbolic link ends at, so that the link itself is kept; other
// paths as they are.
std::string FollowLink(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return path;
  HANDLE handle = OpenForInfo(path);
  if (handle == INVALID_HANDLE_VALUE) return path;
  wchar_t final_path[kMaxFinalPath];
  const DWORD length = ::GetFinalPathNameByHandleW(handle, final_path, kMaxFinalPath, 0);
  ::CloseHandle(handle);
  if (length == 0 || length >= kMaxFinalPath) return path;
  const std::string target = Narrow(std::wstring(final_path, length));
  // A name the ANSI code page cannot spell would name another file.
  return Widen(target) == std::wstring(final_path, length) ? target : path;
}

// A path split into its directory (with its separator, or a bare drive)
// and its last name.
void Split(const std::string& path, std::string& directory, std::string& leaf) {
  const std::size_t separator = path.find_last_of("\\/");
  std::size_t cut = separator == std::string::npos ? 0 : separator + 1;
  if (separator == std::string::npos && path.size() >= 2 && path[1] == ':') cut = 2;
  directory = path.substr(0, cut);
  leaf = path.substr(cut);
}

// Temporary files of this run, in fixed storage so that a console
// interrupt can remove them without taking memory.
constexpr int kTempSlots = 4;
constexpr std::size_t kTempLength = 32768;
wchar_t temp_names[kTempSlots][kTempLength];
volatile LONG temp_used[kTempSlots];

int RegisterTemp(const std::wstring& path) {
  if (path.size() >= kTempLength) return -1;
  for (int slot = 0; slot < kTempSlots; ++slot) {
    if (temp_used[slot]) continue;
    std::wmemcpy(temp_names[slot], path.c_str(), path.size() + 1);
    temp_used[slot] = 1;
    return slot;
  }
  return -1;
}

void ForgetTemp(int slot) {
  if (slot >= 0) temp_used[slot] = 0;
}

// The C runtime's error for a Windows error, so that ErrorText explains
// every failure alike.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_UNIT:
      return ENODEV;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

// A name beside `beside` that no file has yet: "~ZARLO<pid>-<n>.TMP".
std::string TempBeside(const std::string& beside, const char* kind, unsigned& counter) {
  std::string directory, leaf;
  Split(beside, directory, leaf);
  char name[64];
  std::snprintf(name, sizeof name, "~ZARLO%lu-%s%u.TMP",
                static_cast<unsigned long>(::GetCurrentProcessId()), kind, counter++);
  return directory + name;
}

// Creates a new file beside `beside`, never over an existing one. Returns a
// descriptor for binary writing, or -1 with `error` set.
int CreateTemp(const std::string& beside, std::string& name, int& error) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TempBeside(beside, "", counter);
    HANDLE handle = ::CreateFileW(WidePath(name).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD failure = ::GetLastError();
      error = failure == ERROR_FILE_EXISTS ? EEXIST : ErrnoOf(failure);
      if (failure == ERROR_FILE_EXISTS) continue;
      return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      error = EMFILE;
      ::CloseHandle(handle);
      ::DeleteFileW(WidePath(name).c_str());
    }
    return fd;
  }
  return -1;
}

// A second name for the old list beside the backup: a hard link where the
// volume allows it, else a complete copy. Empty when neither can be made.
std::string OldListBeside(const std::string& list, const std::string& backup) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TempBeside(backup, "B", counter);
    const std::wstring wide = WidePath(name);
    if (::CreateHardLinkW(wide.c_str(), WidePath(list).c_str(), nullptr)) return name;
    if (::GetLastError() == ERROR_ALREADY_EXISTS || ::GetLastError() == ERROR_FILE_EXISTS) continue;
    // Another volume, or no links there: copy, never over an existing file.
    const int slot = RegisterTemp(wide);
    if (::CopyFileW(WidePath(list).c_str(), wide.c_str(), TRUE)) {
      ForgetTemp(slot);
      return name;
    }
    const DWORD error = ::GetLastError();
    ::DeleteFileW(wide.c_str());
    ForgetTemp(slot);
    if (error == ERROR_FILE_EXISTS) continue;
    return std::string();
  }
  return std::string();
}

bool Replace(const std::string& from, const std::string& to) {
  return ::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

std::size_t ReadBlockBytes() { return kReadBlock; }
std::size_t WriteBlockBytes() { return kWriteBlock; }

int OpenAreaFile(const std::string& path, int& error) {
  if (path.empty()) {
    error = ENOENT;
    return -1;
  }
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened at all;
  // devices (CON, NUL, COM1) open but are not disk files.
  HANDLE handle = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // A directory gives "access denied" here.
    const DWORD failure = ::GetLastError();
    error = failure == ERROR_ACCESS_DENIED && KindOf(path) == Kind::kDirectory ? EISDIR
                                                                                : ErrnoOf(failure);
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!IsDiskFile(handle, &info)) {
    error = EINVAL;
    ::CloseHandle(handle);
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    error = EMFILE;
    ::CloseHandle(handle);
  }
  return fd;
}

std::int64_t FileSize(int handle) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(WinHandleOf(handle), &size)) return 0;
  return static_cast<std::int64_t>(size.QuadPart);
}

long ReadSome(int handle, void* buffer, std::size_t size, int& error) {
  if (size > INT_MAX) size = INT_MAX;
  errno = 0;
  const int got = ::_read(handle, buffer, static_cast<unsigned>(size));
  if (got >= 0) return got;
  error = errno != 0 ? errno : EIO;
  return -1;
}

void CloseFile(int handle) {
  if (handle >= 0) ::_close(handle);
}

bool WriteAll(int handle, const char* data, std::size_t size, int& error) {
  while (size > 0) {
    const unsigned part = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    errno = 0;
    const int put = ::_write(handle, data, part);
    if (put <= 0) {
      // A short write (a full disk, a size limit) can leave errno at 0.
      error = errno != 0 ? errno : (put == 0 ? ENOSPC : EIO);
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

const char* ErrorText(int error) { return std::strerror(error != 0 ? error : EIO); }

std::optional<FileId> IdOfHandle(int handle) {
  if (handle < 0) return std::nullopt;
  return IdOfWinHandle(WinHandleOf(handle));
}

std::optional<FileId> IdOfPath(const std::string& path) {
  HANDLE handle = OpenForInfo(path);
  std::optional<FileId> id = IdOfWinHandle(handle);
  if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  return id;
}

bool NameOneFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  // The same name, without case, in one directory (a hard link is a name
  // of its own).
  std::string directory_a, leaf_a, directory_b, leaf_b;
  Split(a, directory_a, leaf_a);
  Split(b, directory_b, leaf_b);
  const std::wstring wide_a = Widen(leaf_a), wide_b = Widen(leaf_b);
  if (::CompareStringOrdinal(wide_a.c_str(), static_cast<int>(wide_a.size()), wide_b.c_str(),
                             static_cast<int>(wide_b.size()), TRUE) != CSTR_EQUAL)
    return false;
  if (directory_a.empty()) directory_a = ".";
  if (directory_b.empty()) directory_b = ".";
  const std::optional<FileId> dir_a = IdOfPath(directory_a);
  return dir_a && dir_a == IdOfPath(directory_b);
}

bool BeginList(const std::string& path, PendingList& list, int& error) {
  list = PendingList();
  error = ENOENT;
  if (path.empty()) return false;
  list.target = FollowLink(path);
  switch (KindOf(list.target)) {
    case Kind::kDirectory:
      error = EISDIR;
      return false;
    case Kind::kOther:
      // A device is written in place.
      errno = 0;
      list.handle = ::_wopen(WidePath(list.target).c_str(), _O_WRONLY | _O_BINARY);
      if (list.handle < 0) error = errno != 0 ? errno : EIO;
      return list.handle >= 0;
    case Kind::kRegular:
      list.old_list = true;
      break;
    case Kind::kMissing:
      break;
  }
  list.handle = CreateTemp(list.target, list.temp, error);
  if (list.handle < 0) {
    list.temp.clear();
    return false;
  }
  list.slot = RegisterTemp(WidePath(list.temp));
  return true;
}

bool CloseList(PendingList& list, int& error) {
  if (list.handle < 0) return true;
  errno = 0;
  const int result = ::_close(list.handle);
  list.handle = -1;
  if (result != 0) {
    error = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

CommitOutcome CommitList(PendingList& list, const std::string& backup) {
  if (list.temp.empty()) return CommitOutcome::kDone;  // written in place
  std::string saved;
  if (!backup.empty() && list.old_list && IsRegularFile(list.target)) {
    saved = OldListBeside(list.target, backup);
    if (saved.empty()) {
      AbandonList(list);
      return CommitOutcome::kBackupFailed;
    }
  }
  const int saved_slot = saved.empty() ? -1 : RegisterTemp(WidePath(saved));
  if (!Replace(list.temp, list.target)) {
    if (!saved.empty()) ::DeleteFileW(WidePath(saved).c_str());
    ForgetTemp(saved_slot);
    AbandonList(list);
    return CommitOutcome::kReplaceFailed;
  }
  ForgetTemp(list.slot);
  list.slot = -1;
  list.temp.clear();
  if (saved.empty()) return CommitOutcome::kDone;
  if (!Replace(saved, backup)) {
    // Put the old list back: the run fails with everything as it was.
    Replace(saved, list.target);
    ForgetTemp(saved_slot);
    return CommitOutcome::kBackupFailed;
  }
  ForgetTemp(saved_slot);
  return CommitOutcome::kDone;
}

void AbandonList(PendingList& list) {
  if (list.handle >= 0) ::_close(list.handle);
  list.handle = -1;
  if (!list.temp.empty()) ::DeleteFileW(WidePath(list.temp).c_str());
  ForgetTemp(list.slot);
  list.slot = -1;
  list.temp.clear();
}

void RemoveTemporaryFiles() {
  for (int slot = 0; slot < kTempSlots; ++slot) {
    if (!temp_used[slot]) continue;
    ::DeleteFileW(temp_names[slot]);
    temp_used[slot] = 0;
  }
}

bool CanMakeBackup(const std::string& path, int& error) {
  error = ENOENT;
  if (path.empty()) return false;
  error = EISDIR;
  if (KindOf(path) == Kind::kDirectory) return false;
  std::string directory, leaf;
  Split(path, directory, leaf);
  error = ENOENT;
  return directory.empty() || KindOf(directory) == Kind::kDirectory;
}

bool IsRegularFile(const std::string& path) { return KindOf(path) == Kind::kRegular; }

void DeleteFile(const std::string& path) {
  if (!path.empty()) ::DeleteFileW(WidePath(path).c_str());
}

}  // namespace host
