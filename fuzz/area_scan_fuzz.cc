// Fuzzes the area scan with arbitrary FILECFG.PRO bytes. The first bytes of
// the input pick the settings and how the measured size relates to the real
// one (a file that shrank before the scan, or grew); the rest is the file.
//
// The scan's output is compared with a model written from the record layout
// alone: every listed area has a name and a level below `nivel`, its line is
// the bounded `filepath` (and for JFreq `listpath` and the level), lines come
// in record order, partial records are never listed, and the scan ends.
// With the echo for a UTF-8 terminal, each name is its bytes' glyphs and no
// control byte but the line feeds reaches the terminal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "area_scan.h"
#include "cp437.h"
#include "fuzz_check.h"
#include "memory_file.h"

namespace {

constexpr std::size_t kRecord = 266;
constexpr std::size_t kHeader = 5;

// An output block on a memory file.
struct MemoryOut {
  MemoryFile file;
  OutputBlock block;
  MemoryOut() { block.Open(file.fd); }
  std::string Text() {
    block.Flush();
    return file.Text();
  }
};

std::string Field(const std::uint8_t* record, std::size_t offset) {
  const char* text = reinterpret_cast<const char*>(record + offset);
  const void* nul = std::memchr(text, 0, 80);
  return std::string(text, nul ? static_cast<const char*>(nul) - text : 80);
}

struct Expected {
  std::string echo, list, second;
  std::string echo_utf8;   // The echo as a UTF-8 terminal gets it.
  std::string echo_ascii;  // The echo as any other terminal gets it.
  std::string both;  // XOR with both lists on one stream: every line in record order.
  std::int64_t records = 0, listed = 0;
};

Expected Model(const std::uint8_t* file, std::size_t real_size, std::int64_t measured,
               const RunSettings& settings) {
  Expected want;
  std::int64_t whole = measured > 0 ? measured / static_cast<std::int64_t>(kRecord) : 0;
  const std::int64_t present = static_cast<std::int64_t>(real_size / kRecord);
  if (present < whole) whole = present;
  for (std::int64_t i = 0; i < whole; ++i) {
    const std::uint8_t* record = file + i * kRecord;
    ++want.records;
    const unsigned level = record[240] | (record[241] << 8);
    if (record[0] == 0 || level >= settings.nivel) continue;
    ++want.listed;
    const std::string name = Field(record, 0);
    want.echo += name + "\n";
    for (const unsigned char c : name)
      want.echo_utf8.append(cp437::kToUtf8[c].bytes, cp437::kToUtf8[c].length);
    want.echo_utf8 += "\n";
    for (const char c : name) want.echo_ascii += (c >= 0x20 && c < 0x7f) ? c : '?';
    want.echo_ascii += "\n";
    if (settings.request == kTargetJfreq) {
      want.list += Field(record, 160) + "  " + Field(record, 80) + "  " +
                   std::to_string(settings.nivel_jfreq ? level : 0) + "\n";
    } else if (settings.request == kTargetXor && record[246] != 0) {
      want.second += Field(record, 160) + "\n";
    } else {
      want.list += Field(record, 160) + "\n";
    }
    if (settings.request != kTargetJfreq) want.both += Field(record, 160) + "\n";
  }
  return want;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  RunSettings settings;
  settings.request = static_cast<std::int16_t>(data[0] % 3);
  settings.nivel_jfreq = static_cast<std::int16_t>(data[1] & 1);
  settings.nivel = static_cast<std::uint16_t>(data[2] | (data[3] << 8));
  const std::uint8_t* file = data + kHeader;
  const std::size_t file_size = size - kHeader;

  // Low bits: how far the measured size is from the real one, in bytes.
  const int skew = static_cast<std::int8_t>(data[4]);
  std::int64_t measured = static_cast<std::int64_t>(file_size) + skew * 37;
  if (measured < 0) measured = 0;

  MemoryFile input;
  FUZZ_CHECK(input.fd >= 0);
  if (file_size > 0) FUZZ_CHECK(::write(input.fd, file, file_size) == static_cast<ssize_t>(file_size));
  ::lseek(input.fd, 0, SEEK_SET);
  MemoryOut list, second, echo;
  const bool shared = (data[1] & 2) != 0 && settings.request == kTargetXor;
  const bool utf8 = (data[1] & 4) != 0;
  const bool ascii = !utf8 && (data[1] & 8) != 0;

  ScanStreams streams;
  streams.fp1 = input.fd;
  streams.fp1_final = measured;
  streams.fp2 = &list.block;
  streams.fp3 = shared ? &list.block : &second.block;
  streams.echo = &echo.block;
  streams.echo_kind = utf8    ? host::StdoutKind::kUtf8Terminal
                      : ascii ? host::StdoutKind::kTerminal
                              : host::StdoutKind::kRedirected;
  const ScanResult result = ScanAreas(streams, settings);

  const Expected want = Model(file, file_size, measured, settings);
  FUZZ_CHECK(result.records == want.records);
  FUZZ_CHECK(result.listed == want.listed);
  FUZZ_CHECK(!result.read_failed);
  const std::string echoed = echo.Text();
  FUZZ_CHECK(echoed == (utf8 ? want.echo_utf8 : ascii ? want.echo_ascii : want.echo));
  if (utf8) {
    // No control byte reaches the terminal but the line ends.
    for (const unsigned char c : echoed) FUZZ_CHECK(c == '\n' || (c >= 0x20 && c != 0x7f));
  }
  if (shared) {
    FUZZ_CHECK(list.Text() == want.both);
  } else {
    FUZZ_CHECK(list.Text() == want.list);
    FUZZ_CHECK(second.Text() == want.second);
  }
  return 0;
}
