// The area scan in records per second, per target, over an area file in the
// page cache (the records of area_gen.h, as compare.sh times them) with the
// lists and the echo written to /dev/null: the core's per-record work and
// the reads, without start-up, paths or the list's replacement.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "area_gen.h"
#include "area_scan.h"
#include "output.h"

namespace {

constexpr int kAreas = 20000;

// A scratch area file of kAreas records, open for reading; removed at once,
// so it goes when the handle is closed.
int MakeAreaFile() {
  char path[] = "/tmp/zarlo-scan-bench-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) {
    std::perror("mkstemp");
    std::exit(1);
  }
  ::unlink(path);
  area_gen gen;
  area_gen_init(&gen);
  unsigned char record[kAreaGenRecord];
  for (int i = 0; i < kAreas; ++i) {
    area_gen_record(&gen, record);
    if (::write(fd, record, sizeof record) != static_cast<ssize_t>(sizeof record)) {
      std::perror("write");
      std::exit(1);
    }
  }
  return fd;
}

void Scan(benchmark::State& state, std::int16_t request, std::int16_t levels) {
  RunSettings settings;
  settings.request = request;
  settings.nivel_jfreq = levels;
  const int input = MakeAreaFile();
  const int sink = ::open("/dev/null", O_WRONLY);
  OutputBlock list, second, echo;
  list.Open(sink);
  second.Open(sink);
  echo.Open(sink);
  ScanStreams streams;
  streams.fp1 = input;
  streams.fp1_final = static_cast<std::int64_t>(kAreas) * kAreaGenRecord;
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
  state.SetBytesProcessed(records * kAreaGenRecord);
  ::close(sink);
  ::close(input);
}

void BM_ScanPlain(benchmark::State& state) { Scan(state, kTargetPlain, 0); }
void BM_ScanJfreq(benchmark::State& state) { Scan(state, kTargetJfreq, 0); }
void BM_ScanJfreqLevels(benchmark::State& state) { Scan(state, kTargetJfreq, 1); }
void BM_ScanXor(benchmark::State& state) { Scan(state, kTargetXor, 0); }

}  // namespace

BENCHMARK(BM_ScanPlain);
BENCHMARK(BM_ScanJfreq);
BENCHMARK(BM_ScanJfreqLevels);
BENCHMARK(BM_ScanXor);

BENCHMARK_MAIN();
