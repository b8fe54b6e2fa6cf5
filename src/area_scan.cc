#include "area_scan.h"

#include <cstring>
#include <memory>

#include "host/host_file.h"
#include "shown_text.h"

namespace {

// The longest line: two 79-byte texts, two separators, five digits, LF.
constexpr std::size_t kLongestLine = 79 + 2 + 79 + 2 + 5 + 1;

// The bytes of a text field up to its NUL (all 80 when it holds none).
std::size_t FieldLength(const unsigned char (&field)[80]) {
  const void* end = std::memchr(field, 0, sizeof field);
  return end != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(end) - field)
                        : sizeof field;
}

char* PutField(char* at, const unsigned char (&field)[80]) {
  const std::size_t length = FieldLength(field);
  std::memcpy(at, field, length);
  return at + length;
}

// The level as an unsigned decimal: a JFreq line never shows a negative level.
char* PutLevel(char* at, unsigned level) {
  char digits[5];
  char* first = digits + sizeof digits;
  do {
    *--first = static_cast<char>('0' + level % 10);
    level /= 10;
  } while (level != 0);
  const std::size_t length = static_cast<std::size_t>(digits + sizeof digits - first);
  std::memcpy(at, first, length);
  return at + length;
}

void Echo(const area_file& area, const ScanStreams& streams) {
  OutputBlock& echo = *streams.echo;
  if (streams.echo_kind == host::StdoutKind::kRedirected) {
    char* const start = echo.Reserve(sizeof area.name + 1);
    char* at = PutField(start, area.name);
    *at++ = '\n';
    echo.Advance(static_cast<std::size_t>(at - start));
    return;
  }
  // A terminal gets the names in a form it cannot take for control bytes.
  ShowName(echo, std::string_view(reinterpret_cast<const char*>(area.name), FieldLength(area.name)),
           streams.echo_kind);
  echo.Put('\n');
}

}  // namespace

void WriteArea(const area_file& area, const ScanStreams& streams, const RunSettings& settings) {
  Echo(area, streams);
  if (settings.request == kTargetJfreq) {
    OutputBlock& out = *streams.fp2;
    char* const start = out.Reserve(kLongestLine);
    char* at = PutField(start, area.filepath);
    *at++ = ' ';
    *at++ = ' ';
    at = PutField(at, area.listpath);
    *at++ = ' ';
    *at++ = ' ';
    at = PutLevel(at, settings.nivel_jfreq ? AreaLevel(area) : 0);
    *at++ = '\n';
    out.Advance(static_cast<std::size_t>(at - start));
    return;
  }
  OutputBlock& out =
      (settings.request == kTargetXor && IsSecondXorList(area)) ? *streams.fp3 : *streams.fp2;
  char* const start = out.Reserve(sizeof area.filepath + 1);
  char* at = PutField(start, area.filepath);
  *at++ = '\n';
  out.Advance(static_cast<std::size_t>(at - start));
}

ScanResult ScanAreas(const ScanStreams& streams, const RunSettings& settings) {
  ScanResult result;
  const std::int64_t whole_records =
      streams.fp1_final > 0 ? streams.fp1_final / static_cast<std::int64_t>(kAreaRecordSize) : 0;
  // One block of whole records, taken once for the run.
  std::size_t block_records = host::ReadBlockBytes() / kAreaRecordSize;
  if (block_records == 0) block_records = 1;
  const std::unique_ptr<area_file[]> block(new area_file[block_records]);
  unsigned char* const bytes = reinterpret_cast<unsigned char*>(block.get());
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
        ended = true;
        break;
      }
      got += static_cast<std::size_t>(part);
    }
    const std::size_t records = got / kAreaRecordSize;
    for (std::size_t i = 0; i < records; ++i) {
      const area_file& areas = block[i];
      if (!IsAreaListed(areas, settings.nivel)) continue;
      WriteArea(areas, streams, settings);
      ++result.listed;
    }
    result.records += static_cast<std::int64_t>(records);
    if (ended) break;
  }
  return result;
}
