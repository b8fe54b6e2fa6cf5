/* ZARLO's DOS runtime: DOS runs one thread. The C++ library asks its thread
   layer whether threads are active; here they never are, and no thread
   function exists (__GTHREADS stays undefined, so the library uses none). */
#ifndef ZARLO_DOS_BITS_GTHR_DEFAULT_H_
#define ZARLO_DOS_BITS_GTHR_DEFAULT_H_

typedef int __gthread_key_t;
typedef int __gthread_once_t;
typedef int __gthread_mutex_t;
typedef int __gthread_recursive_mutex_t;

#define __GTHREAD_ONCE_INIT 0
#define __GTHREAD_MUTEX_INIT 0
#define __GTHREAD_RECURSIVE_MUTEX_INIT 0

static inline int __gthread_active_p(void) { return 0; }

#endif
