#include "shown_text.h"

#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

namespace {

std::string Shown(std::string_view text, host::StdoutKind kind, bool outside = false) {
  ScratchOutput out;
  if (outside)
    ShowOutside(out.block(), text, kind);
  else
    ShowName(out.block(), text, kind);
  return out.text();
}

TEST(ShownText, NamesPerKindOfStandardOutput) {
  const std::string name = "M\xa3sica\x1b[2J\x7f";
  const struct {
    host::StdoutKind kind;
    bool outside;
    std::string shown;
  } cases[] = {
      {host::StdoutKind::kRedirected, false, "M\xa3sica\x1b[2J\x7f"},
      {host::StdoutKind::kCp437Terminal, false, "M\xa3sica\x1b[2J\x7f"},
      {host::StdoutKind::kUtf8Terminal, false, "M\u00fasica\u2190[2J\u2302"},
      {host::StdoutKind::kTerminal, false, "M?sica?[2J?"},
      {host::StdoutKind::kUtf8Terminal, true, "M\xa3sica?[2J?"},
      {host::StdoutKind::kTerminal, true, "M?sica?[2J?"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Shown(name, c.kind, c.outside), c.shown)
        << static_cast<int>(c.kind) << " " << c.outside;
}

// A format filled in as a text, for standard error, shows outside bytes
// as a block of the same kind does, every byte; texts of the program's own
// go as they are.
TEST(ShownText, FormattedTextShowsOutsideBytesAsABlockDoes) {
  std::string every;
  for (int byte = 1; byte < 256; ++byte) every += static_cast<char>(byte);
  for (const host::StdoutKind kind :
       {host::StdoutKind::kRedirected, host::StdoutKind::kTerminal, host::StdoutKind::kUtf8Terminal,
        host::StdoutKind::kCp437Terminal}) {
    EXPECT_EQ(Formatted("<%s|%s>\x1b", {FormatArg::Outside(every), "\x1b\xa3"}, kind),
              "<" + Shown(every, kind, true) + "|\x1b\xa3>\x1b")
        << static_cast<int>(kind);
  }
  EXPECT_EQ(Formatted("%s", {FormatArg::Outside("a\nb\xa3")}), "a\nb\xa3");
}

// A path longer than a name is shown in pieces on a terminal that is not
// UTF-8; nothing is lost or doubled where one piece ends and the next begins.
TEST(ShownText, LongTextOnATerminal) {
  std::string text, shown;
  for (int i = 0; i < 250; ++i) {
    text += i % 4 == 0 ? '\xa4' : static_cast<char>('a' + i % 26);
    shown += i % 4 == 0 ? '?' : static_cast<char>('a' + i % 26);
  }
  EXPECT_EQ(Shown(text, host::StdoutKind::kTerminal), shown);
  EXPECT_EQ(Shown(text, host::StdoutKind::kTerminal, true), shown);
}

}  // namespace
