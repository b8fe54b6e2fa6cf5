/*
 * Checks how one fixed-size area record is read from raw bytes and when it counts as listed. Rows
 * are encoded to file bytes, copied into an area_file and then queried through the record helpers.
 * Text ends at the first NUL or at the field's 80 bytes, and an area is listed only with a name
 * and a level strictly below the limit.
 */
#include "area_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_util.h"

namespace {

// Copies the bytes over the struct, so the string must hold at least sizeof area bytes; a shorter
// one would be read past its end.
area_file Decode(const std::string& bytes) {
  area_file area;
  std::memcpy(&area, bytes.data(), sizeof area);
  return area;
}

// A text field's text as the scan takes it: the field's bytes up to FieldLength.
std::string FieldText(const unsigned char (&field)[80]) {
  return std::string(reinterpret_cast<const char*>(field), FieldLength(field));
}

TEST(AreaFile, DecodesTextsLevelAndType) {
  // The level 0x1234 has two different bytes, so swapped bytes would show, and the type -3 shows
  // that a negative type also selects the second XOR list.
  const area_file area = Decode(
      EncodeArea({"Utilidades", "C:\\PB\\UTIL\\FILES.BBS", "C:\\PB\\UTIL", 0x1234, -3}));
  EXPECT_EQ(FieldText(area.name), "Utilidades");
  EXPECT_EQ(FieldText(area.listpath), "C:\\PB\\UTIL\\FILES.BBS");
  EXPECT_EQ(FieldText(area.filepath), "C:\\PB\\UTIL");
  EXPECT_EQ(AreaLevel(area), 0x1234);  // little-endian: 0x34 then 0x12
  EXPECT_EQ(area.level[0], 0x34);
  EXPECT_TRUE(IsSecondXorList(area));
}

TEST(AreaFile, TextWithoutNulIsBoundedAtItsField) {
  // Eighty bytes fill the field and leave no room for a NUL, so only the field's size can stop the
  // text.
  const std::string full(80, 'N');
  std::string bytes = EncodeArea({full, full, full, 1, 0});
  const area_file area = Decode(bytes);
  EXPECT_EQ(FieldText(area.name), full);
  EXPECT_EQ(FieldText(area.filepath), full);
}

TEST(AreaFile, TextStopsAtTheFirstNul) {
  std::string bytes = EncodeArea({"AB", "", "", 0, 0});
  bytes[3] = 'Z';  // bytes after the terminating NUL do not belong to the name
  EXPECT_EQ(FieldText(Decode(bytes).name), "AB");
}

TEST(AreaFile, SelectionByNameAndLevel) {
  const struct {
    AreaRow row;
    std::uint16_t nivel;
    bool listed;
  } cases[] = {
      {{"A", "", "", 0, 0}, 65535, true},
      {{"A", "", "", 65534, 0}, 65535, true},
      {{"A", "", "", 65535, 0}, 65535, false},
      {{"", "L", "F", 0, 0}, 65535, false},  // empty slot, other fields filled
      {{"A", "", "", 9, 0}, 10, true},
      {{"A", "", "", 10, 0}, 10, false},
      {{"A", "", "", 0, 0}, 0, false},
      {{"A", "", "", 40000, 0}, 40001, true},  // compared unsigned
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAreaListed(Decode(EncodeArea(c.row)), c.nivel), c.listed)
        << c.row.name << " level " << c.row.level << " nivel " << c.nivel;
  }
}

}  // namespace
