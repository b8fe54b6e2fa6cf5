/* ZARLO's DOS runtime: no C library version to report. The C++ library's
   configuration asks for one through this macro. */
#ifndef ZARLO_DOS_FEATURES_H_
#define ZARLO_DOS_FEATURES_H_
#define __GLIBC_PREREQ(major, minor) 0
#endif
