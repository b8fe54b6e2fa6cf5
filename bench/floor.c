/*
 * The floor for ZARLO's default run: the least work that reads FILECFG.PRO and
 * writes the same list and echo, in plain C, as fast as we could make it. For
 * every record with a name and a level below 65535 it writes the name and a
 * line feed to standard output and the file directory and a line feed to LIST.
 * Texts end at their NUL or after 80 bytes; a trailing partial record is
 * ignored. bench/compare.sh times ZARLO against it.
 *
 * Usage: zarlo_floor FILECFG.PRO LIST
 *
 * - The file is read through a sliding mmap window of about 1 MiB (a whole
 *   number of pages and of records), unmapped as it goes: nothing is copied
 *   and memory stays flat. read(2) into a buffer was 3-8% slower here.
 * - Each field is copied whole (80 bytes, a fixed-size copy the compiler
 *   inlines) and its end found with memchr; the line feed then overwrites the
 *   byte after the text. Fewer instructions than a variable-length copy or a
 *   word-at-a-time search in C (105 against 119 to 127 per record).
 * - Output is gathered in two buffers and handed to write(2) in 128 KiB
 *   blocks; larger blocks measured the same.
 * - LIST is removed and created anew, as ZARLO's list is a new file renamed
 *   onto the old one.
 *
 * It maps no DOS paths, makes no backup and shows no screens, and the file
 * must not shrink while it runs (a mapped page past the end would fault):
 * only the hot path, so that a real run can be put beside it.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum {
  kRecord = 266,
  kField = 80,
  kFilepath = 160,
  kLevel = 240,
  kWindowMin = 1 << 20,
  kOutBlock = 128 << 10,
};

struct out {
  int fd;
  const char *what;
  size_t len;
  char buf[kOutBlock + kField]; /* one whole field fits past the mark */
};

static struct out echo_out = {1, "standard output", 0, {0}};
static struct out list_out = {-1, NULL, 0, {0}};

static void die(const char *what) {
  fprintf(stderr, "zarlo_floor: %s: %s\n", what, strerror(errno));
  exit(2);
}

static void drain(struct out *o) {
  const char *p = o->buf;
  size_t left = o->len;
  while (left > 0) {
    ssize_t n = write(o->fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      die(o->what);
    }
    p += n;
    left -= (size_t)n;
  }
  o->len = 0;
}

static inline void line(struct out *o, const unsigned char *text) {
  char *to = o->buf + o->len;
  memcpy(to, text, kField);
  const unsigned char *nul = memchr(text, 0, kField);
  size_t n = nul != NULL ? (size_t)(nul - text) : kField;
  to[n] = '\n';
  o->len += n + 1;
  if (o->len >= kOutBlock) drain(o);
}

/* The smallest multiple of both the page size and the record size, times
 * whatever brings it to kWindowMin: every window starts on a page and a record. */
static size_t window_size(void) {
  size_t page = (size_t)sysconf(_SC_PAGESIZE), a = page, b = kRecord;
  while (b != 0) {
    size_t t = a % b;
    a = b;
    b = t;
  }
  size_t unit = page / a * kRecord;
  return (kWindowMin + unit - 1) / unit * unit;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: zarlo_floor FILECFG.PRO LIST\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) die(argv[1]);
  struct stat st;
  if (fstat(fd, &st) != 0) die(argv[1]);
  list_out.what = argv[2];
  if (unlink(argv[2]) != 0 && errno != ENOENT) die(argv[2]);
  list_out.fd = open(argv[2], O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (list_out.fd < 0) die(argv[2]);

  size_t whole = (size_t)(st.st_size - st.st_size % kRecord);
  size_t window = window_size();
  for (size_t off = 0; off < whole; off += window) {
    size_t len = whole - off < window ? whole - off : window;
    const unsigned char *map = mmap(NULL, len, PROT_READ, MAP_PRIVATE, fd, (off_t)off);
    if (map == MAP_FAILED) die(argv[1]);
    for (const unsigned char *r = map; r < map + len; r += kRecord) {
      unsigned level = r[kLevel] | (unsigned)r[kLevel + 1] << 8;
      if (r[0] == 0 || level >= 65535u) continue;
      line(&echo_out, r);
      line(&list_out, r + kFilepath);
    }
    munmap((void *)map, len);
  }
  drain(&echo_out);
  drain(&list_out);
  if (close(list_out.fd) != 0) die(argv[2]);
  return 0;
}
