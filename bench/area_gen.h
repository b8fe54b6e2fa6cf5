/*
 * The benchmarks' FILECFG.PRO records, shared by make_areas.c and
 * scan_bench.cc. The same sequence of calls always gives the same bytes, so a
 * smaller file is a prefix of a larger one. Texts vary in length as real ones
 * do, so that no branch of the scan is predicted for free:
 * - names and directories of 20 to 60 characters, names partly in CP437
 *   (accented Spanish letters);
 * - one field in five carries stale bytes after its NUL, as ProBoard leaves
 *   them when a text is shortened;
 * - 5% empty slots (two in five all zero, the others a deleted area: a
 *   leading NUL before the old text), 8% level 65535, 10% any level below,
 *   the rest 0 to 99; 10% of the areas have type 1 (XOR's second list).
 */
#ifndef ZARLO_BENCH_AREA_GEN_H_
#define ZARLO_BENCH_AREA_GEN_H_

#include <stdint.h>
#include <string.h>

enum { kAreaGenRecord = 266 };

struct area_gen {
  uint64_t state;
};

static inline void area_gen_init(struct area_gen *gen) { gen->state = 0x5A524C4F2026ull; }

/* A number below `below` (xorshift). */
static inline uint32_t area_gen_next(struct area_gen *gen, uint32_t below) {
  gen->state ^= gen->state << 13;
  gen->state ^= gen->state >> 7;
  gen->state ^= gen->state << 17;
  return (uint32_t)((gen->state >> 16) % below);
}

/* Fills an 80-byte field with `prefix` and letters up to 20 to 60 characters,
 * a NUL, and sometimes stale bytes after it. */
static inline void area_gen_text(struct area_gen *gen, unsigned char *field, const char *prefix,
                                 const char *alphabet) {
  const uint32_t letters = (uint32_t)strlen(alphabet);
  const size_t length = 20 + area_gen_next(gen, 41);
  size_t n = strlen(prefix);
  memcpy(field, prefix, n);
  while (n < length) field[n++] = (unsigned char)alphabet[area_gen_next(gen, letters)];
  field[n] = 0;
  if (area_gen_next(gen, 5) == 0)
    for (size_t i = n + 1; i < 80; ++i) field[i] = (unsigned char)alphabet[area_gen_next(gen, letters)];
}

/* The next record. */
static inline void area_gen_record(struct area_gen *gen, unsigned char record[kAreaGenRecord]) {
  /* CP437 for a e i o u with acute, n N with tilde, u with diaeresis. */
  static const char kNameLetters[] =
      "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789-"
      "\xA0\x82\xA1\xA2\xA3\xA4\xA5\x81";
  static const char kPathLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_\\";
  memset(record, 0, kAreaGenRecord);
  const uint32_t slot = area_gen_next(gen, 100);
  if (slot >= 2) {
    area_gen_text(gen, record, "", kNameLetters);
    area_gen_text(gen, record + 80, "C:\\PB\\LISTS\\", kPathLetters);
    area_gen_text(gen, record + 160, "C:\\FILES\\", kPathLetters);
    if (slot < 5) record[0] = 0; /* a deleted area keeps its old text */
  }
  const uint32_t kind = area_gen_next(gen, 100);
  const unsigned level = kind < 8    ? 65535u
                         : kind < 18 ? area_gen_next(gen, 65535)
                                     : area_gen_next(gen, 100);
  record[240] = (unsigned char)(level & 0xff);
  record[241] = (unsigned char)(level >> 8);
  record[246] = (unsigned char)(area_gen_next(gen, 10) == 0);
}

#endif /* ZARLO_BENCH_AREA_GEN_H_ */
