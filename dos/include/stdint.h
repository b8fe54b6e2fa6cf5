/* ZARLO's DOS runtime: the compiler's own fixed-width types. */
#ifndef ZARLO_DOS_STDINT_H_
#define ZARLO_DOS_STDINT_H_
#include <stdint-gcc.h>
#endif
