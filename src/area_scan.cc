#include "area_scan.h"

#include <cstring>

#include "cp437.h"

namespace {

void PutText(std::string_view text, std::FILE* out) {
  std::fwrite(text.data(), 1, text.size(), out);
}

// The level as an unsigned decimal: a JFreq line never shows a negative level.
void PutLevel(std::uint16_t level, std::FILE* out) {
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + level % 10);
    level = static_cast<std::uint16_t>(level / 10);
  } while (level != 0);
  while (count > 0) std::fputc(digits[--count], out);
}

}  // namespace

void WriteArea(const area_file& area, const ScanStreams& streams, const RunSettings& settings) {
  // The lists always get the bytes as stored; only a UTF-8 terminal gets the
  // names converted, which also keeps control bytes from reaching it.
  if (streams.echo_utf8)
    cp437::PutAsUtf8(FieldText(area.name), streams.echo);
  else
    PutText(FieldText(area.name), streams.echo);
  std::fputc('\n', streams.echo);
  if (settings.request == kTargetJfreq) {
    PutText(FieldText(area.filepath), streams.fp2);
    std::fputs("  ", streams.fp2);
    PutText(FieldText(area.listpath), streams.fp2);
    std::fputs("  ", streams.fp2);
    PutLevel(settings.nivel_jfreq ? AreaLevel(area) : 0, streams.fp2);
    std::fputc('\n', streams.fp2);
    return;
  }
  std::FILE* out =
      (settings.request == kTargetXor && IsSecondXorList(area)) ? streams.fp3 : streams.fp2;
  PutText(FieldText(area.filepath), out);
  std::fputc('\n', out);
}

ScanResult ScanAreas(const ScanStreams& streams, const RunSettings& settings) {
  ScanResult result;
  const std::int64_t whole_records =
      streams.fp1_final > 0 ? streams.fp1_final / static_cast<std::int64_t>(kAreaRecordSize) : 0;
  area_file areas;
  std::memset(&areas, 0, sizeof areas);
  while (result.records < whole_records) {
    if (std::fread(&areas, kAreaRecordSize, 1, streams.fp1) != 1) {
      // The file ended early (it shrank during the run) or could not be read.
      result.read_failed = std::ferror(streams.fp1) != 0;
      break;
    }
    ++result.records;
    if (!IsAreaListed(areas, settings.nivel)) continue;
    WriteArea(areas, streams, settings);
    ++result.listed;
  }
  return result;
}
