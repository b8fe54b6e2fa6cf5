#include "area_scan.h"

#include <cstring>
#include <memory>

#include "host/file_io.h"
#include "shown_text.h"
#include "test_hooks.h"

// The per-record work is kept small: each text field is copied whole (a
// fixed 80-byte copy the compiler turns into a few moves) and its end found
// with memchr, so the bytes after the text are copied too and overwritten by
// what follows; the block's room is checked once per line; the target is
// fixed per block of records rather than tested per record.

namespace {

constexpr std::size_t kField = 80;

// Room one line needs in its block, whole-field copies included: the name or
// directory and a line feed, or JFreq's two fields of up to 80 bytes (all 80
// when they hold no NUL), two separators each, five digits and a line feed.
constexpr std::size_t kPlainRoom = kField + 1;
constexpr std::size_t kJfreqRoom = kField + 2 + kField + 2 + 5 + 1;
static_assert(kJfreqRoom <= kLargestReserve, "a JFreq line must fit in the smallest block");

// Copies the whole field to `at`, which must have room for all 80 bytes, and
// returns the end of its text.
inline char* PutField(char* at, const unsigned char (&field)[kField]) {
  std::memcpy(at, field, sizeof field);
  return at + FieldLength(field);
}

// "00" to "99", for levels written two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Two digits of `n` (below 100) at `at`.
inline char* PutPair(char* at, unsigned n) {
  std::memcpy(at, kDigitPairs + static_cast<std::size_t>(n) * 2, 2);
  return at + 2;
}

// The level as an unsigned decimal (a JFreq line never shows a negative
// level): one to five digits, without a division per digit.
inline char* PutLevel(char* at, unsigned level) {
  if (level < 10) {
    *at = static_cast<char>('0' + level);
    return at + 1;
  }
  if (level < 100) return PutPair(at, level);
  const unsigned high = level / 100, low = level % 100;
  if (high < 10) {
    *at++ = static_cast<char>('0' + high);
  } else if (high < 100) {
    at = PutPair(at, high);
  } else {
    *at++ = static_cast<char>('0' + high / 100);
    at = PutPair(at, high % 100);
  }
  return PutPair(at, low);
}

// A field and a line feed as one line of `out`.
inline void PutLine(OutputBlock& out, const unsigned char (&field)[kField]) {
  char* const start = out.Reserve(kPlainRoom);
  char* const end = PutField(start, field);
  *end = '\n';
  out.Advance(static_cast<std::size_t>(end - start) + 1);
}

void Echo(const area_file& area, const ScanStreams& streams) {
  if (streams.echo_kind == host::StdoutKind::kRedirected) {
    PutLine(*streams.echo, area.name);
    return;
  }
  // A terminal gets the names in a form it cannot take for control bytes.
  ShowName(*streams.echo,
           std::string_view(reinterpret_cast<const char*>(area.name), FieldLength(area.name)),
           streams.echo_kind);
  streams.echo->Put('\n');
}

template <std::int16_t kTarget>
inline void Write(const area_file& area, const ScanStreams& streams, const RunSettings& settings) {
  Echo(area, streams);
  if (kTarget == kTargetJfreq) {
    OutputBlock& out = *streams.fp2;
    char* const start = out.Reserve(kJfreqRoom);
    char* at = PutField(start, area.filepath);
    at[0] = ' ';
    at[1] = ' ';
    at = PutField(at + 2, area.listpath);
    at[0] = ' ';
    at[1] = ' ';
    at = PutLevel(at + 2, settings.nivel_jfreq ? AreaLevel(area) : 0u);
    *at = '\n';
    out.Advance(static_cast<std::size_t>(at - start) + 1);
  } else if (kTarget == kTargetXor) {
    PutLine(IsSecondXorList(area) ? *streams.fp3 : *streams.fp2, area.filepath);
  } else {
    PutLine(*streams.fp2, area.filepath);
  }
}

// Lists the areas of `count` records read into `areas`; returns how many.
template <std::int16_t kTarget>
std::int64_t ListBlock(const area_file* areas, std::size_t count, const ScanStreams& streams,
                       const RunSettings& settings) {
  std::int64_t listed = 0;
  const std::uint16_t nivel = settings.nivel;
  for (const area_file* area = areas; area != areas + count; ++area) {
    if (!IsAreaListed(*area, nivel)) continue;
    Write<kTarget>(*area, streams, settings);
    ++listed;
  }
  return listed;
}

std::int64_t ListBlock(const area_file* areas, std::size_t count, const ScanStreams& streams,
                       const RunSettings& settings) {
  switch (settings.request) {
    case kTargetJfreq:
      return ListBlock<kTargetJfreq>(areas, count, streams, settings);
    case kTargetXor:
      return ListBlock<kTargetXor>(areas, count, streams, settings);
    default:
      return ListBlock<kTargetPlain>(areas, count, streams, settings);
  }
}

}  // namespace

ScanResult ScanAreas(const ScanStreams& streams, const RunSettings& settings) {
  return ScanAreasInBlock(streams, settings, 0, nullptr);
}

ScanResult ScanAreasInBlock(const ScanStreams& streams, const RunSettings& settings,
                            std::size_t block_bytes, area_file* block) {
  ScanResult result;
  const std::int64_t whole_records =
      streams.fp1_final > 0 ? streams.fp1_final / static_cast<std::int64_t>(kAreaRecordSize) : 0;
  // One block of whole records, taken once for the run.
  std::size_t block_records =
      (block_bytes != 0 ? block_bytes : host::kReadBlockBytes) / kAreaRecordSize;
  if (block_records == 0) block_records = 1;
  std::unique_ptr<area_file[]> owned;
  if (block == nullptr) {
    owned.reset(new area_file[block_records]);
    block = owned.get();
  }
  unsigned char* const bytes = reinterpret_cast<unsigned char*>(block);
  while (result.records < whole_records) {
    std::int64_t wanted_records = whole_records - result.records;
    if (wanted_records > static_cast<std::int64_t>(block_records))
      wanted_records = static_cast<std::int64_t>(block_records);
    const std::size_t wanted = static_cast<std::size_t>(wanted_records) * kAreaRecordSize;
    std::size_t got = 0;
    bool ended = false;
    while (got < wanted) {
      int error = 0;
      const long part = host::ReadSome(streams.fp1, bytes + got, wanted - got, error);
      if (part <= 0) {
        // The file ended early (it shrank during the run) or could not be read.
        result.read_failed = part < 0;
        if (part < 0) result.read_error = error;
        ended = true;
        break;
      }
      got += static_cast<std::size_t>(part);
    }
    const std::size_t records = got / kAreaRecordSize;
    result.listed += ListBlock(block, records, streams, settings);
    result.records += static_cast<std::int64_t>(records);
    if (ended) break;
  }
  return result;
}
