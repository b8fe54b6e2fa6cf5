#ifndef ZARLO_TESTS_CLI_CLI_SUITE_H_
#define ZARLO_TESTS_CLI_CLI_SUITE_H_

// What the end-to-end files of zarlo_cli_tests share: the sample
// configuration, the old list, and the two fixtures. BothBuilds runs a test
// once per build (instantiated in cli_outputs_test.cc); CliRun is a sandbox
// with the sample areas and JFreq's directory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sandbox.h"

#ifdef _WIN32
inline constexpr bool kWindowsHost = true;
#else
inline constexpr bool kWindowsHost = false;
#endif

using texts::CannotCreate;
using texts::Canonical;
using texts::Ending;
using texts::EnvErrorScreen;
using texts::InputMissingScreen;
using texts::kStampMark;
using texts::UsageScreen;

inline Names Entries(const std::string& directory) { return Sandbox::Entries(directory); }

/// A FIFO at `path` (POSIX hosts only).
void MakeFifo(const std::string& path);

// A configuration with every kind of record the selection treats apart.
// Columns: name, listpath, filepath, level, type.
inline const std::vector<AreaRow> kSampleAreas = {
    {"Utilidades", "C:\\PB\\LISTS\\UTIL.LST", "D:\\FILES\\UTIL\\", 0, 0},
    {"", "C:\\PB\\LISTS\\EMPTY.LST", "D:\\FILES\\EMPTY\\", 0, 0},  // empty slot
    {"Sysop", "C:\\PB\\LISTS\\SYSOP.LST", "D:\\FILES\\SYSOP\\", 65535, 0},
    {"Juegos", "C:\\PB\\LISTS\\GAMES.LST", "D:\\FILES\\GAMES\\", 65534, 0},
    {"CD Shareware", "C:\\PB\\LISTS\\CD.LST", "E:\\SHARE\\", 100, 1},
    {"Nodelist", "C:\\PB\\LISTS\\NODES.LST", "D:\\FILES\\NODES\\", 32768, 0},
};
inline const Names kSampleEcho = {"Utilidades", "Juegos", "CD Shareware", "Nodelist"};
inline const Names kSampleDirs = {"D:\\FILES\\UTIL\\", "D:\\FILES\\GAMES\\", "E:\\SHARE\\",
                                  "D:\\FILES\\NODES\\"};

inline std::string OldList() { return "OLD\\LIST\\LINE\n"; }
inline void WriteOldList(Sandbox& box) { WriteFile(box.Root("REQUEST.LST"), OldList()); }
/// The old \REQUEST.LST in place and no request.bak made.
void ExpectOldListUntouched(const Sandbox& box);

/// Prints why a case of a table is not run on this host.
void NotRunHere(const char* label, const char* why);

class BothBuilds : public ::testing::TestWithParam<const Build*> {
 protected:
  const Build& build() const { return *GetParam(); }
  Sandbox box;
};

class CliRun : public ::testing::Test {
 protected:
  void SetUp() override {
    box.WriteAreas(kSampleAreas);
    box.UseJfreq();
  }
  Sandbox box;
};

#endif  // ZARLO_TESTS_CLI_CLI_SUITE_H_
