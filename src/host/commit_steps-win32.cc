// The commit's steps on Windows (win32_host.h): temporary files beside a
// name, hard links or complete copies as second names, MoveFileExW to put
// them in place, FlushFileBuffers so that what takes a name is on the disk.
#define _CRT_RAND_S  // rand_s: the system's random source
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <vector>

#include "host/commit_steps.h"
#include "host/file_io.h"
#include "host/win32_host.h"
#include "host/win32_permissions.h"

namespace host {
namespace {

// Names: "~ZARLO", the process id in decimal, "-", eight upper-case
// hexadecimal digits from the system's random source, and ".TMP" for a new
// file (swept once its process is gone) or ".OLD" for an old file kept
// aside (never swept: it may be the only copy left).
constexpr wchar_t kTempPrefix[] = L"~ZARLO";
constexpr wchar_t kTempSuffix[] = L".TMP";
constexpr wchar_t kAsideSuffix[] = L".OLD";
constexpr std::size_t kRandomDigits = 8;
constexpr wchar_t kHexDigits[] = L"0123456789ABCDEF";
constexpr int kNameAttempts = 100;

// The information class of a rename with flags (Windows 10): MinGW's
// headers declare it only for a version above every Windows 10.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// A look at a file or a move of it never stands in another program's way.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

void Unregister(const std::wstring& path) { Temporaries().Drop(path.c_str()); }

// Opens what `path` holds itself: a symbolic link or other reparse point
// there is opened, never followed.
HANDLE OpenItself(const std::wstring& path, DWORD access) {
  return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The identity of what `path` holds, no link followed.
bool IdOfItself(const std::wstring& path, FileId& id, int& error) {
  HANDLE handle = OpenItself(path, 0);
  const std::optional<FileId> got = IdOfWinHandle(handle);
  if (!got) error = LastErrno();
  if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  if (got) id = *got;
  return got.has_value();
}

// A fresh name with `suffix` beside `beside`.
bool FreshName(const std::string& beside, const wchar_t* suffix, std::string& name, int& error) {
  unsigned int random = 0;
  const errno_t failure = ::rand_s(&random);
  if (failure != 0) {
    error = failure;
    return false;
  }
  std::string directory, leaf;
  Split(beside, directory, leaf);
  char text[64];
  std::snprintf(text, sizeof text, "%ls%lu-%08X%ls", kTempPrefix,
                static_cast<unsigned long>(::GetCurrentProcessId()), random, suffix);
  name = directory + text;
  return true;
}

// Makes a file under a fresh name with `suffix` beside `beside` with `make`,
// which fails with ERROR_FILE_EXISTS or ERROR_ALREADY_EXISTS where the name
// is taken. With `registered`, a name is tried only where it can be
// registered, and registered once made: one step for the console handler.
template <typename Make>
bool WithFreshName(const std::string& beside, const wchar_t* suffix, bool registered,
                   std::string& name, int& error, Make make) {
  DeferInterrupts();
  bool made = false;
  for (int attempt = 0; attempt < kNameAttempts && !made; ++attempt) {
    if (!FreshName(beside, suffix, name, error)) break;
    const std::wstring wide = WidePath(name);
    if (registered && (error = Temporaries().Fits(wide.size())) != 0) break;
    made = make(wide);
    if (made && registered) Temporaries().Add(wide.c_str(), wide.size());
    if (!made && (error = LastErrno()) != EEXIST) break;
  }
  if (!made) name.clear();
  ResumeInterrupts();
  return made;
}

// True when Windows would let the file under `name` be replaced: it is not
// read-only, and no other program holds it open without letting it go
// (a handle that does not share deletion).
bool Replaceable(const std::wstring& name, int& error) {
  HANDLE handle = ::CreateFileW(name.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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

bool CopyBytes(HANDLE in, HANDLE out, int& error) {
  static char buffer[kWriteBlockBytes];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(in, buffer, sizeof buffer, &got, nullptr)) {
      error = LastErrno();
      return false;
    }
    if (got == 0) return true;
    if (!WriteWholly(out, buffer, got, error)) return false;
  }
}

// The copy's content: the access list someone set on the file open as
// `in`, its bytes and the time of its last change, forced to the disk, and
// the copy closed.
bool FillCopy(HANDLE in, HANDLE out, const FILETIME& changed, int& error) {
  bool ok = CarryExplicitDacl(in, out, error) && CopyBytes(in, out, error);
  if (ok && !(::SetFileTime(out, nullptr, nullptr, &changed) && ::FlushFileBuffers(out))) {
    error = LastErrno();
    ok = false;
  }
  if (!::CloseHandle(out) && ok) {
    error = LastErrno();
    ok = false;
  }
  return ok;
}

// A complete copy of the regular file `from` (a name that holds no link: a
// reparse point found there now is refused) under a fresh name beside
// `beside`, never read-only, shared with no reader until it is complete;
// `of` is the identity of what was read.
bool CopyBeside(const std::string& from, const std::string& beside, const wchar_t* suffix,
                bool registered, std::string& name, FileId& of, int& error) {
  HANDLE in = ::CreateFileW(WidePath(from).c_str(), GENERIC_READ | READ_CONTROL, kShareAll, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                            nullptr);
  if (in == INVALID_HANDLE_VALUE) {
    error = LastErrno();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = ::GetFileInformationByHandle(in, &info) != 0;
  if (!ok) error = LastErrno();
  if (ok && (::GetFileType(in) != FILE_TYPE_DISK ||
             (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))) {
    error = kNameChanged;
    ok = false;
  }
  if (ok) {
    of = IdOfWinHandle(in).value_or(FileId());
    HANDLE out = INVALID_HANDLE_VALUE;
    ok = WithFreshName(beside, suffix, registered, name, error, [&](const std::wstring& to) {
      out = ::CreateFileW(to.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC, FILE_SHARE_DELETE,
                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      return out != INVALID_HANDLE_VALUE;
    });
    ok = ok && FillCopy(in, out, info.ftLastWriteTime, error);
  }
  ::CloseHandle(in);
  if (!ok && !name.empty()) {
    const std::wstring wide = WidePath(name);
    ::DeleteFileW(wide.c_str());
    Unregister(wide);
    name.clear();
  }
  return ok;
}

// A second name for the regular file `file` beside `beside`: a hard link
// where the volume allows it and Windows would let the file be replaced,
// else a complete copy. A link of a read-only file, or of one another
// program holds open without sharing deletion, could neither be renamed nor
// removed, so a backup made of it could not be put back. `of` is what the
// new name holds, no link followed: a symbolic link that stood at `file`
// when the link was made has its own identity.
bool SecondNameOf(const std::string& file, const std::string& beside, const wchar_t* suffix,
                  bool registered, bool replaceable, std::string& name, FileId& of, int& error) {
  const std::wstring from = WidePath(file);
  int link_error = 0;
  if (replaceable) {
    if (WithFreshName(beside, suffix, registered, name, link_error, [&](const std::wstring& to) {
          return ::CreateHardLinkW(to.c_str(), from.c_str(), nullptr) != 0;
        })) {
      const std::wstring wide = WidePath(name);
      if (IdOfItself(wide, of, error)) return true;
      ::DeleteFileW(wide.c_str());
      Unregister(wide);
      name.clear();
      return false;
    }
    // No name could be had at all: a copy would get none either.
    if (link_error == EMFILE || link_error == ENAMETOOLONG || link_error == EEXIST) {
      error = link_error;
      return false;
    }
  }
  // Another volume, no links there (FAT), or a file that could not be put
  // back: a copy.
  return CopyBeside(file, beside, suffix, registered, name, of, error);
}

// `from` onto `to` with POSIX's rule where Windows has it (Windows 10 on
// NTFS): a file that a program holds open, letting it be deleted, is
// replaced all the same, in one step, and the program keeps reading it.
bool ReplaceAsPosix(const std::wstring& from, const std::wstring& to) {
  HANDLE handle = ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const DWORD name_bytes = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = name_bytes;
  std::memcpy(info->FileName, to.data(), name_bytes);
  const bool done = ::SetFileInformationByHandle(handle, kFileRenameInfoEx, info,
                                                 static_cast<DWORD>(buffer.size())) != 0;
  ::CloseHandle(handle);
  return done;
}

// Where no rename replaces the open file at `to`: the file moved to a fresh
// temporary name beside it (a program that lets it be deleted lets it be
// moved), `from` moved onto the free name, and the moved file removed,
// which Windows does once its last handle is closed. A failure puts it back.
bool ReplaceHeld(const std::string& from, const std::string& to, int& error) {
  const std::wstring wide_to = WidePath(to);
  std::string moved;
  if (!WithFreshName(to, kTempSuffix, true, moved, error, [&](const std::wstring& name) {
        return ::MoveFileExW(wide_to.c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
      }))
    return false;
  const std::wstring wide_moved = WidePath(moved);
  if (!::MoveFileExW(WidePath(from).c_str(), wide_to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD failure = ::GetLastError();
    error = failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS ? kNameChanged
                                                                              : ErrnoOf(failure);
    if (::MoveFileExW(wide_moved.c_str(), wide_to.c_str(), MOVEFILE_WRITE_THROUGH))
      Unregister(wide_moved);
    return false;
  }
  ::DeleteFileW(wide_moved.c_str());
  Unregister(wide_moved);
  return true;
}

// `from` onto the name `to`, which holds a file, in one step. Windows
// replaces no file that a program holds open, even one that lets it be
// deleted ("access denied"): then POSIX's rule where Windows has it, else
// the open file is first moved out of the way.
bool ReplaceExisting(const std::string& from, const std::string& to, int& error) {
  const std::wstring wide_from = WidePath(from), wide_to = WidePath(to);
  if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  const DWORD failure = ::GetLastError();
  error = ErrnoOf(failure);
  int ignored = 0;
  if (failure != ERROR_ACCESS_DENIED || !Replaceable(wide_to, ignored)) return false;
  return ReplaceAsPosix(wide_from, wide_to) || ReplaceHeld(from, to, error);
}

// A move between two names of one file may do nothing and leave both (wine
// does): the first goes.
void DropNameLeft(const std::wstring& from, const std::wstring& to) {
  if (::GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  FileId left, placed;
  int ignored = 0;
  if (IdOfItself(from, left, ignored) && IdOfItself(to, placed, ignored) && left == placed)
    ::DeleteFileW(from.c_str());
}

// True when `leaf` is exactly a temporary name this program makes,
// "~ZARLO<pid>-<8 upper-case hexadecimal digits>.TMP", with its pid:
// decimal, no leading zero, a DWORD. A set-aside ".OLD" name never is.
bool IsTempName(const wchar_t* leaf, DWORD& pid) {
  const std::size_t prefix = std::wcslen(kTempPrefix), suffix = std::wcslen(kTempSuffix);
  const std::size_t length = std::wcslen(leaf);
  if (length < prefix + 2 + kRandomDigits + suffix ||
      std::wcsncmp(leaf, kTempPrefix, prefix) != 0)
    return false;
  const wchar_t* const random = leaf + length - suffix - kRandomDigits;
  const wchar_t* at = leaf + prefix;
  if (std::wcscmp(random + kRandomDigits, kTempSuffix) != 0 || random[-1] != L'-' || *at == L'0')
    return false;
  unsigned long long value = 0;
  for (; at < random - 1; ++at) {
    if (*at < L'0' || *at > L'9') return false;
    value = value * 10 + static_cast<unsigned>(*at - L'0');
    if (value > 0xFFFFFFFFull) return false;
  }
  for (at = random; at < random + kRandomDigits; ++at)
    if (*at == L'\0' || std::wcschr(kHexDigits, *at) == nullptr) return false;
  pid = static_cast<DWORD>(value);
  return true;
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

FileKind KindOf(const std::string& path, int& /*error*/) {
  HANDLE handle = OpenForInfo(path);
  const FileKind kind = KindOfHandle(handle);
  if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  return kind;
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
  // No other program reads it while it is written; deletion is shared, so
  // that the console handler can remove the file while it is still open.
  if (!WithFreshName(beside, kTempSuffix, true, name, error, [&](const std::wstring& wide) {
        file = ::CreateFileW(wide.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC,
                             FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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

// A new file already has what its directory gives every file made there;
// an access list someone set on the old file itself is carried over.
bool MatchOwnership(int handle, const NameFacts* like, int& error) {
  if (like == nullptr || like->kind != FileKind::kRegular) return true;
  HANDLE old = OpenItself(WidePath(like->name), READ_CONTROL);
  if (old == INVALID_HANDLE_VALUE) {
    error = LastErrno();
    return false;
  }
  const bool ok = CarryExplicitDacl(old, WinHandleOf(handle), error);
  ::CloseHandle(old);
  return ok;
}

bool ForceToDisk(int handle, int& error) {
  if (::FlushFileBuffers(WinHandleOf(handle))) return true;
  error = LastErrno();
  return false;
}

bool CloseOutput(int handle, int& error) {
  errno = 0;
  if (::_close(handle) == 0) return true;
  error = errno != 0 ? errno : EIO;
  return false;
}

bool SecondName(const std::string& file, const std::string& beside, std::string& name,
                FileId& of, int& error) {
  int ignored = 0;
  return SecondNameOf(file, beside, kTempSuffix, true, Replaceable(WidePath(file), ignored), name,
                      of, error);
}

bool KeepAside(const std::string& name, std::string& aside, FileId& of, int& error) {
  return Replaceable(WidePath(name), error) &&
         SecondNameOf(name, name, kAsideSuffix, false, true, aside, of, error);
}

bool Replace(const std::string& from, const std::string& to, bool to_free, int& error) {
  const std::wstring wide_from = WidePath(from), wide_to = WidePath(to);
  if (to_free) {
    if (!::MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_WRITE_THROUGH)) {
      const DWORD failure = ::GetLastError();
      error = failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS ? kNameChanged
                                                                                : ErrnoOf(failure);
      return false;
    }
  } else if (!ReplaceExisting(from, to, error)) {
    return false;
  }
  DropNameLeft(wide_from, wide_to);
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

// MoveFileExW with MOVEFILE_WRITE_THROUGH returns once the move is on the
// disk: nothing is left to force.
bool ForceDirectory(const std::string&, int&) { return true; }

void RemoveStaleTemporaries(const std::string& beside) {
  std::string directory, leaf;
  Split(beside, directory, leaf);
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(
      WidePath(directory + Narrow(kTempPrefix) + "*" + Narrow(kTempSuffix)).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    DWORD pid = 0;
    if (!IsTempName(found.cFileName, pid) ||
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                   FILE_ATTRIBUTE_READONLY)) != 0)
      continue;
    const std::wstring path = WidePath(directory + Narrow(found.cFileName));
    if (ProcessGone(pid) && SameOwnerAsRunner(path)) ::DeleteFileW(path.c_str());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

}  // namespace host
