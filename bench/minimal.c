/*
 * The least a program can do for ZARLO's default run: read FILECFG.PRO in
 * 266-byte records, and for each area with a name and a level below 65535
 * echo the name on standard output and write the directory as a line of the
 * list. The yardstick for bench/compare.sh.
 *
 * Usage: zarlo_minimal FILECFG.PRO LIST
 */
#include <stdio.h>
#include <string.h>

static void put_field(const unsigned char *field, FILE *out) {
  const unsigned char *end = memchr(field, 0, 80);
  fwrite(field, 1, end ? (size_t)(end - field) : 80, out);
  putc('\n', out);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s FILECFG.PRO LIST\n", argv[0]);
    return 2;
  }
  FILE *in = fopen(argv[1], "rb");
  FILE *list = fopen(argv[2], "wb");
  if (in == NULL || list == NULL) return 1;
  unsigned char record[266];
  while (fread(record, sizeof record, 1, in) == 1) {
    unsigned level = record[240] | (record[241] << 8);
    if (record[0] == 0 || level >= 65535u) continue;
    put_field(record, stdout);
    put_field(record + 160, list);
  }
  return fclose(list) != 0 || fflush(stdout) != 0;
}
