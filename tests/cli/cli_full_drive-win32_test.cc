// End-to-end on Windows: a list on a full drive. The drive is named by
// ZARLO_TEST_FULL_DRIVE (e.g. "T:"), a small volume of its own that this
// test alone uses (.ci/windows-tests maps a 256 KB tmpfs there); without
// it the test reports itself skipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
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

// A list's write fails with the disk-full reason, whether the drive takes
// nothing or the list's first bytes only, and the old list and the drive
// stay as they were.
TEST(CliFullDrive, AListOnAFullDriveFailsWithTheDiskFullReason) {
  const char* drive = std::getenv("ZARLO_TEST_FULL_DRIVE");
  if (drive == nullptr || *drive == '\0')
    GTEST_SKIP() << "ZARLO_TEST_FULL_DRIVE names no small drive to fill";
  const std::string root = std::string(drive) + "\\";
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

}  // namespace
