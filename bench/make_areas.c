/*
 * Writes a FILECFG.PRO of COUNT area records to PATH, for the benchmarks
 * (records as area_gen.h describes them).
 *
 * Usage: zarlo_make_areas PATH COUNT
 */
#include <stdio.h>
#include <stdlib.h>

#include "area_gen.h"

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
  const long count = strtol(argv[2], NULL, 10);
  struct area_gen gen;
  area_gen_init(&gen);
  unsigned char record[kAreaGenRecord];
  for (long i = 0; i < count; ++i) {
    area_gen_record(&gen, record);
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
