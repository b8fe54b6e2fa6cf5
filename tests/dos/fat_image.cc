/*
 * Builds a 160 KB FAT12 floppy image in memory from a map of file names to contents, and reads or
 * checks such an image afterwards. The image is one string laid out by fixed sector numbers: boot
 * sector, two FAT copies, root directory, data. MakeImage writes entries through AddFile, which
 * hands out clusters in rising order and links them with SetFatEntry. ReadImage, FreeBytes and
 * AllocationProblem walk the same bytes by these constants, not by the values in the boot sector,
 * so they suit this geometry only.
 */
#include "fat_image.h"

#include <algorithm>
#include <stdexcept>

namespace fat {
namespace {

constexpr std::size_t kSector = 512;
constexpr std::size_t kSectors = 320;
constexpr std::size_t kFatStart = 1;       // after the boot sector
constexpr std::size_t kFatSectors = 1;     // two copies
constexpr std::size_t kRootStart = 3;
constexpr std::size_t kRootEntries = 64;   // 4 sectors
constexpr std::size_t kDirectoryEntries = kSector / 32;  // a directory's one cluster
constexpr std::size_t kDataStart = 7;
// 320 sectors less the 7 before the data leave 313 one-sector clusters, so valid numbers are 2 to
// 314 and the loops stop below kClusters + 2.
constexpr unsigned kClusters = 313;        // numbered from 2
constexpr unsigned kEndOfChain = 0xFFF;

void Put16(std::string& image, std::size_t at, unsigned value) {
  image[at] = static_cast<char>(value & 0xFF);
  image[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& image, std::size_t at, unsigned long value) {
  Put16(image, at, value & 0xFFFF);
  Put16(image, at + 2, (value >> 16) & 0xFFFF);
}

unsigned Get16(const std::string& image, std::size_t at) {
  // The casts keep bytes of 0x80 and up from being sign-extended where char is signed.
  return static_cast<unsigned char>(image[at]) | (static_cast<unsigned char>(image[at + 1]) << 8);
}

unsigned long Get32(const std::string& image, std::size_t at) {
  return Get16(image, at) | (static_cast<unsigned long>(Get16(image, at + 2)) << 16);
}

// Both FAT copies get the same value; FatEntry reads only the first.
void SetFatEntry(std::string& image, unsigned cluster, unsigned value) {
  for (std::size_t copy = 0; copy < 2; ++copy) {
    // Entries are 12 bits, so two share three bytes: cluster 2 has byte 3 and the low half of byte
    // 4, cluster 3 the high half of byte 4 and byte 5. The masks below keep the neighbour's half.
    const std::size_t at = (kFatStart + copy * kFatSectors) * kSector + cluster * 3 / 2;
    auto& low = reinterpret_cast<unsigned char&>(image[at]);
    auto& high = reinterpret_cast<unsigned char&>(image[at + 1]);
    if (cluster % 2 == 0) {
      low = static_cast<unsigned char>(value & 0xFF);
      high = static_cast<unsigned char>((high & 0xF0) | ((value >> 8) & 0x0F));
    } else {
      low = static_cast<unsigned char>((low & 0x0F) | ((value & 0x0F) << 4));
      high = static_cast<unsigned char>((value >> 4) & 0xFF);
    }
  }
}

unsigned FatEntry(const std::string& image, unsigned cluster) {
  const std::size_t at = kFatStart * kSector + cluster * 3 / 2;
  const unsigned pair = Get16(image, at);
  return cluster % 2 == 0 ? (pair & 0xFFF) : (pair >> 4);
}

// "NAME.EXT" as the 11 bytes of a directory entry.
std::string EntryName(const std::string& name) {
  const std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  // Checked before the padding, since resize would silently cut a longer name. "FILECFG.PRO"
  // becomes "FILECFG PRO"; letters keep their case.
  if (base.empty() || base.size() > 8 || ext.size() > 3)
    throw std::runtime_error("not an 8.3 name: " + name);
  base.resize(8, ' ');
  ext.resize(3, ' ');
  return base + ext;
}

// A directory entry at `at` for `bytes` in clusters from `next` on; a
// directory's size is 0.
void AddFile(std::string& image, std::size_t at, const std::string& name, const std::string& bytes,
             unsigned attributes, unsigned& next) {
  const unsigned count = static_cast<unsigned>((bytes.size() + kSector - 1) / kSector);
  // next may end at 315, one past the last cluster. The test comes before the first write, so a
  // file that does not fit leaves the image unchanged.
  if (next + count > kClusters + 2) throw std::runtime_error("image full: " + name);
  image.replace(at, 11, EntryName(name));
  image[at + 11] = static_cast<char>(attributes);  // archive, read-only, directory
  Put16(image, at + 24, (46u << 9) | (1u << 5) | 1u);  // 1 Jan 2026
  // An empty file owns no cluster: its start is 0 and next stays where it was.
  Put16(image, at + 26, count > 0 ? next : 0);
  Put32(image, at + 28, (attributes & 0x10) != 0 ? 0 : bytes.size());
  for (unsigned i = 0; i < count; ++i) {
    SetFatEntry(image, next + i, i + 1 < count ? next + i + 1 : kEndOfChain);
    // Cluster 2 is the first data sector, hence the - 2. The length replaced equals the length
    // inserted, so the image keeps its size: 600 bytes go in as 512 and 88, and the rest of the
    // second sector stays zero.
    image.replace((kDataStart + next + i - 2) * kSector, std::min(kSector, bytes.size() - i * kSector),
                  bytes.substr(i * kSector, kSector));
  }
  next += count;
}

}  // namespace

std::string MakeImage(const std::map<std::string, std::string>& files,
                      const std::set<std::string>& read_only) {
  // Zero bytes already mean free clusters in the FAT and unused entries in the root, so only what
  // is in use has to be written.
  std::string image(kSectors * kSector, '\0');
  // Boot sector with the BIOS parameter block of a 160 KB floppy.
  image[0] = static_cast<char>(0xEB);
  image[1] = 0x3C;
  image[2] = static_cast<char>(0x90);
  image.replace(3, 8, "ZARLOTST");
  Put16(image, 11, kSector);
  image[13] = 1;  // sectors a cluster
  Put16(image, 14, 1);  // reserved sectors
  image[16] = 2;  // FATs
  Put16(image, 17, kRootEntries);
  Put16(image, 19, kSectors);
  image[21] = static_cast<char>(0xFE);  // media
  Put16(image, 22, kFatSectors);
  Put16(image, 24, 8);  // sectors a track
  Put16(image, 26, 1);  // heads
  Put16(image, 510, 0xAA55);
  // Entries 0 and 1 belong to no cluster; the low byte of entry 0 repeats the media byte 0xFE.
  SetFatEntry(image, 0, 0xFFE);
  SetFatEntry(image, 1, 0xFFF);
  unsigned next = 2;
  std::size_t entry = 0;
  // The root's files, then each directory of one cluster with its files.
  std::map<std::string, std::map<std::string, std::string>> directories;
  for (const auto& [name, bytes] : files) {
    const std::size_t slash = name.find('/');
    if (slash != std::string::npos) {
      directories[name.substr(0, slash)][name.substr(slash + 1)] = bytes;
      continue;
    }
    if (entry == kRootEntries) throw std::runtime_error("root directory full");
    AddFile(image, kRootStart * kSector + entry++ * 32, name, bytes, read_only.count(name) ? 0x21 : 0x20, next);
  }
  for (const auto& [directory, inside] : directories) {
    // Two of the 16 entries go to "." and "..", which leaves 14 for files.
    if (entry == kRootEntries || inside.size() > kDirectoryEntries - 2)
      throw std::runtime_error("directory full: " + directory);
    // Taken before AddFile moves next on: this is the cluster the directory is about to get, and
    // its entries are written there.
    const unsigned cluster = next;
    AddFile(image, kRootStart * kSector + entry++ * 32, directory, std::string(kSector, '\0'), 0x10, next);
    const std::size_t at = (kDataStart + cluster - 2) * kSector;
    image.replace(at, 11, ".          ");
    image[at + 11] = 0x10;
    Put16(image, at + 26, cluster);
    // The start cluster of ".." stays 0, which stands for the root directory.
    image.replace(at + 32, 11, "..         ");
    image[at + 32 + 11] = 0x10;
    std::size_t slot = 2;
    for (const auto& [name, bytes] : inside) AddFile(image, at + slot++ * 32, name, bytes, 0x20, next);
  }
  return image;
}

std::map<std::string, std::string> ReadImage(const std::string& image) {
  std::map<std::string, std::string> files;
  if (image.size() != kSectors * kSector) throw std::runtime_error("not a 160 KB image");
  for (std::size_t entry = 0; entry < kRootEntries; ++entry) {
    const std::size_t at = kRootStart * kSector + entry * 32;
    const unsigned char first = static_cast<unsigned char>(image[at]);
    if (first == 0) break;
    if (first == 0xE5 || (image[at + 11] & 0x18) != 0) continue;  // deleted, volume, directory
    std::string base = image.substr(at, 8), ext = image.substr(at + 8, 3);
    // For an extension of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // the whole string is erased.
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    const std::string name = ext.empty() ? base : base + "." + ext;
    std::size_t size = Get32(image, at + 28);
    std::string bytes;
    // A number outside 2 to 314 ends the chain, 0xFFF included. The size test also ends it, so a
    // chain that loops cannot run forever.
    for (unsigned cluster = Get16(image, at + 26); cluster >= 2 && cluster < kClusters + 2 &&
                                                   bytes.size() < size;
         cluster = FatEntry(image, cluster))
      bytes += image.substr((kDataStart + cluster - 2) * kSector, kSector);
    // Cuts the last sector's padding; a chain too short for the size gives just the bytes it has.
    bytes.resize(std::min(size, bytes.size()));
    files[name] = bytes;
  }
  return files;
}

// Expects an image of full size, as the length is not tested here. With no files the result is 313
// * 512 = 160256.
std::size_t FreeBytes(const std::string& image) {
  std::size_t free = 0;
  for (unsigned cluster = 2; cluster < kClusters + 2; ++cluster)
    if (FatEntry(image, cluster) == 0) free += kSector;
  return free;
}

// Returns the first problem found, or an empty string if there is none. Only files in the root
// claim clusters; directory entries are skipped.
std::string AllocationProblem(const std::string& image) {
  if (image.size() != kSectors * kSector) return "not a 160 KB image";
  std::string owner(kClusters + 2, '\0');
  for (std::size_t entry = 0; entry < kRootEntries; ++entry) {
    const std::size_t at = kRootStart * kSector + entry * 32;
    const unsigned char first = static_cast<unsigned char>(image[at]);
    if (first == 0) break;
    if (first == 0xE5 || (image[at + 11] & 0x18) != 0) continue;
    const std::string name = image.substr(at, 11);
    // Rounds up to whole clusters: 513 bytes need 2, and 0 bytes need none.
    const std::size_t needed = (Get32(image, at + 28) + kSector - 1) / kSector;
    std::size_t length = 0;
    for (unsigned cluster = Get16(image, at + 26); cluster >= 2 && cluster < kClusters + 2;
         cluster = FatEntry(image, cluster)) {
      if (owner[cluster] != 0) return "cluster " + std::to_string(cluster) + " in two chains (" + name + ")";
      owner[cluster] = 1;
      // One cluster too many is enough to fail the comparison below, so the length reported is at
      // most needed + 1.
      if (++length > needed) break;
    }
    if (length != needed)
      return name + ": a chain of " + std::to_string(length) + " clusters for " + std::to_string(needed);
  }
  // Runs after all root chains are marked, so a cluster still unowned but not free in the FAT is a
  // lost one.
  for (unsigned cluster = 2; cluster < kClusters + 2; ++cluster)
    if (FatEntry(image, cluster) != 0 && owner[cluster] == 0)
      return "cluster " + std::to_string(cluster) + " in use by no file";
  return std::string();
}

}  // namespace fat
