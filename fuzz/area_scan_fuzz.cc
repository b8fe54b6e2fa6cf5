// Fuzzes the area scan with arbitrary FILECFG.PRO bytes. The first bytes of
// the input pick the settings and how the measured size relates to the real
// one (a file that shrank before the scan, or grew); the rest is the file.
//
// The scan's output is compared with the tests' model of the lists and the
// echo (tests/list_model.h) over the whole records it can read, and the scan
// must end. With the echo for a UTF-8 terminal, no control byte but the line
// feeds reaches the terminal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "area_scan.h"
#include "fuzz_check.h"
#include "list_model.h"
#include "memory_file.h"

namespace {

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

// What the scan must do with the bytes it can read: those present, up to
// the measured size.
model::Expected Model(const std::uint8_t* file, std::size_t real_size, std::int64_t measured,
                      const RunSettings& settings, model::Shown shown) {
  const std::size_t readable =
      measured <= 0 ? 0 : std::min(real_size, static_cast<std::size_t>(measured));
  static const model::Target kTargets[] = {model::Target::kPlain, model::Target::kJfreq,
                                           model::Target::kXor};
  return model::Expect(std::string(reinterpret_cast<const char*>(file), readable),
                       {kTargets[settings.request], settings.nivel, settings.nivel_jfreq != 0}, shown);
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

  const model::Expected want = Model(file, file_size, measured, settings,
                                     utf8 ? model::Shown::kUtf8 : ascii ? model::Shown::kAscii
                                                                        : model::Shown::kBytes);
  FUZZ_CHECK(result.records == want.records);
  FUZZ_CHECK(result.listed == want.listed);
  FUZZ_CHECK(!result.read_failed);
  const std::string echoed = echo.Text();
  FUZZ_CHECK(echoed == want.echo);
  if (utf8) {
    // No control byte reaches the terminal but the line ends.
    for (const unsigned char c : echoed) FUZZ_CHECK(c == '\n' || (c >= 0x20 && c != 0x7f));
  }
  if (shared) {
    FUZZ_CHECK(list.Text() == want.all);
  } else {
    FUZZ_CHECK(list.Text() == want.main);
    FUZZ_CHECK(second.Text() == want.second);
  }
  return 0;
}
