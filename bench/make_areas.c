/*
 * Writes a FILECFG.PRO of COUNT area records to PATH, for the benchmarks. The
 * same COUNT always gives the same bytes, and a smaller COUNT gives a prefix
 * of a larger one. Texts vary in length as real ones do, so that no branch
 * of the scan is predicted for free:
 * - names and directories of 20 to 60 characters, names partly in CP437
 *   (accented Spanish letters);
 * - one field in five carries stale bytes after its NUL, as ProBoard leaves
 *   them when a text is shortened;
 * - 5% empty slots (two in five all zero, the others a deleted area: a
 *   leading NUL before the old text), 8% level 65535, 10% any level below,
 *   the rest 0 to 99; 10% of the areas have type 1 (XOR's second list).
 *
 * Usage: zarlo_make_areas PATH COUNT
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint64_t state = 0x5A524C4F2026ull;

static uint32_t next(uint32_t below) { /* a small xorshift generator */
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return (uint32_t)((state >> 16) % below);
}

/* Fills an 80-byte field with a text of 20 to 60 characters from `alphabet`,
 * NUL-terminated, and sometimes stale bytes after the NUL. */
static void text(unsigned char *field, const char *prefix, const unsigned char *alphabet,
                 size_t letters) {
  const size_t length = 20 + next(41);
  size_t n = strlen(prefix);
  memcpy(field, prefix, n);
  while (n < length) field[n++] = alphabet[next((uint32_t)letters)];
  field[n] = 0;
  if (next(5) == 0)
    for (size_t i = n + 1; i < 80; ++i) field[i] = alphabet[next((uint32_t)letters)];
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s PATH COUNT\n", argv[0]);
    return 2;
  }
  FILE *out = fopen(argv[1], "wb");
  if (out == NULL) {
    perror(argv[1]);
    return 1;
  }
  static const unsigned char name_letters[] =
      "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789-"
      "\xA0\x82\xA1\xA2\xA3\xA4\xA5\x81"; /* CP437: a e i o u with acute, n N tilde, u diaeresis */
  static const unsigned char path_letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_\\";
  const long count = strtol(argv[2], NULL, 10);
  unsigned char record[266];
  for (long i = 0; i < count; ++i) {
    memset(record, 0, sizeof record);
    const uint32_t slot = next(100);
    if (slot >= 2) {
      text(record, "", name_letters, sizeof name_letters - 1);
      text(record + 80, "C:\\PB\\LISTS\\", path_letters, sizeof path_letters - 1);
      text(record + 160, "C:\\FILES\\", path_letters, sizeof path_letters - 1);
      if (slot < 5) record[0] = 0; /* a deleted area keeps its old text */
    }
    const uint32_t kind = next(100);
    const unsigned level = kind < 8 ? 65535u : kind < 18 ? next(65535) : next(100);
    record[240] = (unsigned char)(level & 0xff);
    record[241] = (unsigned char)(level >> 8);
    record[246] = (unsigned char)(next(10) == 0);
    if (fwrite(record, sizeof record, 1, out) != 1) {
      perror(argv[1]);
      return 1;
    }
  }
  if (fclose(out) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
