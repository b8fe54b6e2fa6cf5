// End-to-end on Windows: lists and backups that another program holds open
// (replaced all the same where it lets them be deleted, refused where not),
// read-only ones, and a list or standard output on a full drive.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli_suite.h"

namespace {

// Free bytes of the volume of `root` ("T:\").
unsigned long long FreeBytes(const std::string& root) {
  ULARGE_INTEGER free_bytes;
  if (!::GetDiskFreeSpaceExA(root.c_str(), &free_bytes, nullptr, nullptr))
    throw cli::SetupError("no free space known for " + root);
  return free_bytes.QuadPart;
}

// Names Windows will not replace: a file another program holds open without
// letting it be deleted (the test itself, here), and a read-only one. The
// run fails naming it with the system's reason and puts back every list and
// backup it had already put in place.
TEST(CliHeldFiles, AListOrBackupWindowsWillNotReplaceFailsTheRunWithEveryFileAsFound) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    const char* file;     // below the drive root, or "cwd/..." below the working directory
    bool read_only;       // else held open
    const char* refused;  // the DOS path named
  } cases[] = {
      {"XOR, REQ_CD.LST held open", {"/R=XOR"}, "REQ_CD.LST", false, "\\REQ_CD.LST"},
      {"XOR, REQ_CD.LST read-only", {"/R=XOR"}, "REQ_CD.LST", true, "\\REQ_CD.LST"},
      {"REQUEST.LST held open", {}, "REQUEST.LST", false, "\\REQUEST.LST"},
      {"request.bak read-only", {"/R=XOR"}, "cwd/request.bak", true, "request.bak"},
  };
  for (const auto& c : cases) {
    for (const Build* build : {&kSpanish, &kEnglish}) {
      SCOPED_TRACE(std::string(c.label) + ", " + build->label);
      Sandbox box;
      box.WriteAreas(kSampleAreas);
      WriteOldList(box);
      WriteFile(box.Root("REQ_CD.LST"), "old second list\n");
      WriteFile(box.Cwd("request.bak"), "old backup\n");
      const std::string file = std::string(c.file).compare(0, 4, "cwd/") == 0
                                   ? box.Cwd(std::string(c.file).substr(4))
                                   : box.Root(c.file);
      HANDLE held = INVALID_HANDLE_VALUE;
      if (c.read_only) {
        ASSERT_TRUE(::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
      } else {
        held = ::CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
      }
      const std::map<std::string, std::string> found = FilesBelow(box.root());
      const cli::RunResult result = box.Run(*build, c.args);
      if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
      EXPECT_TRUE(EndedWith(result, 1));
      EXPECT_EQ(Canonical(*build, result.out), Lines(kSampleEcho) + CannotCreate(*build, c.refused));
      EXPECT_EQ(result.err, Format(build->create_error, c.refused, "Permission denied"));
      EXPECT_EQ(FilesBelow(box.root()), found);
      if (c.read_only) ::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
}

// Names another program (the test, here) holds open, letting them be read,
// written and deleted, as a mailer reading the list may: each is replaced
// all the same (Windows replaces no open file in one step, so the run
// moves it aside first where the system has no POSIX rename), the holder
// keeps reading what it opened, and once it closes them no name of the
// run's is left. The next run finds nothing in its way and loses no old
// file.
TEST(CliHeldFiles, NamesHeldOpenWithDeleteSharingAreReplacedAllTheSame) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::string> held;  // below the drive root, or "cwd/..." below the working directory
  } cases[] = {
      {"REQUEST.LST", {}, {"REQUEST.LST"}},
      {"request.bak", {}, {"cwd/request.bak"}},
      {"XOR, REQ_CD.LST", {"/R=XOR"}, {"REQ_CD.LST"}},
      {"XOR, every name", {"/R=XOR"}, {"REQUEST.LST", "REQ_CD.LST", "cwd/request.bak"}},
      {"JFreq, both names", {"/R=JFREQ"}, {"JF/JFFC.CTL", "JF/JFFC.BAK"}},
  };
  for (const auto& c : cases) {
    for (const Build* build : {&kSpanish, &kEnglish}) {
      SCOPED_TRACE(std::string(c.label) + ", " + build->label);
      Sandbox box;
      box.WriteAreas(kSampleAreas);
      box.UseJfreq();
      const std::map<std::string, std::string> old = {
          {"REQUEST.LST", "old list\n"},   {"REQ_CD.LST", "old second list\n"},
          {"cwd/request.bak", "old backup\n"}, {"JF/JFFC.CTL", "old control file\n"},
          {"JF/JFFC.BAK", "old control backup\n"}};
      const auto path = [&](const std::string& name) {
        return name.compare(0, 4, "cwd/") == 0 ? box.Cwd(name.substr(4)) : box.Root(name);
      };
      for (const auto& [name, bytes] : old) WriteFile(path(name), bytes);
      std::vector<HANDLE> holders;
      for (const std::string& name : c.held) {
        holders.push_back(::CreateFileA(path(name).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_NE(holders.back(), INVALID_HANDLE_VALUE) << name;
      }
      const cli::RunResult result = box.Run(*build, c.args);
      for (std::size_t i = 0; i < holders.size(); ++i) {
        char bytes[64];
        DWORD got = 0;
        EXPECT_TRUE(::ReadFile(holders[i], bytes, sizeof bytes, &got, nullptr));
        EXPECT_EQ(std::string(bytes, got), old.at(c.held[i])) << "what the holder reads";
        ::CloseHandle(holders[i]);
      }
      EXPECT_TRUE(EndedWith(result, 0)) << result.err;
      EXPECT_EQ(result.err, "");
      const Target target = c.args.empty()                ? Target::kPlain
                            : c.args[0] == "/R=XOR"       ? Target::kXor
                                                          : Target::kJfreq;
      const model::Expected lists = model::Expect(kSampleAreas, {target});
      if (target == Target::kJfreq) {
        EXPECT_EQ(ReadFile(box.Root("JF/JFFC.CTL")), lists.main);
        EXPECT_EQ(ReadFile(box.Root("JF/JFFC.BAK")), "old control file\n");
      } else {
        EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), lists.main);
        EXPECT_EQ(ReadFile(box.Cwd("request.bak")), "old list\n");
        EXPECT_EQ(ReadFile(box.Root("REQ_CD.LST")),
                  target == Target::kXor ? lists.second : "old second list\n");
      }
      EXPECT_EQ(Entries(box.root()), (Names{"JF", "PB", "REQUEST.LST", "REQ_CD.LST"}));
      EXPECT_EQ(Entries(box.cwd()), Names{"request.bak"});
      EXPECT_EQ(Entries(box.Root("JF")), (Names{"JFFC.BAK", "JFFC.CTL"}));
      // The next run: the backup takes the first run's list.
      const std::string first = ReadFile(path(target == Target::kJfreq ? "JF/JFFC.CTL" : "REQUEST.LST"));
      EXPECT_TRUE(EndedWith(box.Run(*build, c.args), 0));
      EXPECT_EQ(ReadFile(path(target == Target::kJfreq ? "JF/JFFC.BAK" : "cwd/request.bak")), first);
      EXPECT_EQ(Entries(box.root()), (Names{"JF", "PB", "REQUEST.LST", "REQ_CD.LST"}));
      EXPECT_EQ(Entries(box.cwd()), Names{"request.bak"});
      EXPECT_EQ(Entries(box.Root("JF")), (Names{"JFFC.BAK", "JFFC.CTL"}));
    }
  }
}

