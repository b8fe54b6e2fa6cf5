/*
 * Times two commands alternately and reports the median per-pair ratio A/B.
 *
 * Usage: zarlo_pairs [--pairs N] [--settle DIR]... [--show] -- A [ARGS...] -- B [ARGS...]
 *
 * One warm-up run of each, then A B A B ... for N pairs (default 15). Every run
 * starts in a session of its own (no controlling terminal, so texts meant for
 * the terminal go to standard output like the rest), with standard input and
 * output on /dev/null, and is timed from just before the spawn to the return
 * of waitpid. Runs back to back share the machine's state of the moment, so
 * the per-pair ratios are steadier than either series of times.
 *
 * --settle DIR: before every run, outside the timing, fsync each regular file
 * directly in DIR, so that each run finds the earlier lists on disk as a run
 * hours after the last one does; otherwise a file system such as ext4 charges
 * the last run's unwritten data to whichever run renames over that file.
 *
 * Last line: "median A <ms> ms, median B <ms> ms, A/B median x<r> (lowest x<l>, highest x<h>)".
 * Exit status 0, 2 on a usage error, 3 when a run fails.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

enum { kMaxSettle = 16, kMaxPairs = 1000 };

static const char *settle_dirs[kMaxSettle];
static int settle_count;

static void settle(void) {
  for (int i = 0; i < settle_count; ++i) {
    DIR *dir = opendir(settle_dirs[i]);
    if (dir == NULL) continue;
    int dfd = dirfd(dir);
    for (struct dirent *e; (e = readdir(dir)) != NULL;) {
      struct stat st;
      if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
      int fd = openat(dfd, e->d_name, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      fsync(fd);
      close(fd);
    }
    closedir(dir);
  }
}

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* One timed run of argv; exits with status 3 when it fails. */
static double run(char **argv) {
  settle();
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid;
  const double start = now_ms();
  int error = posix_spawnp(&pid, argv[0], &actions, &attr, argv, environ);
  int status = 0;
  if (error == 0) waitpid(pid, &status, 0);
  const double elapsed = now_ms() - start;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (error != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "zarlo_pairs: %s %s\n", argv[0],
            error != 0 ? strerror(error) : "did not end with status 0");
    exit(3);
  }
  return elapsed;
}

static int compare(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static double median(double *v, int n) {
  qsort(v, (size_t)n, sizeof *v, compare);
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static int usage(void) {
  fprintf(stderr, "usage: zarlo_pairs [--pairs N] [--settle DIR]... [--show] -- A... -- B...\n");
  return 2;
}

int main(int argc, char **argv) {
  int pairs = 15, show = 0, i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
    if (strcmp(argv[i], "--pairs") == 0 && i + 1 < argc) {
      pairs = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--settle") == 0 && i + 1 < argc && settle_count < kMaxSettle) {
      settle_dirs[settle_count++] = argv[++i];
    } else if (strcmp(argv[i], "--show") == 0) {
      show = 1;
    } else {
      return usage();
    }
  }
  if (pairs < 1 || pairs > kMaxPairs || i >= argc) return usage();
  char **a = argv + i + 1, **b = NULL;
  for (int j = i + 1; j < argc; ++j) {
    if (strcmp(argv[j], "--") == 0) {
      argv[j] = NULL;
      b = argv + j + 1;
      break;
    }
  }
  if (b == NULL || a[0] == NULL || b[0] == NULL) return usage();

  static double ta[kMaxPairs], tb[kMaxPairs], ratio[kMaxPairs];
  run(a);
  run(b);
  for (int p = 0; p < pairs; ++p) {
    ta[p] = run(a);
    tb[p] = run(b);
    ratio[p] = ta[p] / tb[p];
    if (show) printf("  pair %2d  %8.2f ms  %8.2f ms  x%.3f\n", p + 1, ta[p], tb[p], ratio[p]);
  }
  const double ma = median(ta, pairs), mb = median(tb, pairs), mr = median(ratio, pairs);
  printf("median A %.2f ms, median B %.2f ms, A/B median x%.3f (lowest x%.3f, highest x%.3f)\n", ma,
         mb, mr, ratio[0], ratio[pairs - 1]);
  return 0;
}
