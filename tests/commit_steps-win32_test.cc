// The Windows host's commit steps under the commit itself (ListCommit), with
// the system calls watched or answered by stand-ins (win32_import_hook.h):
// every file the run writes is forced to the disk before any move gives it
// a name; a file swapped in at a name while it is linked or copied is
// caught; names that another program opens at any step of the commit; the
// access list someone set on an old list, which wine does not keep, is
// read and carried as Windows would be asked to; and a Ctrl-C that comes
// while names move.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/commit_steps.h"
#include "host/file_io.h"
#include "host/file_names.h"
#include "host/interrupts.h"
#include "list_commit.h"
#include "test_util.h"
#include "win32_files.h"
#include "win32_import_hook.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) narrow += static_cast<char>(c);
  return narrow;
}

decltype(&::CreateFileW) real_create;
BOOL(WINAPI* real_write)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);  // ::WriteFile
decltype(&::FlushFileBuffers) real_flush;
decltype(&::MoveFileExW) real_move;
decltype(&::CreateHardLinkW) real_link;
decltype(&::DeleteFileW) real_delete;
decltype(&::SetFileInformationByHandle) real_set_information;

std::optional<host::FileId> IdOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info))
    return std::nullopt;
  return host::FileId{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// What a name holds itself, opened past the stand-ins.
std::optional<host::FileId> IdOfName(const wchar_t* path) {
  HANDLE handle = real_create(path, 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<host::FileId> id = IdOf(handle);
  ::CloseHandle(handle);
  return id;
}

// --- The watch ---------------------------------------------------------------
//
// Every call by which the commit makes, links, copies, moves or removes a
// file is a step: `before` runs ahead of it. Every file written is forced to
// the disk (FlushFileBuffers) before a move or rename takes it anywhere.

struct Watch {
  std::function<void(const char* call, const std::wstring& path)> before;
  bool links_fail = false;  // as on FAT or across volumes: every second name a copy
  int steps = 0;
  std::vector<host::FileId> written, unforced;
  int moves_of_written = 0;
  std::vector<std::string> moved_unforced;
};
Watch* watch = nullptr;

bool Has(const std::vector<host::FileId>& ids, const host::FileId& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void Step(const char* call, const wchar_t* path) {
  ++watch->steps;
  if (watch->before) watch->before(call, path);
}

// A move of the file `id` (as it stood at `path`): it must not hold bytes
// written since its last flush.
void Moving(const std::optional<host::FileId>& id, const wchar_t* path) {
  if (!id || !Has(watch->written, *id)) return;
  ++watch->moves_of_written;
  if (Has(watch->unforced, *id)) watch->moved_unforced.push_back(Narrow(path));
}

HANDLE WINAPI WatchedCreate(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                            DWORD disposition, DWORD flags, HANDLE model) {
  // A new file, or a file opened to be copied (read, no link followed).
  if (disposition == CREATE_NEW ||
      ((access & GENERIC_READ) != 0 && (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0))
    Step(disposition == CREATE_NEW ? "create" : "copy from", path);
  return real_create(path, access, share, sa, disposition, flags, model);
}
BOOL WINAPI WatchedWrite(HANDLE file, LPCVOID data, DWORD size, LPDWORD put, LPOVERLAPPED overlapped) {
  const BOOL ok = real_write(file, data, size, put, overlapped);
  const std::optional<host::FileId> id = IdOf(file);
  if (ok && id) {
    if (!Has(watch->written, *id)) watch->written.push_back(*id);
    if (!Has(watch->unforced, *id)) watch->unforced.push_back(*id);
  }
  return ok;
}
BOOL WINAPI WatchedFlush(HANDLE file) {
  const BOOL ok = real_flush(file);
  const std::optional<host::FileId> id = IdOf(file);
  if (ok && id) {
    watch->unforced.erase(std::remove(watch->unforced.begin(), watch->unforced.end(), *id),
                          watch->unforced.end());
  }
  return ok;
}
BOOL WINAPI WatchedMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
  Step("move", from);
  Moving(IdOfName(from), from);
  return real_move(from, to, flags);
}
BOOL WINAPI WatchedSetInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS what, LPVOID data, DWORD size) {
  if (what == FileRenameInfo || static_cast<int>(what) == 22) {  // FileRenameInfoEx
    Step("rename", L"");
    Moving(IdOf(file), L"(a handle)");
  }
  return real_set_information(file, what, data, size);
}
BOOL WINAPI WatchedLink(LPCWSTR link, LPCWSTR existing, LPSECURITY_ATTRIBUTES sa) {
  Step("link", existing);
  if (watch->links_fail) {
    ::SetLastError(ERROR_NOT_SAME_DEVICE);
    return FALSE;
  }
  return real_link(link, existing, sa);
}
BOOL WINAPI WatchedDelete(LPCWSTR path) {
  Step("delete", path);
  return real_delete(path);
}

struct Watching {
  explicit Watching(Watch& w) { watch = &w; }
  ~Watching() { watch = nullptr; }
  ImportHook create{"kernel32.dll", "CreateFileW", &WatchedCreate, &real_create};
  ImportHook write{"kernel32.dll", "WriteFile", &WatchedWrite, &real_write};
  ImportHook flush{"kernel32.dll", "FlushFileBuffers", &WatchedFlush, &real_flush};
  ImportHook move{"kernel32.dll", "MoveFileExW", &WatchedMove, &real_move};
  ImportHook set_information{"kernel32.dll", "SetFileInformationByHandle", &WatchedSetInformation,
                             &real_set_information};
  ImportHook link{"kernel32.dll", "CreateHardLinkW", &WatchedLink, &real_link};
  ImportHook remove{"kernel32.dll", "DeleteFileW", &WatchedDelete, &real_delete};
};

// --- A commit and its files ----------------------------------------------------

// Names that held what a commit writes: XOR's two lists and the backup, all
// in one directory, each with an old file.
struct Names {
  explicit Names(const ScopedTempDir& dir)
      : list(dir / "REQUEST.LST"), second(dir / "REQ_CD.LST"), backup(dir / "request.bak") {
    for (const std::string* name : {&list, &second, &backup}) WriteFile(*name, Old(*name));
  }
  static std::string Old(const std::string& name) { return "old " + name + "\n"; }
  static std::string New(const std::string& name) { return "new " + name + "\n"; }
  std::string list, second, backup;
};

struct CommitEnd {
  bool committed = false;
  ListCommit::Failed failed = ListCommit::Failed::kNothing;
  int failed_list = -1;
  int error = 0;
  std::vector<ListCommit::Unrestored> unrestored;
};

// One commit as a run makes it: the backup, each list written with its new
// bytes and closed, the commit, and at its end the settling.
CommitEnd Commit(const std::vector<std::string>& lists, const std::string& backup, bool jfreq = false) {
  ListCommit commit;
  if (!backup.empty()) commit.SetBackup(host::FactsOf(backup), jfreq);
  for (const std::string& list : lists) {
    int handle = -1, error = 0;
    if (commit.Add(host::FactsOf(list), handle, error) != ListCommit::Start::kStarted)
      throw std::runtime_error("cannot begin " + list + ": " + std::strerror(error));
    const std::string bytes = Names::New(list);
    if (!host::WriteAll(handle, bytes.data(), bytes.size(), error))
      throw std::runtime_error("cannot write " + list);
  }
  CommitEnd end;
  for (std::size_t i = 0; i < lists.size(); ++i)
    if (!commit.Close(static_cast<int>(i), end.error)) throw std::runtime_error("cannot close");
  end.committed = commit.Commit() && commit.Settle();
  end.failed = commit.failed();
  end.failed_list = commit.failed_list();
  end.error = commit.error();
  for (int i = 0; i < commit.unrestored_count(); ++i) end.unrestored.push_back(commit.unrestored(i));
  host::ResumeInterrupts();
  return end;
}

// --- Forced before moved --------------------------------------------------------

// Every file the run writes, new lists and backup copies, is forced to the
// disk before a move gives it a name, whatever the target, with links or
// copies, and where another program holds every old name open.
TEST(CommitStepsWin32, EveryWrittenFileIsForcedBeforeItMoves) {
  const struct {
    const char* label;
    bool second_list, backup, jfreq, old_files, links_fail, held;
    int moved;  // files written and moved at least
  } cases[] = {
      {"plain list and backup", false, true, false, true, false, false, 1},
      {"no old files", false, true, false, false, false, false, 1},
      {"XOR, two lists", true, true, false, true, false, false, 2},
      {"no backup", true, false, false, true, false, false, 2},
      {"JFreq with no control file", false, true, true, false, false, false, 1},
      {"no links: the backup a copy", true, true, false, true, true, false, 3},
      {"every old name held open", true, true, false, true, false, true, 2},
      {"held, and no links", true, true, false, true, true, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedTempDir dir;
    const Names names(dir);
    if (!c.old_files) {
      ::DeleteFileA(names.list.c_str());
      if (!c.jfreq) ::DeleteFileA(names.backup.c_str());
    }
    std::vector<HANDLE> holders;
    for (const std::string* name : {&names.list, &names.second, &names.backup})
      if (c.held) holders.push_back(::CreateFileW(Wide(*name).c_str(), GENERIC_READ, kShareAll,
                                                  nullptr, OPEN_EXISTING, 0, nullptr));
    Watch w;
    w.links_fail = c.links_fail;
    CommitEnd end;
    {
      Watching watching(w);
      std::vector<std::string> lists = {names.list};
      if (c.second_list) lists.push_back(names.second);
      end = Commit(lists, c.backup ? names.backup : "", c.jfreq);
    }
    for (HANDLE holder : holders) ::CloseHandle(holder);
    EXPECT_TRUE(end.committed) << std::strerror(end.error);
    EXPECT_EQ(w.moved_unforced, std::vector<std::string>{}) << "moved before their bytes were forced";
    EXPECT_GE(w.moves_of_written, c.moved);
    EXPECT_EQ(w.unforced, std::vector<host::FileId>{});
    EXPECT_EQ(FileBytes(names.list), Names::New(names.list));
    // JFreq's backup goes where there is no control file to keep.
    if (c.backup) {
      EXPECT_EQ(FileBytes(names.backup), c.old_files && !c.jfreq
                                         ? std::optional<std::string>(Names::Old(names.list))
                                         : std::nullopt);
    }
  }
}

// --- A file swapped in while it is linked or copied ---------------------------------

// Another file put at a list's or the backup's name as the commit links or
// copies it (at each such call in turn, with links and with copies only):
// the commit fails naming that output with "it changed during the run", the
// planted file keeps its name and gains none of the run's, and every other
// name holds what it held.
TEST(CommitStepsWin32, AFileSwappedInAtALinkOrCopyIsCaught) {
  for (const bool links_fail : {false, true}) {
    for (const int target : {0, 1, 2}) {  // the list, the second list, the backup
      for (int nth = 1;; ++nth) {
        SCOPED_TRACE(std::string(links_fail ? "copies" : "links") + ", output " +
                     std::to_string(target) + ", call " + std::to_string(nth));
        ScopedTempDir dir;
        const Names names(dir);
        const std::string& swapped =
            target == 0 ? names.list : target == 1 ? names.second : names.backup;
        int seen = 0;
        bool done = false;
        Watch w;
        w.links_fail = links_fail;
        w.before = [&](const char* call, const std::wstring& path) {
          const bool reads = std::strcmp(call, "link") == 0 ||
                             (links_fail && std::strcmp(call, "copy from") == 0);
          if (!reads || Narrow(path) != swapped || ++seen != nth) return;
          ASSERT_TRUE(real_move(path.c_str(), (path + L".away").c_str(), 0));
          HANDLE planted = real_create(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
          DWORD put = 0;
          ::WriteFile(planted, "planted\n", 8, &put, nullptr);
          ::CloseHandle(planted);
          done = true;
        };
        CommitEnd end;
        {
          Watching watching(w);
          end = Commit({names.list, names.second}, names.backup);
        }
        if (!done) {
          // Past the last call that reads this output: each one was tried.
          EXPECT_GT(nth, 1);
          EXPECT_TRUE(end.committed);
          break;
        }
        EXPECT_FALSE(end.committed);
        EXPECT_EQ(end.error, host::kNameChanged) << std::strerror(end.error);
        EXPECT_EQ(end.failed, target == 2 ? ListCommit::Failed::kBackup : ListCommit::Failed::kList);
        if (target < 2) {
          EXPECT_EQ(end.failed_list, target);
        }
        EXPECT_EQ(end.unrestored.size(), 0u);
        EXPECT_EQ(FileBytes(swapped), "planted\n");
        EXPECT_EQ(FileBytes(swapped + ".away"), Names::Old(swapped));
        for (const std::string* name : {&names.list, &names.second, &names.backup})
          if (*name != swapped) {
            EXPECT_EQ(FileBytes(*name), Names::Old(*name)) << *name;
          }
        BY_HANDLE_FILE_INFORMATION info;
        HANDLE planted = ::CreateFileW(Wide(swapped).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_TRUE(::GetFileInformationByHandle(planted, &info));
        ::CloseHandle(planted);
        EXPECT_EQ(info.nNumberOfLinks, 1u) << "the planted file gained a name";
        std::vector<std::string> expected = {"REQUEST.LST", "REQ_CD.LST", "request.bak"};
        expected.push_back(swapped.substr(dir.path().size() + 1) + ".away");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Listing(dir.path()), expected);
      }
    }
  }
}

// --- Names another program opens during the commit --------------------------

// Before each step of the commit in turn, another program (the test) opens
// the file at every output name, and keeps it open past the run's end. One
// that lets it be deleted does not stand in the way: the commit completes,
// the holder reads one whole file, old or new, and once it closes no name of
// the run's is left. One that does not let it be deleted may make the
// commit fail: then every name holds what it held, but an old file the undo
// could not put back, which stands whole under the name the run gives; and
// a second name the run gave a file that stands under its own name stays
// where Windows would not remove it while it is held (a later run removes
// it when it is a temporary one).
TEST(CommitStepsWin32, NamesOpenedAtAnyStepOfTheCommit) {
  for (const DWORD sharing : {kShareAll, static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE)}) {
    for (int at = 1;; ++at) {
      SCOPED_TRACE(std::string(sharing == kShareAll ? "deletion shared" : "deletion not shared") +
                   ", step " + std::to_string(at));
      ScopedTempDir dir;
      const Names names(dir);
      const std::string* outputs[] = {&names.list, &names.second, &names.backup};
      std::vector<std::pair<const std::string*, HANDLE>> holders;
      Watch w;
      w.before = [&](const char*, const std::wstring&) {
        if (w.steps != at) return;
        for (const std::string* name : outputs) {
          HANDLE holder = real_create(Wide(*name).c_str(), GENERIC_READ, sharing, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
          if (holder != INVALID_HANDLE_VALUE) holders.emplace_back(name, holder);
        }
      };
      CommitEnd end;
      {
        Watching watching(w);
        end = Commit({names.list, names.second}, names.backup);
      }
      // The run's end, with the files still held.
      host::RemoveTemporaryFiles();
      for (const auto& [name, holder] : holders) {
        char bytes[512];
        DWORD got = 0;
        ::ReadFile(holder, bytes, sizeof bytes, &got, nullptr);
        const std::string read(bytes, got);
        // The backup's new content is the old list.
        EXPECT_TRUE(read == Names::Old(*name) || read == Names::New(*name) ||
                    (*name == names.backup && read == Names::Old(names.list)))
            << *name << " read as " << read;
        ::CloseHandle(holder);
      }
      const bool past_the_end = w.steps < at;
      std::vector<std::string> expected = {"REQUEST.LST", "REQ_CD.LST", "request.bak"};
      if (sharing == kShareAll || end.committed) {
        EXPECT_TRUE(end.committed) << std::strerror(end.error);
        EXPECT_EQ(FileBytes(names.list), Names::New(names.list));
        EXPECT_EQ(FileBytes(names.second), Names::New(names.second));
        EXPECT_EQ(FileBytes(names.backup), Names::Old(names.list));
      } else {
        EXPECT_EQ(end.error, EACCES) << std::strerror(end.error);
        for (const ListCommit::Unrestored& kept : end.unrestored) {
          const std::string& name = kept.list < 0 ? names.backup : *outputs[kept.list];
          EXPECT_EQ(FileBytes(kept.kept), Names::Old(name)) << kept.kept;
          expected.push_back(kept.kept.substr(dir.path().size() + 1));
        }
        for (const std::string* name : outputs) {
          bool kept_aside = false;
          for (const ListCommit::Unrestored& kept : end.unrestored)
            kept_aside = kept_aside || (kept.list < 0 ? &names.backup : outputs[kept.list]) == name;
          if (!kept_aside) {
            EXPECT_EQ(FileBytes(*name), Names::Old(*name)) << *name;
          }
        }
      }
      for (const std::string& leaf : Listing(dir.path())) {
        if (std::find(expected.begin(), expected.end(), leaf) != expected.end()) continue;
        const std::optional<host::FileId> id = IdOfName(Wide(dir / leaf).c_str());
        bool second_name = false;
        for (const std::string* name : outputs)
          second_name = second_name || (id && IdOfName(Wide(*name).c_str()) == id);
        EXPECT_TRUE(sharing != kShareAll && second_name)
            << leaf << " is left, and is no second name of a list or the backup held open";
      }
      host::RemoveTemporaryFiles();
      if (past_the_end) break;
    }
  }
}

// --- The access list of an old list ------------------------------------------------
//
// Wine keeps no access list beyond the Unix mode, so the lists come from
// stand-ins: what GetSecurityInfo gives for the old file and for the new one
// (the directory's inherited entries), and what SetSecurityInfo is asked.

struct Acls {
  std::optional<host::FileId> old_id;
  const wchar_t* old_dacl = nullptr;  // SDDL, or "null" for a NULL DACL
  const wchar_t* new_dacl = nullptr;
  DWORD old_read = ERROR_SUCCESS, new_read = ERROR_SUCCESS, set = ERROR_SUCCESS;
  int sets = 0;
  SECURITY_INFORMATION set_what = 0;
  std::wstring set_dacl;  // SDDL of the DACL asked for; "null" for a NULL DACL
};
Acls* acls = nullptr;

DWORD WINAPI StandInGetSecurity(HANDLE file, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*,
                                PACL* dacl, PACL*, PSECURITY_DESCRIPTOR* descriptor) {
  const bool old = acls->old_id && IdOf(file) == acls->old_id;
  if ((old ? acls->old_read : acls->new_read) != ERROR_SUCCESS)
    return old ? acls->old_read : acls->new_read;
  const wchar_t* text = old ? acls->old_dacl : acls->new_dacl;
  if (std::wcscmp(text, L"null") == 0) {
    // A NULL DACL: wine's SDDL reading gives an empty one for it.
    *descriptor = ::LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
    ::InitializeSecurityDescriptor(*descriptor, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(*descriptor, TRUE, nullptr, FALSE);
    *dacl = nullptr;
    return ERROR_SUCCESS;
  }
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, descriptor,
                                                              nullptr))
    return ::GetLastError();
  BOOL present = FALSE, defaulted = FALSE;
  ::GetSecurityDescriptorDacl(*descriptor, &present, dacl, &defaulted);
  if (!present) *dacl = nullptr;
  return ERROR_SUCCESS;
}

DWORD WINAPI StandInSetSecurity(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION what, PSID, PSID,
                                PACL dacl, PACL) {
  ++acls->sets;
  acls->set_what = what;
  acls->set_dacl = L"null";
  if (dacl != nullptr) {
    SECURITY_DESCRIPTOR descriptor;
    ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE);
    LPWSTR text = nullptr;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(&descriptor, SDDL_REVISION_1,
                                                               DACL_SECURITY_INFORMATION, &text, nullptr)) {
      acls->set_dacl = text;
      ::LocalFree(text);
    }
  }
  return acls->set;
}

// The old list's DACL reaches the new list, and the backup's copy where no
// link can be made, as far as someone set it on the old list itself: its
// own entries under the directory's inherited ones, or the whole list where
// inheritance was turned off. A list that was only inherited, or that the
// new file has already, is left to what the directory gives. What cannot be
// read or set fails the step with the reason, and no file is left.
TEST(CommitStepsWin32, AnAccessListSetOnTheOldListIsCarried) {
  constexpr wchar_t kInherited[] = L"D:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)";
  constexpr SECURITY_INFORMATION kUnprotected = DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION;
  constexpr SECURITY_INFORMATION kProtected = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
  const struct {
    const char* label;
    const wchar_t* old_dacl;
    DWORD old_read, new_read, set;
    int error;  // 0: the step succeeds
    SECURITY_INFORMATION what;  // 0: nothing is set
    const wchar_t* dacl;        // what is set
  } cases[] = {
      {"inherited only", kInherited, 0, 0, 0, 0, 0, nullptr},
      {"an entry of its own", L"D:AI(A;;FR;;;S-1-5-21-1-2-3-1001)(A;ID;FA;;;SY)(A;ID;FA;;;BA)", 0, 0, 0, 0,
       kUnprotected, L"D:(A;;FR;;;S-1-5-21-1-2-3-1001)"},
      {"inheritance turned off", L"D:P(A;;FA;;;SY)(A;;FR;;;S-1-5-21-1-2-3-1001)", 0, 0, 0, 0, kProtected,
       L"D:(A;;FA;;;SY)(A;;FR;;;S-1-5-21-1-2-3-1001)"},
      {"inheritance turned off, no entries", L"D:P", 0, 0, 0, 0, kProtected, L"D:"},
      {"a NULL DACL", L"null", 0, 0, 0, 0, kUnprotected, L"null"},
      {"the list the new file has", L"D:(A;;FA;;;SY)", 0, 0, 0, 0, 0, nullptr},
      {"the old list's unreadable", L"D:(A;;FA;;;SY)", ERROR_ACCESS_DENIED, 0, 0, EACCES, 0, nullptr},
      {"the new file's unreadable", L"D:(A;;FR;;;WD)", 0, ERROR_NOT_ENOUGH_MEMORY, 0, ENOMEM, 0, nullptr},
      {"the set fails", L"D:(A;;FR;;;WD)", 0, 0, ERROR_NOT_ENOUGH_MEMORY, ENOMEM, kUnprotected,
       L"D:(A;;FR;;;WD)"},
  };
  for (const auto& c : cases) {
    for (const bool copy : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (copy ? ", the backup's copy" : ", the new list"));
      ScopedTempDir dir;
      const Names names(dir);
      Acls a;
      a.old_id = host::FactsOf(names.list).id;
      a.old_dacl = c.old_dacl;
      a.new_dacl = std::wcscmp(c.old_dacl, L"D:(A;;FA;;;SY)") == 0 ? c.old_dacl : kInherited;
      a.old_read = c.old_read;
      a.new_read = c.new_read;
      a.set = c.set;
      acls = &a;
      ImportHook get("advapi32.dll", "GetSecurityInfo", &StandInGetSecurity);
      ImportHook set("advapi32.dll", "SetSecurityInfo", &StandInSetSecurity);
      int error = 0;
      bool ok = false;
      std::string name;
      if (copy) {
        Watch w;
        w.links_fail = true;
        Watching watching(w);
        host::FileId of;
        ok = host::SecondName(names.list, names.backup, name, of, error);
        if (ok) {
          EXPECT_EQ(FileBytes(name), Names::Old(names.list));
          EXPECT_TRUE(host::Remove(name, error));
        }
      } else {
        int handle = -1;
        ASSERT_TRUE(host::CreateTemporary(names.list, handle, name, error));
        const host::NameFacts old = host::FactsOf(names.list);
        ok = host::MatchOwnership(handle, &old, error);
        EXPECT_TRUE(host::CloseOutput(handle, error));
        EXPECT_TRUE(host::Remove(name, error));
      }
      acls = nullptr;
      EXPECT_EQ(ok, c.error == 0);
      if (c.error != 0) {
        EXPECT_EQ(error, c.error) << std::strerror(error);
      }
      EXPECT_EQ(a.sets, c.what == 0 ? 0 : 1);
      if (c.what != 0) {
        EXPECT_EQ(a.set_what, c.what);
        EXPECT_EQ(Narrow(a.set_dacl), Narrow(c.dacl));
      }
      EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"REQUEST.LST", "REQ_CD.LST", "request.bak"}));
    }
  }
}

