#ifndef ZARLO_AREA_SCAN_H_
#define ZARLO_AREA_SCAN_H_

#include <cstdint>

#include "area_file.h"
#include "host/console.h"
#include "output.h"
#include "run_settings.h"

/// What the scan reads and writes.
struct ScanStreams {
  int fp1 = -1;                ///< FILECFG.PRO's handle, read from its start.
  std::int64_t fp1_final = 0;  ///< Size of FILECFG.PRO, measured before the scan.
  OutputBlock* fp2 = nullptr;  ///< Main list.
  OutputBlock* fp3 = nullptr;  ///< XOR's second list (target 2 only); may equal fp2.
  OutputBlock* echo = nullptr; ///< Where area names are echoed (standard output).
  /// How names are shown: as they are, as UTF-8 glyphs, or as printable ASCII.
  host::StdoutKind echo_kind = host::StdoutKind::kRedirected;
};

/// What the scan did.
struct ScanResult {
  std::int64_t records = 0;  ///< Whole records read.
  std::int64_t listed = 0;   ///< Areas written to a list.
  bool read_failed = false;  ///< The file could not be read up to its measured size.
  int read_error = 0;        ///< The host's error when it could not.
};

/// Reads every whole record of `fp1` up to `fp1_final`, front to back, in
/// blocks of the host's read size, and writes each listed area in the
/// target's format. A trailing partial record is ignored; a file that ends
/// early (it shrank) ends the scan.
ScanResult ScanAreas(const ScanStreams& streams, const RunSettings& settings);

#endif  // ZARLO_AREA_SCAN_H_
