// The commit's steps on Windows (win32_host.h): temporary files beside a
// name, hard links or complete copies as second names, MoveFileExW to put
// them in place.
#define _CRT_RAND_S  // rand_s: the system's random source
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <optional>

#include "host/commit_steps.h"
#include "host/win32_host.h"

namespace host {
namespace {

// ZARLO's temporary names: "~ZARLO", the process id, "-", eight hexadecimal
// digits from the system's random source, ".TMP" (a new file, swept once its
// process is gone) or ".OLD" (an old file kept aside, never swept).
constexpr wchar_t kTempPrefix[] = L"~ZARLO";
constexpr wchar_t kTempSuffix[] = L".TMP";
constexpr wchar_t kAsideSuffix[] = L".OLD";
constexpr int kNameAttempts = 100;

void Unregister(const std::wstring& path) { Temporaries().Drop(path.c_str()); }

std::string TempBeside(const std::string& beside, const wchar_t* suffix = kTempSuffix) {
  std::string directory, leaf;
  Split(beside, directory, leaf);
  unsigned int random = 0;
  if (::rand_s(&random) != 0) random = ::GetTickCount() ^ (::GetCurrentThreadId() << 16);
  char name[64];
  std::snprintf(name, sizeof name, "%ls%lu-%08X%ls", kTempPrefix,
                static_cast<unsigned long>(::GetCurrentProcessId()), random, suffix);
  return directory + name;
}

// Makes a file under a new temporary name beside `beside` with `make`,
// which fails with ERROR_FILE_EXISTS or ERROR_ALREADY_EXISTS on a name
// taken, and registers it: one step for the console handler. A name is
// tried only where it can be registered.
template <typename Make>
bool MakeRegistered(const std::string& beside, std::string& name, int& error, Make make) {
  DeferInterrupts();
  bool made = false;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = TempBeside(beside);
    const std::wstring wide = WidePath(name);
    if ((error = Temporaries().Fits(wide.size())) != 0) break;
    if (make(wide)) {
      Temporaries().Add(wide.c_str(), wide.size());
      made = true;
      break;
    }
    error = LastErrno();
    if (error != EEXIST) break;
  }
  if (!made) name.clear();
  ResumeInterrupts();
  return made;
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
// goes into this run's temporary files (".TMP"); else it is a set-aside
// name (".OLD"), which no run removes.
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
    name = TempBeside(beside, kAsideSuffix);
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

// The identity of the file `path` holds, links followed.
FileId IdOfName(const std::string& path) {
  HANDLE handle = OpenForInfo(path);
  const std::optional<FileId> id = IdOfWinHandle(handle);
  if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  return id.value_or(FileId());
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
bool MatchOwnership(int, const NameFacts*, int&) { return true; }

bool ForceToDisk(int, int&) { return true; }

bool CloseOutput(int handle, int& error) {
  errno = 0;
  if (::_close(handle) == 0) return true;
  error = errno != 0 ? errno : EIO;
  return false;
}

bool SecondName(const std::string& file, const std::string& beside, std::string& name,
                FileId& of, int& error) {
  if (!LinkOrCopy(file, beside, name, error, true)) return false;
  of = IdOfName(file);
  return true;
}

bool KeepAside(const std::string& name, std::string& aside, FileId& of, int& error) {
  if (!Replaceable(WidePath(name), error) || !LinkOrCopy(name, name, aside, error, false))
    return false;
  of = IdOfName(name);
  return true;
}

bool Replace(const std::string& from, const std::string& to, bool, int& error) {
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

bool ForceDirectory(const std::string&, int&) { return true; }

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
