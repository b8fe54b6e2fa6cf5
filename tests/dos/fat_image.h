#ifndef ZARLO_TESTS_DOS_FAT_IMAGE_H_
#define ZARLO_TESTS_DOS_FAT_IMAGE_H_

#include <cstddef>
#include <map>
#include <set>
#include <string>

// A 160 KB FAT12 floppy image (single-sided, 8 sectors a track), which
// DOSBox mounts as a drive whose size it enforces: the DOS tests' full disk.
// Files live in the root directory, stored contiguously.
namespace fat {

/// Bytes of the data area: 313 clusters of 512 bytes.
constexpr std::size_t kDataBytes = 313 * 512;

/// An image holding `files` (8.3 upper-case names to bytes) in the root,
/// and in directories of one cluster (14 files) for names "DIR/NAME.EXT";
/// those of the root named in `read_only` have DOS's read-only attribute. Throws
/// std::runtime_error when they do not fit.
std::string MakeImage(const std::map<std::string, std::string>& files,
                      const std::set<std::string>& read_only = {});

/// The root directory's files of an image, by name ("NAME.EXT").
std::map<std::string, std::string> ReadImage(const std::string& image);

/// Free bytes of an image (whole free clusters).
std::size_t FreeBytes(const std::string& image);

/// Why the image's allocation is not sound, or "" when it is: every
/// root file's chain as long as its size needs, no cluster in two chains,
/// none in use outside a chain.
std::string AllocationProblem(const std::string& image);

}  // namespace fat

#endif  // ZARLO_TESTS_DOS_FAT_IMAGE_H_
