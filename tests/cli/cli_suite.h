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

/// A failure's reason as this host gives it for the host file `host_file`:
/// POSIX names the file first, Windows, whose paths are the DOS paths,
/// gives the reason alone.
inline std::string HostReason(const std::string& host_file, const std::string& reason) {
  return kWindowsHost ? reason : texts::OnHostFile(host_file, reason);
}

/// A FIFO at `path` (POSIX hosts only).
void MakeFifo(const std::string& path);

inline std::string OldList() { return "OLD\\LIST\\LINE\n"; }
inline void WriteOldList(Sandbox& box) { WriteFile(box.Root("REQUEST.LST"), OldList()); }
/// The old \REQUEST.LST in place and no request.bak made.
void ExpectOldListUntouched(const Sandbox& box);

/// False, saying why, for a case of a table that cannot be made on this
/// host (`posix_only` names the reason; nullptr: every host).
bool RunsHere(const char* label, const char* posix_only);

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