// FILECFG.PRO held open by another program, as ProBoard's configuration
// program holds it while the sysop edits the areas: the run reads it all the
// same, whatever the holder shares beyond reading, and the holder keeps it.
TEST(CliHeldFiles, AnAreaFileHeldOpenForWritingIsReadAllTheSame) {
  const struct {
    const char* label;
    DWORD access, share;
  } cases[] = {
      {"held for writing, sharing read and write", GENERIC_READ | GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE},
      {"held for writing, sharing read", GENERIC_WRITE, FILE_SHARE_READ},
      {"held for reading, sharing all", GENERIC_READ,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
  };
  const model::Expected lists = model::Expect(kSampleAreas, {Target::kPlain});
  for (const auto& c : cases) {
    for (const Build* build : {&kSpanish, &kEnglish}) {
      SCOPED_TRACE(std::string(c.label) + ", " + build->label);
      Sandbox box;
      const std::string areas = box.WriteAreas(kSampleAreas);
      WriteOldList(box);
      HANDLE held = ::CreateFileA(box.AreaFile().c_str(), c.access, c.share, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
      const cli::RunResult result = box.Run(*build, {});
      ::CloseHandle(held);
      EXPECT_TRUE(EndedWith(result, 0)) << result.err;
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(Canonical(*build, result.out),
                Lines(kSampleEcho) + UsageScreen(*build) + Ending(*build));
      EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), lists.main);
      EXPECT_EQ(ReadFile(box.Cwd("request.bak")), OldList());
      EXPECT_EQ(ReadFile(box.AreaFile()), areas);
    }
  }
}

