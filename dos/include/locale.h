/* ZARLO's DOS runtime: locales, declared for the C++ headers only. */
#ifndef ZARLO_DOS_LOCALE_H_
#define ZARLO_DOS_LOCALE_H_
#ifdef __cplusplus
extern "C" {
#endif
struct lconv;
/* The C++ library's locale layer names this type; no locale exists here. */
typedef struct ZarloDosNoLocale* __locale_t;
#define LC_ALL 6
#define LC_COLLATE 3
#define LC_CTYPE 0
#define LC_MONETARY 4
#define LC_NUMERIC 1
#define LC_TIME 2
char* setlocale(int category, const char* locale);
struct lconv* localeconv(void);
#ifdef __cplusplus
}
#endif
#endif
