#ifndef ZARLO_TEST_HOOKS_H_
#define ZARLO_TEST_HOOKS_H_

#include <cstddef>

#include "area_file.h"
#include "area_scan.h"
#include "output.h"
#include "run_settings.h"

// Seams for the tests, fuzzers and benchmarks: the scan and an output block
// in memory of a size the caller chooses, where the program itself takes
// the host's block sizes (area_scan.h, output.h).

/// ScanAreas reading in blocks of `block_bytes`, rounded down to whole
/// records (at least one; 0 takes the host's read size), into `block`: the
/// caller's memory for that many records, or nullptr for memory the scan
/// takes itself.
ScanResult ScanAreasInBlock(const ScanStreams& streams, const RunSettings& settings,
                            std::size_t block_bytes, area_file* block);

/// Opens `block` on `handle`, gathering in the caller's `size` bytes at
/// `storage` (at least kLargestReserve), which must outlive the block's use.
void OpenOutputIn(OutputBlock& block, int handle, char* storage, std::size_t size);

#endif  // ZARLO_TEST_HOOKS_H_
