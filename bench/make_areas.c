/*
 * Writes a FILECFG.PRO of COUNT area records to PATH, for the benchmarks:
 * every tenth slot is empty and every twentieth has level 65535 (so neither
 * is listed), the rest are named areas with directories of a realistic length.
 *
 * Usage: zarlo_make_areas PATH COUNT
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
  long count = strtol(argv[2], NULL, 10);
  unsigned char record[266];
  for (long i = 0; i < count; ++i) {
    memset(record, 0, sizeof record);
    if (i % 10 != 9) {
      snprintf((char *)record, 80, "Area %ld: files for the nightly request run", i);
      snprintf((char *)record + 80, 80, "C:\\PB\\LISTS\\AREA%06ld.LST", i);
      snprintf((char *)record + 160, 80, "C:\\FILES\\GROUP%03ld\\AREA%06ld\\", i % 1000, i);
    }
    unsigned level = (i % 20 == 19) ? 65535u : (unsigned)(i % 500);
    record[240] = (unsigned char)(level & 0xff);
    record[241] = (unsigned char)(level >> 8);
    record[246] = (unsigned char)(i % 3 == 0);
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
