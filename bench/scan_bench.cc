// The area scan in records per second, per target, over an area file in the
// page cache and lists written to /dev/null.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "area_scan.h"
#include "output.h"

namespace {

constexpr int kAreas = 20000;

// An area file like the one bench/make_areas.c writes.
std::FILE* MakeAreaFile() {
  std::FILE* file = std::tmpfile();
  unsigned char record[kAreaRecordSize];
  for (int i = 0; i < kAreas; ++i) {
    std::memset(record, 0, sizeof record);
    if (i % 10 != 9) {
      std::snprintf(reinterpret_cast<char*>(record), 80, "Area %d: files for the nightly run", i);
      std::snprintf(reinterpret_cast<char*>(record) + 80, 80, "C:\\PB\\LISTS\\AREA%06d.LST", i);
      std::snprintf(reinterpret_cast<char*>(record) + 160, 80, "C:\\FILES\\G%03d\\AREA%06d\\",
                    i % 1000, i);
    }
    const unsigned level = (i % 20 == 19) ? 65535u : static_cast<unsigned>(i % 500);
    record[240] = static_cast<unsigned char>(level & 0xff);
    record[241] = static_cast<unsigned char>(level >> 8);
    record[246] = static_cast<unsigned char>(i % 3 == 0);
    std::fwrite(record, sizeof record, 1, file);
  }
  std::fflush(file);
  return file;
}

void BM_Scan(benchmark::State& state) {
  RunSettings settings;
  settings.request = static_cast<std::int16_t>(state.range(0));
  settings.nivel_jfreq = 1;
  std::FILE* file = MakeAreaFile();
  const int input = ::fileno(file);
  const int sink = ::open("/dev/null", O_WRONLY);
  OutputBlock list, second, echo;
  list.Open(sink);
  second.Open(sink);
  echo.Open(sink);
  ScanStreams streams;
  streams.fp1 = input;
  streams.fp1_final = static_cast<std::int64_t>(kAreas) * 266;
  streams.fp2 = &list;
  streams.fp3 = &second;
  streams.echo = &echo;
  std::int64_t records = 0;
  for (auto _ : state) {
    ::lseek(input, 0, SEEK_SET);
    const ScanResult result = ScanAreas(streams, settings);
    benchmark::DoNotOptimize(result.listed);
    records += result.records;
  }
  state.SetItemsProcessed(records);
  state.SetBytesProcessed(records * 266);
  ::close(sink);
  std::fclose(file);
}

}  // namespace

BENCHMARK(BM_Scan)->Arg(kTargetPlain)->Arg(kTargetJfreq)->Arg(kTargetXor)->ArgName("request");

BENCHMARK_MAIN();
