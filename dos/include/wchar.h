/* ZARLO's DOS runtime: wide characters, declared for the C++ headers only;
   none exists in the runtime. */
#ifndef ZARLO_DOS_WCHAR_H_
#define ZARLO_DOS_WCHAR_H_
#include <stddef.h>
#include <stdarg.h>
#include <stdio.h>
#ifdef __cplusplus
extern "C" {
#endif
/* Unsigned int rather than wchar_t, so that a function can return either a character or WEOF. */
typedef unsigned int wint_t;
/* Has to be a complete type although no conversion function exists: the C++ library's stream
   position type, std::fpos, holds one as a member. */
typedef struct { int count; unsigned int value; } mbstate_t;
/* Declared before the prototypes so that wcsftime's parameter names the file's own struct tm; in
   C, a struct first named inside a parameter list is visible only in that prototype. */
struct tm;
#define WEOF (0xffffffffu)
/* Both limits come from the compiler's predefined macros, so they follow the width and sign it
   gives wchar_t, even when an option changes them. */
#define WCHAR_MIN __WCHAR_MIN__
#define WCHAR_MAX __WCHAR_MAX__
/* As in stdio.h, the C++ library's cwchar header imports names from this list with using
   declarations, so an entry that looks unused may still be needed to compile. */
wint_t btowc(int c);
wint_t fgetwc(FILE* stream);
wchar_t* fgetws(wchar_t* s, int n, FILE* stream);
wint_t fputwc(wchar_t c, FILE* stream);
int fputws(const wchar_t* s, FILE* stream);
int fwide(FILE* stream, int mode);
int fwprintf(FILE* stream, const wchar_t* format, ...);
int fwscanf(FILE* stream, const wchar_t* format, ...);
wint_t getwc(FILE* stream);
wint_t getwchar(void);
size_t mbrlen(const char* s, size_t n, mbstate_t* state);
size_t mbrtowc(wchar_t* wide, const char* s, size_t n, mbstate_t* state);
int mbsinit(const mbstate_t* state);
size_t mbsrtowcs(wchar_t* wide, const char** s, size_t n, mbstate_t* state);
wint_t putwc(wchar_t c, FILE* stream);
wint_t putwchar(wchar_t c);
int swprintf(wchar_t* s, size_t n, const wchar_t* format, ...);
int swscanf(const wchar_t* s, const wchar_t* format, ...);
wint_t ungetwc(wint_t c, FILE* stream);
int vfwprintf(FILE* stream, const wchar_t* format, va_list args);
int vfwscanf(FILE* stream, const wchar_t* format, va_list args);
int vswprintf(wchar_t* s, size_t n, const wchar_t* format, va_list args);
int vswscanf(const wchar_t* s, const wchar_t* format, va_list args);
int vwprintf(const wchar_t* format, va_list args);
int vwscanf(const wchar_t* format, va_list args);
size_t wcrtomb(char* s, wchar_t wide, mbstate_t* state);
wchar_t* wcscat(wchar_t* dest, const wchar_t* src);
int wcscmp(const wchar_t* a, const wchar_t* b);
int wcscoll(const wchar_t* a, const wchar_t* b);
wchar_t* wcscpy(wchar_t* dest, const wchar_t* src);
size_t wcscspn(const wchar_t* s, const wchar_t* reject);
size_t wcsftime(wchar_t* s, size_t n, const wchar_t* format, const struct tm* time);
/* std::char_traits for wchar_t relies on wcslen and on the wmem functions below, so code that uses
   std::wstring can compile here and then fail at the link. */
size_t wcslen(const wchar_t* s);
wchar_t* wcsncat(wchar_t* dest, const wchar_t* src, size_t n);
int wcsncmp(const wchar_t* a, const wchar_t* b, size_t n);
wchar_t* wcsncpy(wchar_t* dest, const wchar_t* src, size_t n);
size_t wcsrtombs(char* s, const wchar_t** wide, size_t n, mbstate_t* state);
size_t wcsspn(const wchar_t* s, const wchar_t* accept);
double wcstod(const wchar_t* s, wchar_t** end);
float wcstof(const wchar_t* s, wchar_t** end);
long double wcstold(const wchar_t* s, wchar_t** end);
wchar_t* wcstok(wchar_t* s, const wchar_t* delim, wchar_t** state);
/* The wide overloads of std::stoi and its kin call this family, with the same result at the link
   as the narrow ones. */
long wcstol(const wchar_t* s, wchar_t** end, int base);
unsigned long wcstoul(const wchar_t* s, wchar_t** end, int base);
long long wcstoll(const wchar_t* s, wchar_t** end, int base);
unsigned long long wcstoull(const wchar_t* s, wchar_t** end, int base);
size_t wcsxfrm(wchar_t* dest, const wchar_t* src, size_t n);
int wctob(wint_t c);
wchar_t* wmemchr(const wchar_t* s, wchar_t c, size_t n);
int wmemcmp(const wchar_t* a, const wchar_t* b, size_t n);
wchar_t* wmemcpy(wchar_t* dest, const wchar_t* src, size_t n);
wchar_t* wmemmove(wchar_t* dest, const wchar_t* src, size_t n);
wchar_t* wmemset(wchar_t* s, wchar_t c, size_t n);
int wprintf(const wchar_t* format, ...);
int wscanf(const wchar_t* format, ...);
/* The C form takes a const text and returns a plain pointer into it. For C++, the library's cwchar
   header can add an overload for non-const text beside this one, so the signature should stay as C
   gives it. */
wchar_t* wcschr(const wchar_t* s, wchar_t c);
wchar_t* wcspbrk(const wchar_t* s, const wchar_t* accept);
wchar_t* wcsrchr(const wchar_t* s, wchar_t c);
wchar_t* wcsstr(const wchar_t* haystack, const wchar_t* needle);
#ifdef __cplusplus
}
#endif
#endif
