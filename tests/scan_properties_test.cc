// Properties of the scan and of shown texts over whole ranges: every byte of
// a record at its offset, every type byte, every level against the limits a
// command line can set, every byte of a name or path on each console kind.
// The expected bytes come from the tests' model (list_model.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "area_scan.h"
#include "command_line.h"
#include "shown_text.h"
#include "test_util.h"

namespace {

struct Scanned {
  std::string list, second, echo;
  ScanResult result;
};

// FILECFG.PRO written once and opened afresh for each scan.
class AreaFile {
 public:
  explicit AreaFile(const std::string& bytes) : size_(bytes.size()) { WriteFile(path(), bytes); }
  std::string path() const { return dir_ / "FILECFG.PRO"; }
  std::size_t size() const { return size_; }

 private:
  ScopedTempDir dir_;
  std::size_t size_;
};

Scanned Scan(const AreaFile& file, std::int16_t request, std::uint16_t nivel = 65535,
             std::int16_t levels = 1) {
  int error = 0;
  const int handle = host::OpenForReading(file.path(), error);
  EXPECT_GE(handle, 0);
  ScratchOutput list, second, echo;
  ScanStreams streams;
  streams.fp1 = handle;
  streams.fp1_final = static_cast<std::int64_t>(file.size());
  streams.fp2 = &list.block();
  streams.fp3 = &second.block();
  streams.echo = &echo.block();
  RunSettings settings;
  settings.request = request;
  settings.nivel = nivel;
  settings.nivel_jfreq = levels;
  Scanned out;
  out.result = ScanAreas(streams, settings);
  host::CloseFile(handle);
  out.list = list.text();
  out.second = second.text();
  out.echo = echo.text();
  return out;
}

// Each target as the scan is told it and as the model knows it.
const struct {
  std::int16_t request;
  model::Target model;
} kTargets[] = {{kTargetPlain, model::Target::kPlain},
                {kTargetJfreq, model::Target::kJfreq},
                {kTargetXor, model::Target::kXor}};

// Every target, with JFreq's levels, against the model; the echo too.
void ExpectAllTargets(const std::string& bytes, unsigned nivel, const std::string& what) {
  const AreaFile file(bytes);
  for (const auto& target : kTargets) {
    const model::Expected want = model::Expect(bytes, {target.model, nivel, true});
    const Scanned out = Scan(file, target.request, static_cast<std::uint16_t>(nivel));
    EXPECT_TRUE(out.list == want.main && out.second == want.second) << what << ", target " << target.request;
    EXPECT_TRUE(out.echo == want.echo) << what << ", target " << target.request;
  }
}

// A record with every text short and followed, after its NUL, by bytes the
// scan must not read; every other byte filled.
std::string BaseRecord() {
  std::string record(266, '\xa5');
  const auto put = [&](std::size_t offset, const std::string& text) {
    record.replace(offset, text.size() + 1, text + '\0');
  };
  put(0, "Nombre");
  put(80, "C:\\LISTA");
  put(160, "C:\\DIR");
  record[240] = 7;
  record[241] = 0;
  record[246] = 0;
  return record;
}

// Each byte of a record, set to each of a few values, changes exactly what
// the field at its offset stands for: a name, a list path, a directory, a
// level, a type or nothing at all. One file holds every variant.
TEST(ScanProperties, EveryByteOfARecordAtItsOffset) {
  const std::string base = BaseRecord();
  std::string file;
  for (std::size_t offset = 0; offset < 266; ++offset) {
    for (const char value : {'\0', '\x01', 'x', '\x7f', '\x80', '\xff'}) {
      std::string record = base;
      record[offset] = value;
      file += record;
    }
  }
  ExpectAllTargets(file, 65535, "every byte");
  ExpectAllTargets(file, 8, "every byte below 8");
  // A text that fills its field has no NUL and is all 80 bytes.
  std::string full = base;
  for (const std::size_t offset : {0, 80, 160})
    for (std::size_t i = 0; i < 80; ++i) full[offset + i] = static_cast<char>('A' + (offset / 80 + i) % 26);
  ExpectAllTargets(full, 65535, "fields without a NUL");
}

TEST(ScanProperties, EveryTypeByte) {
  std::string file;
  for (int type = 0; type < 256; ++type) {
    std::string record = BaseRecord();
    record[160 + 6] = static_cast<char>('a' + type % 26);  // "C:\DIR" + one letter
    record[160 + 7] = '\0';
    record[246] = static_cast<char>(type);
    file += record;
  }
  const Scanned xor_lists = Scan(AreaFile(file), kTargetXor);
  std::string main_list, second_list;
  for (int type = 0; type < 256; ++type)
    (type != 0 ? second_list : main_list) += std::string("C:\\DIR") + static_cast<char>('a' + type % 26) + "\n";
  EXPECT_EQ(xor_lists.list, main_list);
  EXPECT_EQ(xor_lists.second, second_list);
  ExpectAllTargets(file, 65535, "every type");
}

// Every level 0..65535 against limits at the edges of each class the N
// switch can give (none, every width of number, the signed edge, all but
// 65535, and values taken modulo 65536), read as the command line reads them.
TEST(ScanProperties, EveryLevelAgainstEveryLimitClass) {
  std::string bytes;
  std::string record = BaseRecord();
  for (unsigned level = 0; level < 65536; ++level) {
    record[240] = static_cast<char>(level & 0xff);
    record[241] = static_cast<char>(level >> 8);
    bytes += record;
  }
  const AreaFile file(bytes);
  const struct {
    const char* switch_text;
    unsigned nivel;
  } limits[] = {
      {"/N=0", 0},         {"/N=1", 1},         {"/N=9", 9},         {"/N=10", 10},
      {"/N=100", 100},     {"/N=1000", 1000},   {"/N=10000", 10000}, {"/N=32767", 32767},
      {"/N=32768", 32768}, {"/N=32769", 32769}, {"/N=65534", 65534}, {"/N=65535", 65535},
      {"/N=65536", 0},     {"/N=-1", 65535},    {"/N=70000", 4464},  {"-n:12", 12},
  };
  for (const auto& limit : limits) {
    RunSettings settings;
    const char* argv[] = {"zarlo", limit.switch_text};
    ASSERT_EQ(ApplyCommandLine(2, argv, settings), CommandLineAction::kRun) << limit.switch_text;
    ASSERT_EQ(settings.nivel, limit.nivel) << limit.switch_text;
    const Scanned out = Scan(file, kTargetJfreq, settings.nivel);
    EXPECT_TRUE(out.list == model::Expect(bytes, {model::Target::kJfreq, limit.nivel, true}).main)
        << limit.switch_text;
    EXPECT_EQ(out.result.listed, static_cast<std::int64_t>(limit.nivel)) << limit.switch_text;
    EXPECT_EQ(out.result.records, 65536) << limit.switch_text;
  }
  // Without /D every JFreq line ends in 0, whatever the level.
  const Scanned zero = Scan(file, kTargetJfreq, 65535, 0);
  EXPECT_TRUE(zero.list == model::Expect(bytes, {model::Target::kJfreq}).main);
}

// Every byte, between letters, shown as a name and as an outside text on
// each kind of standard output.
TEST(ShownTextProperties, EveryByteOnEachConsoleKind) {
  const struct {
    host::StdoutKind kind;
    model::Shown shown;
  } kinds[] = {{host::StdoutKind::kRedirected, model::Shown::kBytes},
               {host::StdoutKind::kCp437Terminal, model::Shown::kBytes},
               {host::StdoutKind::kUtf8Terminal, model::Shown::kUtf8},
               {host::StdoutKind::kTerminal, model::Shown::kAscii}};
  for (const auto& kind : kinds) {
    ScratchOutput names, outside;
    std::string want_names, want_outside;
    for (int b = 0; b < 256; ++b) {
      const std::string text = std::string("a") + static_cast<char>(b) + "Z";
      ShowName(names.block(), text, kind.kind);
      ShowOutside(outside.block(), text, kind.kind);
      want_names += model::ShownName(text, kind.shown);
      want_outside += model::ShownOutside(text, kind.shown);
    }
    EXPECT_EQ(names.text(), want_names) << static_cast<int>(kind.kind);
    EXPECT_EQ(outside.text(), want_outside) << static_cast<int>(kind.kind);
  }
}

}  // namespace
