/* ZARLO's DOS runtime: general utilities. Only those marked "defined"
   exist in the runtime; the others are declared because the C++ headers
   name them, and a program that used one would not link. */
#ifndef ZARLO_DOS_STDLIB_H_
#define ZARLO_DOS_STDLIB_H_
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
/* Complete types, since div, ldiv and lldiv return them by value. Division truncates toward zero:
   -7 by 2 gives quot -3 and rem -1. */
typedef struct { int quot; int rem; } div_t;
typedef struct { long quot; long rem; } ldiv_t;
typedef struct { long long quot; long long rem; } lldiv_t;
#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1
#define RAND_MAX 32767
#define MB_CUR_MAX 1
/* The DOS environment lies outside the program's segment, where a plain char pointer cannot reach,
   so the result cannot point into the environment itself. */
char* getenv(const char* name);                /* defined */
/* After a call the compiler may leave out the code for a return, so the definition must not come
   back on any path. */
void exit(int status) __attribute__((noreturn));  /* defined */
void abort(void) __attribute__((noreturn));       /* defined */
void* malloc(size_t size);                     /* defined */
void free(void* pointer);                      /* defined */
void _Exit(int status) __attribute__((noreturn));
/* With neither calloc nor realloc in the runtime, a zeroed block takes malloc and memset, and a
   larger one takes malloc, memcpy and free. */
void* calloc(size_t count, size_t size);
void* realloc(void* pointer, size_t size);
void* aligned_alloc(size_t alignment, size_t size);
/* Not available for cleanup; dos::SetExitHook registers the one hook that runs when the process
   ends through Terminate. */
int atexit(void (*function)(void));
int at_quick_exit(void (*function)(void));
void quick_exit(int status) __attribute__((noreturn));
double atof(const char* text);
int atoi(const char* text);
long atol(const char* text);
long long atoll(const char* text);
double strtod(const char* text, char** end);
float strtof(const char* text, char** end);
long double strtold(const char* text, char** end);
/* std::stoi and its kin call this family, so using them compiles but fails at the link. */
long strtol(const char* text, char** end, int base);
unsigned long strtoul(const char* text, char** end, int base);
long long strtoll(const char* text, char** end, int base);
unsigned long long strtoull(const char* text, char** end, int base);
int rand(void);
void srand(unsigned seed);
int system(const char* command);
void* bsearch(const void* key, const void* base, size_t count, size_t size,
              int (*compare)(const void*, const void*));
void qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));
int abs(int value);
long labs(long value);
long long llabs(long long value);
div_t div(int numerator, int denominator);
ldiv_t ldiv(long numerator, long denominator);
lldiv_t lldiv(long long numerator, long long denominator);
int mblen(const char* s, size_t n);
int mbtowc(wchar_t* wide, const char* s, size_t n);
int wctomb(char* s, wchar_t wide);
size_t mbstowcs(wchar_t* wide, const char* s, size_t n);
size_t wcstombs(char* s, const wchar_t* wide, size_t n);
#ifdef __cplusplus
}
#endif
#endif
