// End-to-end on Windows: every name a run reads or writes at every length
// of its full form across Windows' classic limits (MAX_PATH - 12 for a
// directory, MAX_PATH for a file) and far beyond them, and names no system
// can hold. The area file, the main list, request.bak and the temporary
// names beside them lie in a long working directory (also ProBoard's),
// JFFC.CTL and JFFC.BAK in a long JFreq directory; XOR's \REQ_CD.LST is
// always in the root, so its length never varies.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cli_suite.h"

namespace {

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::size_t FullLength(const std::string& path) {
  wchar_t full[40000];
  return ::GetFullPathNameW(Wide(path).c_str(), 40000, full, nullptr);
}

// A directory on the drive of `root` ("F:/"), below its directory `tag`,
// whose full form has `length` characters, in names of at most 100, made
// with its parents.
std::string LongDirectory(const std::string& root, const std::string& tag, std::size_t length) {
  std::string path = root.substr(0, 2) + "\\" + tag;
  ::CreateDirectoryW(Wide(path).c_str(), nullptr);
  while (FullLength(path + "\\") < length + 1) {
    const std::size_t room = length - (FullLength(path + "\\") - 1) - 1;
    std::size_t n = room > 100 ? 100 : room;
    if (room > n && room - n < 2) n -= 2;
    path += "\\" + std::string(n, static_cast<char>('a' + path.size() % 26));
    ::CreateDirectoryW((L"\\\\?\\" + Wide(path)).c_str(), nullptr);
  }
  return path;
}

void PutFile(const std::string& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW((L"\\\\?\\" + Wide(path)).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw cli::SetupError("cannot make " + path);
  DWORD put = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  ::CloseHandle(file);
}

// Every file in `directory`, by name, with its bytes (at any length).
std::map<std::string, std::string> FilesIn(const std::string& directory) {
  std::map<std::string, std::string> files;
  const std::wstring base = L"\\\\?\\" + Wide(directory) + L"\\";
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((base + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::wstring name = found.cFileName;
    std::string bytes;
    HANDLE file = ::CreateFileW((base + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    char block[4096];
    DWORD got = 0;
    while (file != INVALID_HANDLE_VALUE && ::ReadFile(file, block, sizeof block, &got, nullptr) && got > 0)
      bytes.append(block, got);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    files[std::string(name.begin(), name.end())] = bytes;
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return files;
}

using Files = std::map<std::string, std::string>;

// The area file's bytes are checked apart, so that a difference shows the
// lists alone.
Files Without(Files files, const std::string& name, const std::string& bytes) {
  const auto found = files.find(name);
  EXPECT_TRUE(found != files.end() && found->second == bytes) << name << " changed or went";
  if (found != files.end()) files.erase(found);
  return files;
}

// A working directory has fewer than MAX_PATH - 1 characters on Windows
// (and under wine a process cannot start in a longer one), so names in it
// reach MAX_PATH + 10; the JFreq and ProBoard directories have no limit.
constexpr std::size_t kLongestWorkingDirectory = MAX_PATH - 2;

TEST(CliLongPaths, EveryNameAtEveryLengthAcrossTheLimitsGivesTheExactLists) {
  std::vector<std::size_t> lengths;
  for (std::size_t length = 232; length <= 266; ++length) lengths.push_back(length);
  for (const std::size_t length : {1000u, 3000u}) lengths.push_back(length);
  const std::string area_bytes = EncodeAreaFile(kSampleAreas);
  const model::Expected xor_lists = model::Expect(kSampleAreas, {Target::kXor});
  const model::Expected jfreq_lists = model::Expect(kSampleAreas, {Target::kJfreq});
  int parity = 0;
  for (const std::size_t length : lengths) {
    const Build& build = ++parity % 2 ? kSpanish : kEnglish;
    SCOPED_TRACE("a directory of " + std::to_string(length) + " characters, " + build.label);
    Sandbox box;
    if (length <= kLongestWorkingDirectory) {
      // XOR, from a long working directory that is ProBoard's too: the area
      // file, the main list (/A, relative), request.bak and the temporaries.
      const std::string dir = LongDirectory(box.root(), "W", length);
      ASSERT_EQ(FullLength(dir), length);
      PutFile(dir + "\\FILECFG.PRO", area_bytes);
      PutFile(dir + "\\REQUEST.LST", "old list\n");
      PutFile(dir + "\\request.bak", "older backup\n");
      cli::RunOptions options = box.Options(build, {"/R=XOR", "/A=request.lst"});
      options.cwd = dir;
      for (auto& [name, value] : options.env)
        if (name == "PB") value = dir;
      const cli::RunResult result = cli::Run(options);
      EXPECT_TRUE(EndedWith(result, 0));
      EXPECT_EQ(Canonical(build, result.out),
                Lines(kSampleEcho) + UsageScreen(build) + Ending(build));
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(Without(FilesIn(dir), "FILECFG.PRO", area_bytes),
                (Files{{"REQUEST.LST", xor_lists.main}, {"request.bak", "old list\n"}}));
      EXPECT_EQ(ReadFile(box.Root("REQ_CD.LST")), xor_lists.second);
    }
    {
      // JFreq with JFREQ and PB naming one long directory: FILECFG.PRO,
      // JFFC.CTL and JFFC.BAK.
      const std::string dir = LongDirectory(box.root(), "J", length);
      ASSERT_EQ(FullLength(dir), length);
      PutFile(dir + "\\FILECFG.PRO", area_bytes);
      PutFile(dir + "\\JFFC.CTL", "old control file\n");
      PutFile(dir + "\\JFFC.BAK", "older backup\n");
      box.SetEnv("JFREQ", dir);
      box.SetEnv("PB", dir);
      const cli::RunResult result = box.Run(build, {"/R=JFREQ"});
      EXPECT_TRUE(EndedWith(result, 0));
      EXPECT_EQ(Canonical(build, result.out),
                Lines(kSampleEcho) + UsageScreen(build) + Ending(build));
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(Without(FilesIn(dir), "FILECFG.PRO", area_bytes),
                (Files{{"JFFC.BAK", "old control file\n"}, {"JFFC.CTL", jfreq_lists.main}}));
    }
  }
}

// True when `line` is the standard-error line `format` gives for `path`,
// whatever the system's reason.
::testing::AssertionResult IsLineFor(const std::string& line, const char* format,
                                     const std::string& path) {
  const std::string model = Format(format, path.c_str(), "\x01");
  const std::string head = model.substr(0, model.find('\x01'));
  const std::string tail = model.substr(model.find('\x01') + 1);
  if (line.size() > head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
      line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "standard error does not name the path as "
                                       << format << ": " << line.substr(0, 200) << "...";
}

// Names longer than any Windows path (past 32,767 characters) or than this
// system reaches: the run refuses them, naming them, with every file as
// found, whether they are the area file's directory or JFreq's.
TEST(CliLongPaths, NamesPastEveryLimitAreRefusedWithEveryFileAsFound) {
  for (const std::size_t length : {4200u, 32760u, 32800u}) {
    for (const Build* build : {&kSpanish, &kEnglish}) {
      SCOPED_TRACE(std::to_string(length) + " characters, " + build->label);
      Sandbox box;
      box.WriteAreas(kSampleAreas);
      WriteFile(box.Root("REQUEST.LST"), "old list\n");
      box.UseJfreq();
      WriteFile(box.Root("JF/JFFC.CTL"), "old control file\n");
      std::string dir = box.root().substr(0, 2);
      while (dir.size() < length)
        dir += "\\" + std::string(std::min<std::size_t>(100, length - dir.size() - 1), 'x');
      const Sandbox::Tree found = box.Snapshot();

      box.SetEnv("JFREQ", dir);
      const cli::RunResult jfreq = box.Run(*build, {"/R=JFREQ"});
      EXPECT_TRUE(EndedWith(jfreq, 1));
      EXPECT_TRUE(Canonical(*build, jfreq.out) == CannotCreate(*build, dir + "\\JFFC.CTL"));
      EXPECT_TRUE(IsLineFor(jfreq.err, build->create_error, dir + "\\JFFC.CTL"));
      EXPECT_EQ(Sandbox::Difference(found, box.Snapshot()), "");

      box.SetEnv("PB", dir);
      const cli::RunResult pb = box.Run(*build, {});
      EXPECT_TRUE(EndedWith(pb, 1));
      EXPECT_TRUE(Canonical(*build, pb.out) == InputMissingScreen(*build, dir + "\\FILECFG.PRO"));
      EXPECT_TRUE(IsLineFor(pb.err, build->open_error, dir + "\\FILECFG.PRO"));
      EXPECT_EQ(Sandbox::Difference(found, box.Snapshot()), "");
    }
  }
}

}  // namespace
