// The echo of area names as a user sees it: the program runs under a
// pseudo-terminal that is its controlling terminal, with standard output on
// that terminal or redirected to a file.
#include <gtest/gtest.h>

#include <string>

#include "sandbox.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(TerminalEcho, NamesAreConvertedOnlyForAUtf8Terminal) {
  Sandbox box;
  box.SetEnv("PB", "C:\\PB");
  box.SetEnv("ZARLO_DRIVE_C", box.Base("c"));
  box.SetEnv("TERM", "xterm");
  const std::string area_file = EncodeAreaFile({
      {"Utilidades Gr\xa0" "ficas", "C:\\UTIL\\FILES.BBS", "C:\\UTIL", 0, 0},
      {"M\xa3sica\x1b[2J", "C:\\M\xa3SICA\\FILES.BBS", "C:\\M\xa3SICA", 0, 0},
  });
  const std::string list = "C:\\UTIL\nC:\\M\xa3SICA\n";
  WriteFile(box.Base("c/PB/FILECFG.PRO"), area_file);
  const std::string raw_echo = "Utilidades Gr\xa0" "ficas\nM\xa3sica\x1b[2J\n";
  const std::string utf8_echo = "Utilidades Gr\u00e1ficas\nM\u00fasica\u2190[2J\n";

  const struct {
    const char* what;
    const char* locale;
    bool redirected;
    std::string on_terminal;  // the echo expected on the terminal, if any
    std::string in_stdout;    // the echo expected in redirected stdout
  } cases[] = {
      {"utf-8 terminal", "C.UTF-8", false, utf8_echo, ""},
      // A terminal that does not expect UTF-8 gets printable ASCII only, so
      // no byte of a name can act as a control sequence.
      {"terminal in the C locale", "C", false, "Utilidades Gr?ficas\nM?sica?[2J\n", ""},
      {"redirected stdout", "C.UTF-8", true, "", raw_echo},
  };
  for (const auto& c : cases) {
    // The terminal is raw, so its bytes are the program's own (no CR added).
    cli::RunOptions options = box.Options(ZARLO_ES_BINARY);
    options.env.emplace_back("LANG", c.locale);
    options.env.emplace_back("LC_ALL", c.locale);
    options.with_terminal = true;
    options.stdout_on_terminal = !c.redirected;
    const cli::RunResult run = cli::Run(options);
    EXPECT_EQ(run.status, 0) << c.what << ": " << cli::Describe(run);
    EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), list) << c.what;
    // The summary always reaches the terminal.
    EXPECT_TRUE(Contains(run.terminal, texts::kSpanish.summary_all)) << c.what;
    if (c.redirected) {
      EXPECT_EQ(run.out.substr(0, c.in_stdout.size()), c.in_stdout) << c.what;
      EXPECT_FALSE(Contains(run.terminal, "sica")) << c.what;
    } else {
      EXPECT_EQ(run.terminal.substr(0, c.on_terminal.size()), c.on_terminal) << c.what;
    }
  }
}

}  // namespace
