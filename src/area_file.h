#ifndef ZARLO_AREA_FILE_H_
#define ZARLO_AREA_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

/// One file-area record of FILECFG.PRO, byte for byte as stored: fields lie
/// back to back, integers are little-endian, texts are NUL-terminated within
/// their 80 bytes. Only byte arrays, so the layout has no padding.
struct area_file {
  unsigned char name[80];      //   0  area name; first byte 0 marks an empty slot
  unsigned char listpath[80];  //  80  the area's file-list path
  unsigned char filepath[80];  // 160  directory holding the area's files
  unsigned char level[2];      // 240  16-bit unsigned access level
  unsigned char flags[4];      // 242  32-bit signed, not consulted
  unsigned char type[1];       // 246  8-bit signed; XOR: non-zero goes to the second list
  unsigned char maxfiles[2];   // 247  16-bit signed, not consulted
  unsigned char maxkb[2];      // 249  16-bit signed, not consulted
  unsigned char notops[1];     // 251  not consulted
  unsigned char free[1];       // 252  not consulted
  unsigned char groups[4];     // 253  not consulted
  unsigned char allGroups[1];  // 257  not consulted
  unsigned char minAge[1];     // 258  not consulted
  unsigned char flagsNot[4];   // 259  32-bit signed, not consulted
  unsigned char extra[3];      // 263  not consulted
};

/// Size of one record on disk.
constexpr std::size_t kAreaRecordSize = 266;
static_assert(sizeof(area_file) == kAreaRecordSize, "area_file must match the on-disk record");
static_assert(offsetof(area_file, listpath) == 80 && offsetof(area_file, filepath) == 160 &&
                  offsetof(area_file, level) == 240 && offsetof(area_file, flags) == 242 &&
                  offsetof(area_file, type) == 246 && offsetof(area_file, maxfiles) == 247 &&
                  offsetof(area_file, maxkb) == 249 && offsetof(area_file, notops) == 251 &&
                  offsetof(area_file, free) == 252 && offsetof(area_file, groups) == 253 &&
                  offsetof(area_file, allGroups) == 257 && offsetof(area_file, minAge) == 258 &&
                  offsetof(area_file, flagsNot) == 259 && offsetof(area_file, extra) == 263,
              "area_file's fields must sit at their offsets in the on-disk record");

/// The length of a text field's text: the bytes up to its NUL, or all 80
/// when it holds none.
inline std::size_t FieldLength(const unsigned char (&field)[80]) {
  const void* end = std::memchr(field, 0, sizeof field);
  return end != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(end) - field)
                        : sizeof field;
}

/// The record's access level.
inline std::uint16_t AreaLevel(const area_file& area) {
  return static_cast<std::uint16_t>(area.level[0] | (area.level[1] << 8));
}

/// True when the record's type sends it to XOR's second list.
inline bool IsSecondXorList(const area_file& area) { return area.type[0] != 0; }

/// True when the area has a name and a level strictly below `nivel`.
inline bool IsAreaListed(const area_file& area, std::uint16_t nivel) {
  return area.name[0] != 0 && AreaLevel(area) < nivel;
}

#endif  // ZARLO_AREA_FILE_H_
