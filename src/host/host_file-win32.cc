// Files on Windows. Paths arrive in the ANSI code page, as the command line
// and the environment give them, and are used through the wide API; open
// files are C runtime descriptors, written through their Windows handles. A
// failed step gives the error of the call that failed: GetLastError of that
// Windows call, read at once and mapped to an errno, or the C runtime's
// errno of a descriptor call.
#define _CRT_RAND_S  // rand_s: the system's random source
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "host/host_file.h"

namespace host {
namespace {

constexpr std::size_t kReadBlock = 1 << 18;
constexpr std::size_t kWriteBlock = 1 << 17;
constexpr DWORD kMaxFinalPath = 32768;

// A path whose full form has this many characters or more is used as
// "\\?\" and its full form: the classic API takes a file's path of fewer
// than MAX_PATH characters only, and a directory's only where an 8.3 name
// still fits behind it (MAX_PATH - 12), so the prefix comes in before
// either limit is reached.
constexpr std::size_t kClassicPathLimit = MAX_PATH - 12;

// The errno that explains a Windows error, for ErrorText.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

// The errno of the Windows call that just failed.
int LastErrno() { return ErrnoOf(::GetLastError()); }

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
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

// The wide form of a host path: as given while the classic API takes it,
// else "\\?\" and its full form, so that no path is cut short.
std::wstring WidePath(const std::string& path) {
  std::wstring wide = Widen(path);
  if (wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
  const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0 || length <= kClassicPathLimit) return wide;  // the length counts the NUL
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

// Writes through the file's own handle, so that a failure gives the error
// of WriteFile itself: the C runtime's _write takes GetLastError also when
// a write was only cut short and no call failed (under wine a full drive
// read "Bad file descriptor"). A write that takes nothing without an error
// met a full disk.
bool WriteHandle(HANDLE file, const char* data, std::size_t size, int& error) {
  while (size > 0) {
    const DWORD part = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD put = 0;
    if (!::WriteFile(file, data, part, &put, nullptr)) {
      error = LastErrno();
      return false;
    }
    if (put == 0) {
      error = ENOSPC;
      return false;
    }
    data += put;
    size -= put;
  }
  return true;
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

// Temporary files of this run, in fixed storage so that the console
// handler can remove them without taking memory.
constexpr int kTempSlots = 4;
constexpr std::size_t kTempLength = 32768;
wchar_t temp_names[kTempSlots][kTempLength];
volatile LONG temp_used[kTempSlots];

bool Register(const std::wstring& path) {
  if (path.size() >= kTempLength) return false;
  for (int slot = 0; slot < kTempSlots; ++slot) {
    if (temp_used[slot]) continue;
    std::wmemcpy(temp_names[slot], path.c_str(), path.size() + 1);
    ::InterlockedExchange(&temp_used[slot], 1);
    return true;
  }
  return false;
}

void Unregister(const std::wstring& path) {
  for (int slot = 0; slot < kTempSlots; ++slot)
    if (temp_used[slot] && path == temp_names[slot]) ::InterlockedExchange(&temp_used[slot], 0);
}

// ZARLO's temporary names: "~ZARLO", the process id, "-", eight hexadecimal
// digits from the system's random source, ".TMP".
constexpr wchar_t kTempPrefix[] = L"~ZARLO";
constexpr wchar_t kTempSuffix[] = L".TMP";
constexpr int kNameAttempts = 100;

std::string TempBeside(const std::string& beside) {
  std::string directory, leaf;
  Split(beside, directory, leaf);
  unsigned int random = 0;
  if (::rand_s(&random) != 0) random = ::GetTickCount() ^ (::GetCurrentThreadId() << 16);
  char name[64];
  std::snprintf(name, sizeof name, "%ls%lu-%08X%ls", kTempPrefix,
                static_cast<unsigned long>(::GetCurrentProcessId()), random, kTempSuffix);
  return directory + name;
}

// Makes a file under a new temporary name beside `beside` with `make`,
// which fails with ERROR_FILE_EXISTS or ERROR_ALREADY_EXISTS on a name
// taken, and registers it: one step for the console handler.
template <typename Make>
bool MakeRegistered(const std::string& beside, std::string& name, int& error, Make make) {
  DeferInterrupts();
  bool made = false;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = TempBeside(beside);
    const std::wstring wide = WidePath(name);
    if (make(wide)) {
      made = true;
      if (!Register(wide)) {
        error = EMFILE;
        ::DeleteFileW(wide.c_str());
        made = false;
      }
      break;
    }
    error = LastErrno();
    if (error != EEXIST) break;
  }
  if (!made) name.clear();
  ResumeInterrupts();
  return made;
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

// True when Windows would let the file under `name` be replaced: it is not
// read-only, and no other program holds it open without letting it go
// (a handle that does not share deletion).
bool Replaceable(const std::wstring& name, int& error) {
  HANDLE handle = ::CreateFileW(name.c_str(), DELETE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = LastErrno();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool read_only = ::GetFileInformationByHandle(handle, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  ::CloseHandle(handle);
  if (read_only) error = EACCES;
  return !read_only;
}

// A second name for `file` beside `beside`: a hard link where the volume
// allows it and Windows would let the file be replaced, else a complete
// copy, which is never read-only. A link of a read-only file, or of one that
// another program holds open, could neither be renamed nor removed, so a
// backup made of it could not be put back. `registered`: whether the name
// goes into this run's temporary files.
bool LinkOrCopy(const std::string& file, const std::string& beside, std::string& name,
                int& error, bool registered) {
  const std::wstring from = WidePath(file);
  const DWORD attributes = ::GetFileAttributesW(from.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = LastErrno();
    return false;
  }
  int ignored = 0;
  const bool may_link = Replaceable(from, ignored);
  auto make = [&](const std::wstring& to) {
    if (may_link) {
      if (::CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return true;
      const DWORD link_error = ::GetLastError();
      if (link_error == ERROR_ALREADY_EXISTS || link_error == ERROR_FILE_EXISTS) return false;
    }
    // Another volume, or no links there: a copy, never over an existing file.
    // A copy cut short (a full drive) can leave part of the file under the
    // new name: that is removed, unless the name was another file's.
    if (!::CopyFileW(from.c_str(), to.c_str(), TRUE)) {
      const DWORD copy_error = ::GetLastError();
      if (copy_error != ERROR_FILE_EXISTS && copy_error != ERROR_ALREADY_EXISTS)
        ::DeleteFileW(to.c_str());
      ::SetLastError(copy_error);
      return false;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        !::SetFileAttributesW(to.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
      const DWORD attribute_error = ::GetLastError();
      ::DeleteFileW(to.c_str());
      ::SetLastError(attribute_error);
      return false;
    }
    return true;
  };
  if (registered) return MakeRegistered(beside, name, error, make);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = TempBeside(beside);
    if (make(WidePath(name))) return true;
    error = LastErrno();
    if (error != EEXIST) break;
  }
  name.clear();
  return false;
}

// The runner's user, for the temporaries it may remove.
bool SameOwnerAsRunner(const std::wstring& path) {
  alignas(TOKEN_USER) static BYTE user[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
  static bool known = false;
  if (!known) {
    HANDLE token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    known = ::GetTokenInformation(token, TokenUser, user, sizeof user, &size) != 0;
    ::CloseHandle(token);
    if (!known) return false;
  }
  BYTE descriptor[4096];
  DWORD size = 0;
  if (!::GetFileSecurityW(path.c_str(), OWNER_SECURITY_INFORMATION, descriptor, sizeof descriptor,
                          &size))
    return false;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr)
    return false;
  return ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user)->User.Sid) != 0;
}

// True when no process `pid` runs any more.
bool ProcessGone(DWORD pid) {
  if (pid == ::GetCurrentProcessId()) return false;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  ::CloseHandle(process);
  return ended;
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
    error = failure == ERROR_ACCESS_DENIED && KindOf(path) == FileKind::kDirectory ? EISDIR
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

std::int64_t FileSize(int handle, int& error) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(WinHandleOf(handle), &size)) {
    error = EIO;
    return -1;
  }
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
  HANDLE file = WinHandleOf(handle);
  if (file == INVALID_HANDLE_VALUE) {
    error = EBADF;
    return false;
  }
  if (handle != kStandardOutput && handle != kStandardError)
    return WriteHandle(file, data, size, error);
  // Standard output and error are text streams: each LF goes out as CR LF.
  char text[4096];
  std::size_t used = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (used + 2 > sizeof text) {
      if (!WriteHandle(file, text, used, error)) return false;
      used = 0;
    }
    if (data[i] == '\n') text[used++] = '\r';
    text[used++] = data[i];
  }
  return WriteHandle(file, text, used, error);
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

// Creating a symbolic link takes a privilege that Windows gives to
// administrators only (or to everyone in developer mode), so a link at a
// list's name is followed to its file, as the user who made it meant.
bool ResolveName(const std::string& path, std::string& target) {
  if (path.empty()) return false;
  target = FollowLink(path);
  return true;
}

FileKind KindOf(const std::string& path, int& /*error*/) {
  HANDLE handle = OpenForInfo(path);
  if (handle == INVALID_HANDLE_VALUE) return FileKind::kMissing;
  BY_HANDLE_FILE_INFORMATION info;
  FileKind kind = FileKind::kOther;
  if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info))
    kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kDirectory
                                                              : FileKind::kRegular;
  ::CloseHandle(handle);
  return kind;
}

bool CanMakeBackup(const std::string& path, int& error) {
  error = EISDIR;
  if (path.empty() || KindOf(path) == FileKind::kDirectory) return false;
  std::string directory, leaf;
  Split(path, directory, leaf);
  error = ENOENT;
  return directory.empty() || KindOf(directory) == FileKind::kDirectory;
}

bool OpenInPlace(const std::string& path, int& handle, int& error) {
  errno = 0;
  handle = ::_wopen(WidePath(path).c_str(), _O_WRONLY | _O_BINARY);
  if (handle >= 0) return true;
  error = errno != 0 ? errno : EIO;
  return false;
}

bool CreateTemporary(const std::string& beside, int& handle, std::string& name, int& error) {
  HANDLE file = INVALID_HANDLE_VALUE;
  // Deletion is shared, so that the console handler can remove the file
  // while it is still open.
  if (!MakeRegistered(beside, name, error, [&](const std::wstring& wide) {
        file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        return file != INVALID_HANDLE_VALUE;
      }))
    return false;
  handle = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (handle >= 0) return true;
  error = errno != 0 ? errno : EMFILE;
  ::CloseHandle(file);
  int ignored = 0;
  Remove(name, ignored);
  name.clear();
  return false;
}

// A new file takes the permissions its directory gives it; the old list's
// own were never set apart from those.
bool MatchOwnership(int, const std::string&, int&) { return true; }

bool CloseOutput(int handle, int& error) {
  errno = 0;
  if (::_close(handle) == 0) return true;
  error = errno != 0 ? errno : EIO;
  return false;
}

bool SecondName(const std::string& file, const std::string& beside, std::string& name,
                int& error) {
  return LinkOrCopy(file, beside, name, error, true);
}

bool KeepAside(const std::string& name, std::string& aside, int& error) {
  return Replaceable(WidePath(name), error) && LinkOrCopy(name, name, aside, error, false);
}

bool Replace(const std::string& from, const std::string& to, int& error) {
  const std::wstring wide_from = WidePath(from);
  if (!::MoveFileExW(wide_from.c_str(), WidePath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = LastErrno();
    return false;
  }
  Unregister(wide_from);
  return true;
}

bool Remove(const std::string& path, int& error) {
  const std::wstring wide = WidePath(path);
  if (!::DeleteFileW(wide.c_str())) {
    const DWORD failure = ::GetLastError();
    if (failure != ERROR_FILE_NOT_FOUND && failure != ERROR_PATH_NOT_FOUND) {
      error = ErrnoOf(failure);
      return false;
    }
  }
  Unregister(wide);
  return true;
}

void RemoveTemporaryFiles() {
  for (int slot = 0; slot < kTempSlots; ++slot) {
    if (!temp_used[slot]) continue;
    ::DeleteFileW(temp_names[slot]);
    ::InterlockedExchange(&temp_used[slot], 0);
  }
}

void RemoveStaleTemporaries(const std::string& beside) {
  std::string directory, leaf;
  Split(beside, directory, leaf);
  const std::wstring wide_directory = Widen(directory);
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(
      WidePath(directory + Narrow(kTempPrefix) + "*" + Narrow(kTempSuffix)).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // "~ZARLO", the process id, "-", eight hexadecimal digits, ".TMP".
    const wchar_t* name = found.cFileName;
    const std::size_t length = std::wcslen(name);
    const std::size_t prefix = std::wcslen(kTempPrefix), suffix = std::wcslen(kTempSuffix);
    if (length < prefix + 1 + 9 + suffix ||
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                   FILE_ATTRIBUTE_READONLY)) != 0)
      continue;
    wchar_t* end = nullptr;
    const unsigned long pid = std::wcstoul(name + prefix, &end, 10);
    bool ours = end != name + prefix && *end == L'-' &&
                end + 9 + suffix == name + length && ::_wcsicmp(end + 9, kTempSuffix) == 0;
    for (int digit = 1; ours && digit <= 8; ++digit) ours = std::iswxdigit(end[digit]) != 0;
    const std::wstring path = WidePath(directory + Narrow(name));
    if (ours && ProcessGone(static_cast<DWORD>(pid)) && SameOwnerAsRunner(path))
      ::DeleteFileW(path.c_str());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

}  // namespace host