// What killed runs left beside the names a run writes goes: exactly the
// temporary names ZARLO makes, whose process no longer runs; a live
// process's, a read-only one, an old file kept aside (".OLD") and every
// name that only looks like one stay.
TEST(CliStaleTemporaries, ARunRemovesWhatKilledRunsLeftAndNothingElse) {
  for (const Build* build : {&kSpanish, &kEnglish}) {
    SCOPED_TRACE(build->label);
    Sandbox box;
    box.WriteAreas(kSampleAreas);
    const std::string live = "~ZARLO" + std::to_string(::GetCurrentProcessId()) + "-0123ABCD.TMP";
    const std::vector<std::string> gone = {"~ZARLO4000000000-0123ABCD.TMP",
                                           "~ZARLO4000000001-89ABCDEF.TMP", "~ZARLO7-00000000.TMP"};
    const std::vector<std::string> kept = {
        live,
        "~ZARLO4000000002-0123ABCD.TMP",   // read-only
        "~ZARLO4000000003-0123ABC.TMP",    // seven digits
        "~ZARLO4000000003-0123ABCDE.TMP",  // nine
        "~ZARLO-0123ABCD.TMP",             // no pid
        "ZARLO4000000004-0123ABCD.TMP",
        "~ZARLO4000000005-0123ABCD.OLD",   // an old file kept aside
        "~zarlo4000000006-89abcdef.tmp",   // not the case ZARLO writes
        "~ZARLO4000000010-89abcdef.TMP",
        "~ZARLO04000000007-0123ABCD.TMP",  // a leading zero
        "~ZARLO+4000000007-0123ABCD.TMP",
        "~ZARLO 400000007-0123ABCD.TMP",
        "~ZARLO4294967296-0123ABCD.TMP",   // past every process id
        "~ZARLO4000000008-0123ABCD.TMP.TXT",
        "~ZARLO4000000009-0123-ABCD.TMP",
    };
    for (const std::string& dir : {box.Root(""), box.Cwd("")}) {
      for (const std::string& name : gone) WriteFile(dir + name, "left\n");
      for (const std::string& name : kept) WriteFile(dir + name, "kept\n");
      ASSERT_TRUE(::SetFileAttributesA((dir + kept[1]).c_str(), FILE_ATTRIBUTE_READONLY));
    }
    WriteFile(box.Root("REQUEST.LST"), "old list\n");
    const cli::RunResult result = box.Run(*build, {});
    EXPECT_TRUE(EndedWith(result, 0));
    for (const std::string& dir : {box.Root(""), box.Cwd("")}) {
      for (const std::string& name : gone) EXPECT_FALSE(PathExists(dir + name)) << dir + name;
      for (const std::string& name : kept) EXPECT_EQ(ReadFile(dir + name), "kept\n") << dir + name;
      ::SetFileAttributesA((dir + kept[1]).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
    EXPECT_EQ(ReadFile(box.Cwd("request.bak")), "old list\n");
  }
}

// The full drive is one for every test process: a test that fills it holds
// this lock while it does.
class FullDriveLock {
 public:
  FullDriveLock() : mutex_(::CreateMutexW(nullptr, FALSE, L"zarlo-test-full-drive")) {
    if (mutex_ == nullptr) throw cli::SetupError("no lock for the full drive");
    ::WaitForSingleObject(mutex_, INFINITE);
  }
  ~FullDriveLock() {
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
  }
  FullDriveLock(const FullDriveLock&) = delete;
  FullDriveLock& operator=(const FullDriveLock&) = delete;

 private:
  HANDLE mutex_;
};

// The root of the full drive ZARLO_TEST_FULL_DRIVE names ("T:" gives
// "T:\"); empty where it names none.
std::string FullDriveRoot() {
  const char* drive = std::getenv("ZARLO_TEST_FULL_DRIVE");
  return drive == nullptr || *drive == '\0' ? std::string() : std::string(drive, 2) + "\\";
}

// A list on a full drive, named by ZARLO_TEST_FULL_DRIVE (e.g. "T:"): a
// small volume of its own that only these tests use, one at a time (tests/windows/wine_suite.sh maps
// a 256 KB tmpfs there); without it the test reports itself skipped. The
// list's write fails with the disk-full reason, whether the drive takes
// nothing or the list's first bytes only, and the old list and the drive
// stay as they were.
TEST(CliFullDrive, AListOnAFullDriveFailsWithTheDiskFullReason) {
  const std::string root = FullDriveRoot();
  if (root.empty()) GTEST_SKIP() << "ZARLO_TEST_FULL_DRIVE names no small drive to fill";
  const FullDriveLock lock;
  const std::string list = root + "FULL.LST", fill = root + "FILL.BIN";
  std::vector<AreaRow> rows;
  for (int i = 0; i < 3000; ++i) rows.push_back({"A", "", std::string(70, 'D') + std::to_string(i), 0, 0});
  for (const unsigned long long room : {0ull, 8192ull}) {
    for (const Build* build : {&kSpanish, &kEnglish}) {
      SCOPED_TRACE(std::string(build->label) + ", room " + std::to_string(room));
      Sandbox box;
      box.WriteAreas(rows);
      WriteFile(list, "old list\n");
      const unsigned long long free_bytes = FreeBytes(root);
      WriteFile(fill, std::string(free_bytes > room ? free_bytes - room : 0, 'F'));
      const cli::RunResult result = cli::Run(box.Options(*build, {"/A=" + list}));
      EXPECT_TRUE(EndedWith(result, 1));
      EXPECT_EQ(result.err, Format(build->write_error, list.c_str(), "No space left on device"));
      EXPECT_EQ(ReadFile(list), "old list\n");
      EXPECT_EQ(Entries(root), (Names{"FILL.BIN", "FULL.LST"}));
      ::DeleteFileA(fill.c_str());
      ::DeleteFileA(list.c_str());
    }
  }
}

// Every name a run writes on a full drive (ZARLO_TEST_FULL_DRIVE, as
// above): XOR's two lists and request.bak from a working directory on it,
// JFreq's control file and backup there, and a backup copied onto it from
// another drive. Whether the drive takes nothing or a few blocks first, the
// run fails with the disk-full reason and every file on both drives is as
// it was.
TEST(CliFullDrive, EveryNameOnAFullDriveFailsTheRunWithEveryFileAsFound) {
  const std::string root = FullDriveRoot();
  if (root.empty()) GTEST_SKIP() << "ZARLO_TEST_FULL_DRIVE names no small drive to fill";
  const FullDriveLock lock;
  const std::string letter = root.substr(0, 2), fill = root + "FILL.BIN";
  std::vector<AreaRow> rows;
  for (int i = 0; i < 3000; ++i)
    rows.push_back({"A", "", std::string(70, 'D') + std::to_string(i), 0, static_cast<std::int8_t>(i % 2)});
  const std::string old_list(64 * 1024, 'o');
  const struct {
    const char* label;
    std::vector<std::string> args;
    bool cwd_on_full;   // else the sandbox's working directory
    bool jfreq_there;   // JFREQ names the full drive
    std::vector<std::string> named;  // the DOS paths one of which the failure names
  } cases[] = {
      {"XOR from the full drive", {"/R=XOR"}, true, false, {"\\REQUEST.LST", "\\REQ_CD.LST", "request.bak"}},
      {"plain list from the full drive", {}, true, false, {"\\REQUEST.LST", "request.bak"}},
      {"JFreq there", {"/R=JFREQ"}, false, true, {letter + "\\JFFC.CTL", letter + "\\JFFC.BAK"}},
      {"backup copied there", {"/A=@:\\REQUEST.LST"}, true, false, {"@:\\REQUEST.LST", "request.bak"}},
  };
  for (const auto& c : cases) {
    for (const unsigned long long room : {0ull, 8192ull}) {
      for (const Build* build : {&kSpanish, &kEnglish}) {
        SCOPED_TRACE(std::string(c.label) + ", room " + std::to_string(room) + ", " + build->label);
        Sandbox box;
        box.WriteAreas(rows);
        box.SetEnv("PB", std::string(1, box.drive()) + ":\\PB");
        if (c.jfreq_there) box.SetEnv("JFREQ", letter);
        cli::RunOptions options = box.Options(*build, c.args);
        if (c.cwd_on_full) options.cwd = root;
        // "@" stands for the sandbox's drive: a list there whose backup
        // is copied onto the full drive.
        const auto on_sandbox = [&](std::string text) {
          if (!text.empty() && text[0] == '@') text[0] = box.drive();
          if (text.compare(0, 4, "/A=@") == 0) text[3] = box.drive();
          return text;
        };
        for (std::string& arg : options.args) arg = on_sandbox(arg);
        WriteFile(box.Root("REQUEST.LST"), old_list);
        WriteFile(root + "REQUEST.LST", old_list);
        WriteFile(root + "REQ_CD.LST", "old second list\n");
        WriteFile(root + "JFFC.CTL", old_list);
        WriteFile(root + "JFFC.BAK", "old control backup\n");
        const std::map<std::string, std::string> sandbox_found = FilesBelow(box.root());
        const unsigned long long free_bytes = FreeBytes(root);
        WriteFile(fill, std::string(free_bytes > room ? free_bytes - room : 0, 'F'));
        const std::map<std::string, std::string> full_found = FilesBelow(root);
        const cli::RunResult result = cli::Run(options);
        EXPECT_TRUE(EndedWith(result, 1));
        bool named = false;
        for (const std::string& dos : c.named) {
          const std::string path = on_sandbox(dos);
          named = named || result.err == Format(build->write_error, path.c_str(), "No space left on device") ||
                  result.err == Format(build->create_error, path.c_str(), "No space left on device");
        }
        EXPECT_TRUE(named) << result.err;
        const std::map<std::string, std::string> full_after = FilesBelow(root);
        EXPECT_TRUE(full_after == full_found) << [&] {
          std::string names;
          for (const auto& [name, bytes] : full_after)
            names += " " + name + "(" + std::to_string(bytes.size()) +
                     (full_found.count(name) && full_found.at(name) == bytes ? ", as found)" : ")");
          return "on the full drive now:" + names + "; stderr: " + result.err;
        }();
        EXPECT_EQ(FilesBelow(box.root()) == sandbox_found, true);
        for (const std::string& name : Entries(root)) ::DeleteFileA((root + name).c_str());
      }
    }
  }
}

// Standard output a file on a full drive (ZARLO_TEST_FULL_DRIVE, as above),
// whether it takes nothing or a few blocks first: the lists, on another
// drive, and the backup are put in place all the same, and the run ends
// with status 2, saying so on standard error.
TEST(CliFullDrive, StandardOutputOnAFullDriveLosesTheTextsButNotTheLists) {
  const std::string root = FullDriveRoot();
  if (root.empty()) GTEST_SKIP() << "ZARLO_TEST_FULL_DRIVE names no small drive to fill";
  const FullDriveLock lock;
  const std::string out = root + "OUT.TXT", fill = root + "FILL.BIN";
  std::vector<AreaRow> rows;
  for (int i = 0; i < 3000; ++i) rows.push_back({std::string(70, 'N'), "", "D" + std::to_string(i), 0, 0});
  std::vector<std::string> dirs;
  for (const AreaRow& row : rows) dirs.push_back(row.filepath);
  for (const unsigned long long room : {0ull, 8192ull}) {
    for (const Build* build : {&kSpanish, &kEnglish}) {
      SCOPED_TRACE(std::string(build->label) + ", room " + std::to_string(room));
      Sandbox box;
      box.WriteAreas(rows);
      WriteFile(box.Root("REQUEST.LST"), "old list\n");
      const int stdout_file =
          ::_open(out.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
      ASSERT_GE(stdout_file, 0);
      const unsigned long long free_bytes = FreeBytes(root);
      WriteFile(fill, std::string(free_bytes > room ? free_bytes - room : 0, 'F'));
      cli::RunOptions options = box.Options(*build, {});
      options.out = stdout_file;
      const cli::RunResult result = cli::Run(options);
      ::_close(stdout_file);
      EXPECT_TRUE(EndedWith(result, 2));
      EXPECT_EQ(result.err, Format(build->stdout_error_kept, "No space left on device"));
      EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(dirs));
      EXPECT_EQ(ReadFile(box.Cwd("request.bak")), "old list\n");
      EXPECT_EQ(Entries(box.root()), (Names{"PB", "REQUEST.LST"}));
      EXPECT_EQ(Entries(box.cwd()), Names{"request.bak"});
      for (const std::string& name : Entries(root)) ::DeleteFileA((root + name).c_str());
    }
  }
}

}  // namespace
