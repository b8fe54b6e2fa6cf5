// The Windows host's primitives at their limits: every failing situation
// of each call against what its header (host/file_io.h, file_names.h or
// commit_steps.h) promises, every path length across Windows' classic
// limits, writes that take part of the bytes or none, standard streams
// without a handle, and the console's code page. Wine enforces no path
// limit, never has a write take nothing, never hands a program a null
// standard handle, and it gives a test no console: those answers come
// from stand-ins for the system calls (win32_import_hook.h), modelled on
// what Windows does.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/commit_steps.h"
#include "host/file_io.h"
#include "host/file_names.h"
#include "host/interrupts.h"
#include "host/process.h"
#include "test_drive.h"
#include "test_util.h"
#include "win32_files.h"
#include "win32_import_hook.h"

namespace {

constexpr int kOk = 0;  // the call succeeds

std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// (The ANSI form stops at MAX_PATH.)
std::size_t FullLength(const std::string& path) {
  const std::wstring wide(path.begin(), path.end());
  wchar_t full[40000];
  return ::GetFullPathNameW(wide.c_str(), 40000, full, nullptr);
}

// Makes a directory and its parents, at any length.
void MakeDirs(const std::string& path) {
  const std::wstring full = LongPath(path);
  for (std::size_t i = 7; i <= full.size(); ++i)
    if (i == full.size() || full[i] == L'\\') ::CreateDirectoryW(full.substr(0, i).c_str(), nullptr);
}

void PutFile(const std::string& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD put = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  ::CloseHandle(file);
}

// A test drive with the working directory on it (X:\cwd), so that "X:"
// names X:\cwd; the old working directory comes back afterwards.
class DriveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::GetCurrentDirectoryA(sizeof saved_, saved_);
    drive_ = std::string(1, test_drive.letter()) + ":";
    MakeDirs(Root("cwd"));
    MakeDirs(Root("sub"));
    PutFile(Root("ro"), "read-only\n");
    ::SetFileAttributesA(Root("ro").c_str(), FILE_ATTRIBUTE_READONLY);
    PutFile(Root("file"), "file\n");
    PutFile(Root("cwd\\here"), "here\n");
    ASSERT_TRUE(::SetCurrentDirectoryA(Root("cwd").c_str()));
  }
  void TearDown() override {
    ::SetCurrentDirectoryA(saved_);
    ::SetFileAttributesA(Root("ro").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::string Root(const std::string& name) const { return drive_ + "\\" + name; }
  // A drive letter no test maps.
  static std::string Unmapped() { return "Q:"; }

  ScopedTestDrive test_drive;
  std::string drive_;
  char saved_[MAX_PATH + 1] = {};
};

// Each path a primitive may meet and what it does there. Expected errnos
// are the ones the texts on standard error come from.
TEST_F(DriveFixture, EachPrimitiveFailsAsTheHeaderSays) {
  const std::string d = drive_;
  // OpenForReading: a regular file opens, whatever its attributes; nothing
  // else does.
  const struct {
    std::string path;
    int error;
  } opens[] = {
      {Root("nodir\\FILECFG.PRO"), ENOENT}, {Root("missing"), ENOENT},
      {Root("ro"), kOk},                    {Root("sub"), EISDIR},
      {"NUL", EINVAL},                      {d + "\\", EISDIR},
      {d, EISDIR},                          {d + "here", kOk},
      {Unmapped() + "\\FILECFG.PRO", ENOENT}, {"", ENOENT},
  };
  for (const auto& c : opens) {
    SCOPED_TRACE("OpenForReading " + c.path);
    int error = 0;
    const int handle = host::OpenForReading(c.path, error);
    if (c.error == kOk) {
      ASSERT_GE(handle, 0);
      EXPECT_EQ(host::IdOfHandle(handle), host::FactsOf(c.path).id);
      host::CloseFile(handle);
    } else {
      EXPECT_EQ(handle, -1);
      EXPECT_EQ(error, c.error) << std::strerror(error);
    }
  }

  const struct {
    std::string path;
    host::FileKind kind;
  } kinds[] = {
      {Root("nodir\\x"), host::FileKind::kMissing}, {Root("missing"), host::FileKind::kMissing},
      {Root("ro"), host::FileKind::kRegular},       {Root("sub"), host::FileKind::kDirectory},
      {"NUL", host::FileKind::kOther},              {d + "\\", host::FileKind::kDirectory},
      {d, host::FileKind::kDirectory},              {d + "here", host::FileKind::kRegular},
      {Unmapped() + "\\x", host::FileKind::kMissing}, {"", host::FileKind::kMissing},
  };
  for (const auto& c : kinds) EXPECT_EQ(host::KindOf(c.path), c.kind) << "KindOf " << c.path;
  EXPECT_EQ(host::FactsOf(d).id, host::FactsOf(Root("cwd")).id);
  EXPECT_EQ(host::FactsOf(d + "\\").id, host::FactsOf(Root("")).id);
  EXPECT_FALSE(host::FactsOf(d).id == host::FactsOf(d + "\\").id);
  EXPECT_FALSE(host::FactsOf(Root("missing")).id.has_value());

  // CanCreateAt: not a directory, in a directory that exists. A drive's
  // current directory is where a name behind a bare "X:" goes.
  const struct {
    std::string path;
    int error;
  } backups[] = {
      {Root("nodir\\request.bak"), ENOENT}, {Root("missing"), kOk},
      {Root("ro"), kOk},                    {Root("sub"), EISDIR},
      {d + "\\", EISDIR},                   {d, EISDIR},
      {d + "request.bak", kOk},             {Unmapped() + "request.bak", ENOENT},
      {Unmapped() + "\\request.bak", ENOENT}, {"", EISDIR},
  };
  for (const auto& c : backups) {
    SCOPED_TRACE("CanCreateAt " + c.path);
    int error = 0;
    EXPECT_EQ(host::CanCreateAt(host::FactsOf(c.path), error), c.error == kOk);
    if (c.error != kOk) {
      EXPECT_EQ(error, c.error) << std::strerror(error);
    }
  }

  // OpenInPlace: only what exists and takes writing.
  const struct {
    std::string path;
    int error;
  } in_place[] = {
      {Root("nodir\\x"), ENOENT}, {Root("missing"), ENOENT}, {Root("sub"), EACCES}, {"NUL", kOk},
  };
  for (const auto& c : in_place) {
    SCOPED_TRACE("OpenInPlace " + c.path);
    int handle = -1, error = 0;
    EXPECT_EQ(host::OpenInPlace(c.path, handle, error), c.error == kOk);
    if (c.error != kOk) {
      EXPECT_EQ(error, c.error) << std::strerror(error);
    }
    if (c.error == kOk) {
      EXPECT_TRUE(host::CloseOutput(handle, error));
    }
  }
  EXPECT_FALSE(PathExists(Root("missing")));

  // CreateTemporary: a new file in the directory of `beside`, named so,
  // that no one else reads while it is open; a bare drive's directory is
  // that drive's current one.
  const struct {
    std::string beside;
    std::optional<std::string> directory;  // the name's directory part; nullopt: it fails
    std::string lies_in;                   // where the file is
  } temporaries[] = {
      {Root("nodir\\REQUEST.LST"), std::nullopt, ""},
      {Unmapped() + "REQUEST.LST", std::nullopt, ""},
      {Unmapped() + "\\REQUEST.LST", std::nullopt, ""},
      {Root("missing"), Root(""), Root("")},
      {Root("sub\\REQUEST.LST"), Root("sub\\"), Root("sub")},
      {d + "\\REQUEST.LST", d + "\\", Root("")},
      {d + "REQUEST.LST", d, Root("cwd")},
      {d, d, Root("cwd")},
      {"REQUEST.LST", "", Root("cwd")},
  };
  for (const auto& c : temporaries) {
    SCOPED_TRACE("CreateTemporary beside " + c.beside);
    const std::vector<std::string> before = Listing(c.lies_in.empty() ? Root("") : c.lies_in);
    int handle = -1, error = 0;
    std::string name;
    const bool made = host::CreateTemporary(c.beside, handle, name, error);
    ASSERT_EQ(made, c.directory.has_value());
    if (!made) {
      EXPECT_EQ(error, ENOENT) << std::strerror(error);
      EXPECT_EQ(name, "");
      EXPECT_EQ(Listing(Root("")), before);
      continue;
    }
    ASSERT_GT(name.size(), c.directory->size());
    EXPECT_EQ(name.substr(0, c.directory->size()), *c.directory) << name;
    // No other program reads it while it is written.
    HANDLE reader = ::CreateFileA(name.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (reader != INVALID_HANDLE_VALUE) ::CloseHandle(reader);
    const std::string leaf = name.substr(c.directory->size());
    EXPECT_EQ(leaf.find_first_of("\\/:"), std::string::npos) << name;
    EXPECT_TRUE(host::WriteAll(handle, "t\n", 2, error));
    EXPECT_TRUE(host::CloseOutput(handle, error));
    EXPECT_EQ(FileBytes(c.lies_in + "\\" + leaf), "t\n") << name;
    EXPECT_TRUE(host::Remove(name, error));
    EXPECT_EQ(Listing(c.lies_in), before);
  }

  // SecondName and KeepAside: only a regular file gets a second name, and
  // only one Windows would let be replaced is kept aside.
  const struct {
    std::string file;
    int second;  // SecondName's outcome
    int aside;   // KeepAside's
  } names[] = {
      {Root("nodir\\x"), ENOENT, ENOENT}, {Root("missing"), ENOENT, ENOENT},
      {Root("ro"), kOk, EACCES},          {Root("file"), kOk, kOk},
      {d + "here", kOk, kOk},
  };
  for (const auto& c : names) {
    SCOPED_TRACE("SecondName/KeepAside " + c.file);
    const std::optional<std::string> bytes = FileBytes(c.file);
    int error = 0;
    std::string name;
    host::FileId of;
    EXPECT_EQ(host::SecondName(c.file, Root("sub\\x"), name, of, error), c.second == kOk);
    if (c.second == kOk) {
      EXPECT_EQ(name.substr(0, Root("sub\\").size()), Root("sub\\"));
      EXPECT_EQ(FileBytes(name), bytes);
      EXPECT_EQ(::GetFileAttributesA(name.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
      EXPECT_TRUE(host::Remove(name, error)) << std::strerror(error);
    } else {
      EXPECT_EQ(error, c.second) << std::strerror(error);
    }
    std::string aside;
    error = 0;
    EXPECT_EQ(host::KeepAside(c.file, aside, of, error), c.aside == kOk);
    if (c.aside == kOk) {
      EXPECT_EQ(FileBytes(aside), bytes);
      EXPECT_TRUE(host::Remove(aside, error)) << std::strerror(error);
    } else {
      EXPECT_EQ(error, c.aside) << std::strerror(error);
    }
    EXPECT_EQ(FileBytes(c.file), bytes);
  }
  int error = 0;
  std::string name;
  host::FileId of;
  EXPECT_FALSE(host::SecondName(Root("file"), Root("nodir\\x"), name, of, error));
  EXPECT_EQ(error, ENOENT) << std::strerror(error);

  // Replace: onto a new name, an old file, a directory, a missing
  // directory; from a missing file. (Onto a read-only file Windows refuses;
  // wine run by root does not, so the host's own check is tested above.)
  const struct {
    std::string from, to;
    int error;
  } replaces[] = {
      {Root("missing"), Root("target"), ENOENT},
      {Root("file"), Root("nodir\\target"), ENOENT},
      {Root("file"), Root("sub"), EACCES},
      {Root("file"), d + "moved", kOk},
      {d + "moved", Root("here2"), kOk},
      {Root("here2"), Root("cwd\\here"), kOk},
  };
  for (const auto& c : replaces) {
    SCOPED_TRACE("Replace " + c.from + " -> " + c.to);
    const std::optional<std::string> from = FileBytes(c.from), to = FileBytes(c.to);
    error = 0;
    EXPECT_EQ(host::Replace(c.from, c.to, false, error), c.error == kOk);
    if (c.error == kOk) {
      EXPECT_EQ(FileBytes(c.to), from);
      EXPECT_FALSE(FileBytes(c.from).has_value());
    } else {
      EXPECT_EQ(error, c.error) << std::strerror(error);
      EXPECT_EQ(FileBytes(c.from), from);
      EXPECT_EQ(FileBytes(c.to), to);
    }
  }
  EXPECT_EQ(FileBytes(Root("cwd\\here")), "file\n");
  if (const char* other = std::getenv("ZARLO_TEST_OTHER_VOLUME"); other != nullptr && *other) {
    PutFile(Root("file"), "file\n");
    EXPECT_FALSE(
        host::Replace(Root("file"), std::string(other) + "\\zarlo-replace", false, error));
    EXPECT_EQ(error, EXDEV) << std::strerror(error);
    EXPECT_EQ(FileBytes(Root("file")), "file\n");
  }

  // Remove: a name already missing, also with its directory, counts as
  // removed; what cannot be removed is not.
  const struct {
    std::string path;
    int error;
  } removes[] = {
      {Root("missing"), kOk},         {Root("nodir\\x"), kOk},
      {Unmapped() + "\\x", kOk},      {Root("ro"), EACCES},
      {Root("sub"), EACCES},          {d + "\\", EACCES},
      {d + "here", kOk},
  };
  for (const auto& c : removes) {
    SCOPED_TRACE("Remove " + c.path);
    error = 0;
    EXPECT_EQ(host::Remove(c.path, error), c.error == kOk);
    if (c.error != kOk) {
      EXPECT_EQ(error, c.error) << std::strerror(error);
    }
  }
  EXPECT_FALSE(FileBytes(Root("cwd\\here")).has_value());
  EXPECT_EQ(FileBytes(Root("ro")), "read-only\n");

  // NameOneFile: a drive-relative name is the same name in that drive's
  // current directory.
  EXPECT_TRUE(NamesOneFile(d + "LIST", Root("cwd\\list")));
  EXPECT_TRUE(NamesOneFile(d + "LIST", "list"));
  EXPECT_FALSE(NamesOneFile(d + "LIST", Root("LIST")));
  EXPECT_TRUE(NamesOneFile(d + "\\LIST", Root("list")));
  EXPECT_FALSE(NamesOneFile(Unmapped() + "LIST", "LIST"));
}

// Writing through a handle opened for reading fails with the system's
// reason; closing a handle whose system handle is already gone fails.
TEST_F(DriveFixture, WritesAndClosesThatFailSaySo) {
  int error = 0;
  const int reading = host::OpenForReading(Root("file"), error);
  ASSERT_GE(reading, 0);
  EXPECT_FALSE(host::WriteAll(reading, "x", 1, error));
  EXPECT_EQ(error, EACCES) << std::strerror(error);
  host::CloseFile(reading);

  int handle = -1;
  std::string name;
  ASSERT_TRUE(host::CreateTemporary(Root("x"), handle, name, error));
  ASSERT_TRUE(host::WriteAll(handle, "t\n", 2, error));
  ASSERT_TRUE(::CloseHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(handle))));
  error = 0;
  EXPECT_FALSE(host::CloseOutput(handle, error));
  EXPECT_EQ(error, EBADF) << std::strerror(error);
  EXPECT_TRUE(host::Remove(name, error));
}

// --- Windows' classic path limits ----------------------------------------
//
// Without "\\?\" Windows takes a path of fewer than MAX_PATH characters in
// its full form, and one naming a directory only where an 8.3 name still
// fits behind it (fewer than MAX_PATH - 12); longer ones fail as a missing
// path. These stand-ins hold every path call of the host to that.

bool BeyondClassicLimits(const wchar_t* path) {
  if (path == nullptr || std::wcsncmp(path, L"\\\\?\\", 4) == 0) return false;
  wchar_t full[40000];
  const DWORD length = ::GetFullPathNameW(path, 40000, full, nullptr);
  if (length == 0 || length >= 40000) return false;
  if (length >= MAX_PATH) return true;
  if (length < MAX_PATH - 12) return false;
  const DWORD attributes = ::GetFileAttributesW((L"\\\\?\\" + std::wstring(full, length)).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int classic_refusals = 0;

template <typename... Paths>
bool Refused(Paths... paths) {
  for (const wchar_t* path : {paths...}) {
    if (BeyondClassicLimits(path)) {
      ++classic_refusals;
      ::SetLastError(ERROR_PATH_NOT_FOUND);
      return true;
    }
  }
  return false;
}

decltype(&::CreateFileW) real_create;
decltype(&::GetFileAttributesW) real_attributes;
decltype(&::SetFileAttributesW) real_set_attributes;
decltype(&::CreateHardLinkW) real_link;
decltype(&::MoveFileExW) real_move;
decltype(&::DeleteFileW) real_delete;
decltype(&::FindFirstFileW) real_find;

HANDLE WINAPI ClassicCreate(LPCWSTR path, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD d,
                            DWORD f, HANDLE t) {
  return Refused(path) ? INVALID_HANDLE_VALUE : real_create(path, a, s, sa, d, f, t);
}
DWORD WINAPI ClassicAttributes(LPCWSTR path) {
  return Refused(path) ? INVALID_FILE_ATTRIBUTES : real_attributes(path);
}
BOOL WINAPI ClassicSetAttributes(LPCWSTR path, DWORD attributes) {
  return Refused(path) ? FALSE : real_set_attributes(path, attributes);
}
BOOL WINAPI ClassicLink(LPCWSTR to, LPCWSTR from, LPSECURITY_ATTRIBUTES sa) {
  return Refused(to, from) ? FALSE : real_link(to, from, sa);
}
BOOL WINAPI ClassicMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
  return Refused(from, to) ? FALSE : real_move(from, to, flags);
}
BOOL WINAPI ClassicDelete(LPCWSTR path) { return Refused(path) ? FALSE : real_delete(path); }
HANDLE WINAPI ClassicFind(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
  return Refused(pattern) ? INVALID_HANDLE_VALUE : real_find(pattern, found);
}

struct ClassicLimits {
  ImportHook create{"kernel32.dll", "CreateFileW", &ClassicCreate, &real_create};
  ImportHook attributes{"kernel32.dll", "GetFileAttributesW", &ClassicAttributes, &real_attributes};
  ImportHook set_attributes{"kernel32.dll", "SetFileAttributesW", &ClassicSetAttributes,
                            &real_set_attributes};
  ImportHook link{"kernel32.dll", "CreateHardLinkW", &ClassicLink, &real_link};
  ImportHook move{"kernel32.dll", "MoveFileExW", &ClassicMove, &real_move};
  ImportHook remove{"kernel32.dll", "DeleteFileW", &ClassicDelete, &real_delete};
  ImportHook find{"kernel32.dll", "FindFirstFileW", &ClassicFind, &real_find};
};

// A directory below `base` whose full form has `length` characters, in
// names of at most 100.
std::string DirectoryOfLength(const std::string& base, std::size_t length) {
  std::string path = base;
  while (FullLength(path) < length) {
    std::size_t room = length - FullLength(path) - 1;
    std::size_t n = room > 100 ? 100 : room;
    if (room > n && room - n < 2) n -= 2;  // leave at least one for the next name
    path += "\\" + std::string(n, static_cast<char>('a' + path.size() % 26));
  }
  return path;
}

// Every full length from under MAX_PATH - 12 to over MAX_PATH, for a
// directory and for the names in it: the area file opens, a list with its
// backup is put in place, what killed runs left is swept, the directory is
// known as one, and the run's files are exactly these.
TEST(HostFileWin32Limits, EveryPathLengthAcrossTheClassicLimitsWorksWhole) {
  ScopedTempDir dir;
  const std::string base = Backslashed(dir.path());
  ASSERT_LT(FullLength(base), 200u);
  std::vector<std::size_t> lengths;
  for (std::size_t length = 236; length <= 266; ++length) lengths.push_back(length);
  lengths.push_back(1000);
  lengths.push_back(3000);
  classic_refusals = 0;
  for (const std::size_t length : lengths) {
    SCOPED_TRACE("directory of " + std::to_string(length) + " characters");
    const std::string d = DirectoryOfLength(base, length);
    ASSERT_EQ(FullLength(d), length);
    MakeDirs(d);
    const std::string area = d + "\\FILECFG.PRO", list = d + "\\R", backup = d + "\\request.bak";
    const std::string stale = d + "\\~ZARLO4000000000-0123ABCD.TMP";
    PutFile(area, std::string(266, 'a'));
    PutFile(list, "old\n");
    PutFile(backup, "older\n");
    PutFile(stale, "left\n");
    {
      ClassicLimits limits;
      int error = 0;
      EXPECT_EQ(host::KindOf(d), host::FileKind::kDirectory);
      EXPECT_EQ(host::KindOf(d + "\\"), host::FileKind::kDirectory);
      EXPECT_EQ(host::KindOf(list), host::FileKind::kRegular);
      EXPECT_TRUE(host::FactsOf(d).id.has_value());
      EXPECT_TRUE(host::CanCreateAt(host::FactsOf(backup), error)) << std::strerror(error);
      EXPECT_TRUE(NamesOneFile(list, d + "\\r"));
      const int in = host::OpenForReading(area, error);
      EXPECT_GE(in, 0) << std::strerror(error);
      if (in >= 0) {
        EXPECT_EQ(host::FileSize(in, error), 266);
        host::CloseFile(in);
      }
      EXPECT_EQ(host::OpenForReading(d, error), -1);
      EXPECT_EQ(error, EISDIR) << std::strerror(error);
      host::RemoveStaleTemporaries(list);
      EXPECT_TRUE(WriteWholeList(list, "new\n", backup));
      EXPECT_TRUE(WriteWholeList(list, "newer\n", ""));
      ::SetFileAttributesW(LongPath(backup).c_str(), FILE_ATTRIBUTE_READONLY);
      EXPECT_FALSE(host::Remove(backup, error));
      EXPECT_EQ(error, EACCES) << std::strerror(error);
    }
    EXPECT_EQ(FileBytes(list), "newer\n");
    EXPECT_EQ(FileBytes(backup), "old\n");
    EXPECT_EQ(Listing(d), (std::vector<std::string>{"FILECFG.PRO", "R", "request.bak"}));
    ::SetFileAttributesW(LongPath(backup).c_str(), FILE_ATTRIBUTE_NORMAL);
    {
      ClassicLimits limits;
      int error = 0;
      EXPECT_TRUE(host::Remove(backup, error)) << std::strerror(error);
      EXPECT_TRUE(host::Remove(backup, error)) << std::strerror(error);
      EXPECT_TRUE(host::Remove(d + "\\nodir\\x", error)) << std::strerror(error);
    }
    EXPECT_EQ(Listing(d), (std::vector<std::string>{"FILECFG.PRO", "R"}));
  }
  // The stand-ins did refuse what Windows would: the test itself reaches
  // past the limits.
  EXPECT_EQ(classic_refusals, 0);
  ClassicLimits limits;
  EXPECT_EQ(::GetFileAttributesW(std::wstring(L"C:\\") .append(300, L'x').c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(classic_refusals, 1);
}

// --- Writes that take part of the bytes, or none ---------------------------

enum class Take { kAll, kOneByte, kHalfThenNothing, kNothing, kDiskFull, kDenied, kNoReader };
Take take = Take::kAll;
int write_calls = 0;
BOOL(WINAPI* real_write)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);

BOOL WINAPI TakingWrite(HANDLE file, LPCVOID data, DWORD size, LPDWORD put, LPOVERLAPPED overlapped) {
  // A writer that kept trying a write that takes nothing would never end:
  // after many such calls the write fails with a reason of its own.
  if (++write_calls > 100000 || (take != Take::kAll && take != Take::kOneByte && write_calls > 1000)) {
    ::SetLastError(ERROR_INVALID_FUNCTION);
    *put = 0;
    return FALSE;
  }
  switch (take) {
    case Take::kAll:
      return real_write(file, data, size, put, overlapped);
    case Take::kOneByte:
      return real_write(file, data, size > 0 ? 1 : 0, put, overlapped);
    case Take::kHalfThenNothing:
      if (write_calls == 1) return real_write(file, data, size / 2, put, overlapped);
      *put = 0;
      return TRUE;
    case Take::kNothing:
      *put = 0;
      return TRUE;
    case Take::kDiskFull:
      ::SetLastError(ERROR_DISK_FULL);
      break;
    case Take::kDenied:
      ::SetLastError(ERROR_ACCESS_DENIED);
      break;
    case Take::kNoReader:
      ::SetLastError(ERROR_NO_DATA);
      break;
  }
  *put = 0;
  return FALSE;
}

// Bytes with LFs at every offset around the text stream's buffer.
std::string Sample(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += (i % 7 == 3 || i % 4096 == 4095) ? '\n' : 'a' + i % 26;
  return bytes;
}

std::string WithCrLf(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

TEST(HostFileWin32Limits, WritesThatTakePartOrNothing) {
  const struct {
    Take take;
    int error;  // kOk: every byte arrives
  } cases[] = {
      {Take::kAll, kOk},         {Take::kOneByte, kOk},  {Take::kHalfThenNothing, ENOSPC},
      {Take::kNothing, ENOSPC},  {Take::kDiskFull, ENOSPC}, {Take::kDenied, EACCES},
      {Take::kNoReader, EPIPE},
  };
  for (const bool standard_output : {false, true}) {
    for (const std::size_t size : {1u, 2047u, 2048u, 2049u, 4095u, 4096u, 4097u, 9000u}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(standard_output ? "standard output" : "a list") + ", " +
                     std::to_string(size) + " bytes, case " + std::to_string(static_cast<int>(c.take)));
        if (c.take == Take::kOneByte && size > 4096) continue;  // one call per byte: enough below
        ScopedTempDir dir;
        int handle = -1, error = 0;
        std::string name;
        ASSERT_TRUE(host::CreateTemporary(dir / "out", handle, name, error));
        int saved = -1;
        int target = handle;
        if (standard_output) {
          std::fflush(stdout);
          saved = ::_dup(host::kStandardOutput);
          ASSERT_EQ(::_dup2(handle, host::kStandardOutput), 0);
          target = host::kStandardOutput;
        }
        const std::string bytes = Sample(size);
        bool wrote = false;
        {
          take = c.take;
          write_calls = 0;
          ImportHook hook("kernel32.dll", "WriteFile", &TakingWrite, &real_write);
          error = 0;
          wrote = host::WriteAll(target, bytes.data(), bytes.size(), error);
        }
        if (standard_output) {
          ::_dup2(saved, host::kStandardOutput);
          ::_close(saved);
        }
        EXPECT_TRUE(host::CloseOutput(handle, error));
        const std::string expected = standard_output ? WithCrLf(bytes) : bytes;
        EXPECT_EQ(wrote, c.error == kOk);
        if (c.error == kOk) {
          EXPECT_EQ(ReadFile(name), expected);
        } else {
          EXPECT_EQ(error, c.error) << std::strerror(error);
          EXPECT_EQ(expected.compare(0, ReadFile(name).size(), ReadFile(name)), 0);
        }
        EXPECT_TRUE(host::Remove(name, error));
      }
    }
  }
}

// --- Standard streams without a handle -----------------------------------
//
// The C runtime answers -1 for a standard stream the process was given no
// handle for, -2 where it marks one without a console, and the null handle
// where a parent handed one on as such (wine's runtime gives -2 for that,
// so the answer comes from a stand-in). Each becomes NUL: writes go nowhere
// and succeed, reads find the end. A stream with a handle is left alone.

int answered_stream = -1;      // the descriptor the stand-in answers for
intptr_t stream_answer = 0;    // what it answers
decltype(&::_get_osfhandle) real_osfhandle;
intptr_t __cdecl StandInOsfHandle(int fd) {
  return fd == answered_stream ? stream_answer : real_osfhandle(fd);
}

TEST(HostStreamsWin32, AStandardStreamWithoutAHandleBecomesNul) {
  const struct {
    const char* label;
    std::optional<intptr_t> answer;  // nullopt: the stream's own handle
  } answers[] = {{"no handle", -1}, {"no console", -2}, {"null handle", 0}, {"a file", {}}};
  ScopedTempDir dir;
  for (int fd = 0; fd <= 2; ++fd) {
    for (const auto& a : answers) {
      // The stream is a file of the test's while the host looks at it; the
      // test's own stream is put back before anything is checked.
      const std::string file = dir / ("stream" + std::to_string(fd));
      WriteFile(file, "");
      const int own = ::_dup(fd);
      const int placed = ::_open(file.c_str(), _O_RDWR | _O_BINARY);
      ASSERT_GE(own, 0);
      ASSERT_GE(placed, 0);
      ::_dup2(placed, fd);
      ::_close(placed);
      {
        answered_stream = a.answer ? fd : -1;
        stream_answer = a.answer.value_or(0);
        ImportHook hook("msvcrt.dll", "_get_osfhandle", &StandInOsfHandle, &real_osfhandle);
        host::PrepareStandardStreams();
      }
      const DWORD kind = ::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
      char byte = 'x';
      const int moved = fd == 0 ? ::_read(fd, &byte, 1) : ::_write(fd, "lost\n", 5);
      ::_dup2(own, fd);
      ::_close(own);
      ::_setmode(fd, _O_TEXT);
      SCOPED_TRACE("descriptor " + std::to_string(fd) + ", " + a.label);
      if (a.answer) {
        EXPECT_EQ(kind, static_cast<DWORD>(FILE_TYPE_CHAR)) << "not the NUL device";
        EXPECT_EQ(moved, fd == 0 ? 0 : 5);
        EXPECT_EQ(ReadFile(file), "");
      } else {
        EXPECT_EQ(kind, static_cast<DWORD>(FILE_TYPE_DISK));
        // Standard output is made a text stream.
        EXPECT_EQ(ReadFile(file), fd == 0 ? "" : fd == 1 ? "lost\r\n" : "lost\n");
      }
    }
  }
}

// --- The console's code page ------------------------------------------------
//
// Wine gives a test process no console, so the two answers KindOfStandardOutput
// rests on come from stand-ins: whether standard output is a console, and
// its output code page.

bool console_present = false;
UINT console_page = 0;

BOOL WINAPI StandInConsoleMode(HANDLE, LPDWORD mode) {
  *mode = console_present ? ENABLE_PROCESSED_OUTPUT : 0;
  if (!console_present) ::SetLastError(ERROR_INVALID_HANDLE);
  return console_present;
}
UINT WINAPI StandInOutputPage() { return console_page; }

TEST(HostConsoleWin32, StdoutKindFollowsTheConsoleOutputCodePage) {
  const struct {
    bool console;
    UINT page;
    host::StdoutKind kind;
  } cases[] = {
      {false, 65001, host::StdoutKind::kRedirected}, {false, 437, host::StdoutKind::kRedirected},
      {true, 65001, host::StdoutKind::kUtf8Terminal}, {true, 437, host::StdoutKind::kCp437Terminal},
      {true, 850, host::StdoutKind::kCp437Terminal},  {true, 1252, host::StdoutKind::kCp437Terminal},
      {true, 65000, host::StdoutKind::kCp437Terminal}, {true, 0, host::StdoutKind::kCp437Terminal},
  };
  ImportHook mode("kernel32.dll", "GetConsoleMode", &StandInConsoleMode);
  ImportHook page("kernel32.dll", "GetConsoleOutputCP", &StandInOutputPage);
  for (const auto& c : cases) {
    console_present = c.console;
    console_page = c.page;
    EXPECT_EQ(host::KindOfStandardOutput(), c.kind) << "console " << c.console << ", page " << c.page;
  }
}

// --- The console window ----------------------------------------------------
//
// A console of 80 by 25 cells as a stand-in (wine gives a test none): what
// is written on it, in which attributes, and what a clear does. The host
// opens CONOUT$ once per process, so these stand-ins are in place before
// its first use (ctest runs each test in a process of its own).

struct StandInConsole {
  static constexpr WORD kOwnAttributes = 0x801E;  // yellow on blue, underlined, as the user set it
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x5A5A0));
  WORD attributes = kOwnAttributes;
  DWORD largest_write = 0x7FFFFFFF;  // bytes one WriteConsoleA takes at most
  std::string text;                  // everything written
  std::vector<WORD> text_attributes; // the attributes each byte was written in
  DWORD filled_characters = 0, filled_attributes = 0;
  WORD fill_attribute = 0;
  char fill_character = 0;
  COORD cursor = {5, 7};
};
StandInConsole* console = nullptr;

HANDLE WINAPI ConsoleCreate(LPCWSTR path, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD d,
                            DWORD f, HANDLE t) {
  if (console != nullptr && std::wcscmp(path, L"CONOUT$") == 0) return console->handle;
  return real_create(path, a, s, sa, d, f, t);
}
BOOL WINAPI ConsoleMode(HANDLE handle, LPDWORD mode) {
  *mode = ENABLE_PROCESSED_OUTPUT;
  return console != nullptr && handle == console->handle;
}
BOOL WINAPI ConsoleInfo(HANDLE handle, PCONSOLE_SCREEN_BUFFER_INFO info) {
  if (console == nullptr || handle != console->handle) return FALSE;
  *info = {};
  info->dwSize = {80, 25};
  info->dwCursorPosition = console->cursor;
  info->wAttributes = console->attributes;
  return TRUE;
}
BOOL WINAPI ConsoleAttribute(HANDLE handle, WORD attributes) {
  if (console == nullptr || handle != console->handle) return FALSE;
  console->attributes = attributes;
  return TRUE;
}
BOOL WINAPI ConsoleWriteA(HANDLE handle, const VOID* text, DWORD length, LPDWORD written, LPVOID) {
  if (console == nullptr || handle != console->handle) return FALSE;
  const DWORD taken = length < console->largest_write ? length : console->largest_write;
  console->text.append(static_cast<const char*>(text), taken);
  console->text_attributes.insert(console->text_attributes.end(), taken, console->attributes);
  *written = taken;
  return TRUE;
}
BOOL WINAPI ConsoleFillCharacter(HANDLE handle, CHAR character, DWORD count, COORD at, LPDWORD done) {
  if (console == nullptr || handle != console->handle || at.X != 0 || at.Y != 0) return FALSE;
  console->filled_characters = count;
  console->fill_character = character;
  *done = count;
  return TRUE;
}
BOOL WINAPI ConsoleFillAttribute(HANDLE handle, WORD attribute, DWORD count, COORD at, LPDWORD done) {
  if (console == nullptr || handle != console->handle || at.X != 0 || at.Y != 0) return FALSE;
  console->filled_attributes = count;
  console->fill_attribute = attribute;
  *done = count;
  return TRUE;
}
BOOL WINAPI ConsoleCursor(HANDLE handle, COORD at) {
  if (console == nullptr || handle != console->handle) return FALSE;
  console->cursor = at;
  return TRUE;
}

struct ConsoleStandIns {
  ImportHook create{"kernel32.dll", "CreateFileW", &ConsoleCreate, &real_create};
  ImportHook mode{"kernel32.dll", "GetConsoleMode", &ConsoleMode};
  ImportHook info{"kernel32.dll", "GetConsoleScreenBufferInfo", &ConsoleInfo};
  ImportHook attribute{"kernel32.dll", "SetConsoleTextAttribute", &ConsoleAttribute};
  ImportHook write{"kernel32.dll", "WriteConsoleA", &ConsoleWriteA};
  ImportHook fill_character{"kernel32.dll", "FillConsoleOutputCharacterA", &ConsoleFillCharacter};
  ImportHook fill_attribute{"kernel32.dll", "FillConsoleOutputAttribute", &ConsoleFillAttribute};
  ImportHook cursor{"kernel32.dll", "SetConsoleCursorPosition", &ConsoleCursor};
};

// Every colour pair in the text palette is written in the attribute it
// stands for (blue 1, green 2, red 4, bright 8; the background shifted by
// four), each byte of a long text arrives, also when the console takes only
// part of a write, and the console's own attributes come back afterwards.
// NO_COLOR leaves them alone. A clear fills every cell in the console's own
// attributes and homes the cursor.
TEST(HostConsoleWin32, TheConsoleWindowGetsEveryByteInTheColoursAsked) {
  StandInConsole screen;
  console = &screen;
  ConsoleStandIns stand_ins;
  ::_putenv_s("NO_COLOR", "");
  std::string long_text;
  for (int i = 0; i < 40000; ++i) long_text += static_cast<char>(' ' + i % 95);
  // A foreground alone keeps the console's own background; no colour at
  // all keeps its attributes whole.
  ASSERT_TRUE(host::ConsoleWrite("own"));
  host::ConsoleSetForeground(10);
  ASSERT_TRUE(host::ConsoleWrite("green"));
  ASSERT_EQ(screen.text, "owngreen");
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(screen.text_attributes[i], 0x801E);
  for (std::size_t i = 3; i < 8; ++i) EXPECT_EQ(screen.text_attributes[i], 0x801A);
  EXPECT_EQ(screen.attributes, StandInConsole::kOwnAttributes);
  std::size_t at = screen.text.size();
  for (const DWORD largest : {0x7FFFFFFFul, 1000ul, 1ul}) {
    screen.largest_write = largest;
    for (int background = 0; background < 16; ++background) {
      for (int foreground = 0; foreground < 16; ++foreground) {
        host::ConsoleSetBackground(background);
        host::ConsoleSetForeground(foreground + 16 * (foreground % 3));  // only the low four bits count
        const std::string text = (background == 3 && foreground == 5 && largest == 1000ul)
                                     ? long_text
                                     : "x" + std::to_string(background) + "/" + std::to_string(foreground);
        if (largest == 1ul && text.size() > 10) continue;
        ASSERT_TRUE(host::ConsoleWrite(text.c_str()));
        ASSERT_EQ(screen.text.substr(at), text);
        const WORD want = static_cast<WORD>((StandInConsole::kOwnAttributes & 0xFF00) |
                                            (background << 4) | foreground);
        for (std::size_t i = at; i < screen.text.size(); ++i)
          ASSERT_EQ(screen.text_attributes[i], want) << "background " << background << ", foreground " << foreground;
        EXPECT_EQ(screen.attributes, StandInConsole::kOwnAttributes);
        at = screen.text.size();
      }
    }
  }
  ::_putenv_s("NO_COLOR", "1");
  host::ConsoleSetBackground(host::kColourRed);
  host::ConsoleSetForeground(host::kColourBrightWhite);
  ASSERT_TRUE(host::ConsoleWrite("plain"));
  EXPECT_EQ(screen.text.substr(at), "plain");
  for (std::size_t i = at; i < screen.text.size(); ++i)
    EXPECT_EQ(screen.text_attributes[i], StandInConsole::kOwnAttributes);
  ::_putenv_s("NO_COLOR", "");

  host::ConsoleClearScreen();
  EXPECT_EQ(screen.filled_characters, 80u * 25u);
  EXPECT_EQ(screen.fill_character, ' ');
  EXPECT_EQ(screen.filled_attributes, 80u * 25u);
  EXPECT_EQ(screen.fill_attribute, StandInConsole::kOwnAttributes);
  EXPECT_EQ(screen.cursor.X, 0);
  EXPECT_EQ(screen.cursor.Y, 0);
  console = nullptr;
}

}  // namespace