// The step's failure through the commit: the list is not begun, with the
// reason, and no file is left.
TEST(CommitStepsWin32, AnAccessListThatCannotBeCarriedLeavesNoFile) {
  ScopedTempDir dir;
  const Names names(dir);
  Acls a;
  a.old_id = host::FactsOf(names.list).id;
  a.old_dacl = L"D:P(A;;FA;;;SY)";
  a.new_dacl = L"D:AI(A;ID;FA;;;SY)";
  a.set = ERROR_ACCESS_DENIED;
  acls = &a;
  ImportHook get("advapi32.dll", "GetSecurityInfo", &StandInGetSecurity);
  ImportHook set("advapi32.dll", "SetSecurityInfo", &StandInSetSecurity);
  ListCommit commit;
  int handle = -1, error = 0;
  EXPECT_EQ(commit.Add(host::FactsOf(names.list), handle, error), ListCommit::Start::kFailed);
  acls = nullptr;
  EXPECT_EQ(error, EACCES) << std::strerror(error);
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"REQUEST.LST", "REQ_CD.LST", "request.bak"}));
  EXPECT_EQ(FileBytes(names.list), Names::Old(names.list));
}

// --- A Ctrl-C during the commit ---------------------------------------------
//
// A Ctrl-C on a console of the process's own (wine delivers one to a process
// that allocates a console), raised at the commit's first move: the handler
// holds it back, the commit goes on, the settling puts every old file back,
// and the process ends with the status Windows gives a process that Ctrl-C
// ends, with no temporary file left.

