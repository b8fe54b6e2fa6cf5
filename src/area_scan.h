#ifndef ZARLO_AREA_SCAN_H_
#define ZARLO_AREA_SCAN_H_

#include <cstdint>
#include <cstdio>

#include "area_file.h"
#include "run_settings.h"

/// The open streams the scan works on.
struct ScanStreams {
  std::FILE* fp1 = nullptr;   ///< FILECFG.PRO, read from its start.
  std::int64_t fp1_final = 0; ///< Size of FILECFG.PRO, measured before the scan.
  std::FILE* fp2 = nullptr;   ///< Main list.
  std::FILE* fp3 = nullptr;   ///< XOR's second list (target 2 only); may equal fp2.
  std::FILE* echo = nullptr;  ///< Where area names are echoed (standard output).
  bool echo_utf8 = false;     ///< Echo names converted from CP437 to UTF-8 (a UTF-8 terminal).
};

/// What the scan did.
struct ScanResult {
  std::int64_t records = 0;  ///< Whole records read.
  std::int64_t listed = 0;   ///< Areas written to a list.
  bool read_failed = false;  ///< The file could not be read up to its measured size.
};

/// Reads every whole record of `fp1` up to `fp1_final`, front to back, and
/// writes each listed area in the target's format. A trailing partial record
/// is ignored; a short read (a file that shrank) ends the scan.
ScanResult ScanAreas(const ScanStreams& streams, const RunSettings& settings);

/// Writes one area's line in the target's format and echoes its name.
void WriteArea(const area_file& area, const ScanStreams& streams, const RunSettings& settings);

#endif  // ZARLO_AREA_SCAN_H_
