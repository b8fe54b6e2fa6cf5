/* ZARLO's DOS runtime: error numbers. DOS reports its own error codes; the
   runtime keeps one errno for the few library functions that set it. */
#ifndef ZARLO_DOS_ERRNO_H_
#define ZARLO_DOS_ERRNO_H_
#ifdef __cplusplus
extern "C" {
#endif
extern int errno;
#ifdef __cplusplus
}
#endif
#define errno errno
#define EDOM 33
#define EILSEQ 84
#define ERANGE 34
#define EINVAL 22
#define EIO 5
#define ENOSPC 28
#define ENOMEM 12
#endif