constexpr int kCtrlCStatus = static_cast<int>(0xC000013Au);  // STATUS_CONTROL_C_EXIT

void RaiseCtrlCOnce() {
  static bool raised = false;
  if (raised) return;
  raised = true;
  ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  // The handler runs on a thread of its own: the move waits until it noted it.
  for (int i = 0; i < 500 && !host::InterruptPending(); ++i) ::Sleep(10);
}
BOOL WINAPI MoveAfterCtrlC(LPCWSTR from, LPCWSTR to, DWORD flags) {
  RaiseCtrlCOnce();
  return real_move(from, to, flags);
}
BOOL WINAPI SetInformationAfterCtrlC(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                     DWORD size) {
  if (kind == FileRenameInfo) RaiseCtrlCOnce();
  return real_set_information(file, kind, info, size);
}

// The process that gets the Ctrl-C: an XOR commit in `dir`, which never
// returns when the interrupt ends it.
void CommitUnderCtrlC(const std::vector<std::string>& lists, const std::string& backup) {
  ::FreeConsole();
  if (!::AllocConsole()) throw std::runtime_error("no console of its own");
  host::InstallInterruptHandlers();
  for (const std::string& name : lists) WriteFile(name, Names::Old(name));
  WriteFile(backup, Names::Old(backup));
  ImportHook move{"kernel32.dll", "MoveFileExW", &MoveAfterCtrlC, &real_move};
  ImportHook set_information{"kernel32.dll", "SetFileInformationByHandle",
                             &SetInformationAfterCtrlC, &real_set_information};
  Commit(lists, backup);
}

TEST(CommitStepsWin32, ACtrlCDuringTheCommitEndsTheProcessWithEveryOldFileBack) {
  // The process that dies runs this test again from its start: it takes the
  // directory the first one made from the environment.
  std::optional<ScopedTempDir> made;
  std::string dir;
  const char* given = std::getenv("ZARLO_TEST_CTRL_C_DIR");
  if (given != nullptr && *given != '\0') {
    dir = given;
  } else {
    dir = made.emplace().path();
    ::_putenv_s("ZARLO_TEST_CTRL_C_DIR", dir.c_str());
  }
  const std::string list = dir + "/REQUEST.LST", second = dir + "/REQ_CD.LST",
                    backup = dir + "/request.bak";
  EXPECT_EXIT(CommitUnderCtrlC({list, second}, backup), ::testing::ExitedWithCode(kCtrlCStatus),
              "");
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"REQUEST.LST", "REQ_CD.LST", "request.bak"}));
  for (const std::string* name : {&list, &second, &backup})
    EXPECT_EQ(FileBytes(*name), Names::Old(*name)) << *name;
}

}  // namespace
