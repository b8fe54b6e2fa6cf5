/* ZARLO's DOS runtime: no stdio. The program writes through DOS handles;
   FILE is an incomplete type here, declared with the functions the C++
   headers name, none of which exists in the runtime. */
#ifndef ZARLO_DOS_STDIO_H_
#define ZARLO_DOS_STDIO_H_
#include <stddef.h>
#include <stdarg.h>
#ifdef __cplusplus
extern "C" {
#endif
/* The struct is never completed, so code can pass a FILE pointer along but cannot create, copy or
   look inside a FILE. */
typedef struct ZarloDosNoStream FILE;
/* Complete, unlike FILE, because a caller of fgetpos has to declare the object that the call
   fills. */
typedef struct { long long position; } fpos_t;
/* Negative, to differ from the byte values 0 to 255 that fgetc returns as an int; kept in a signed
   char, the byte FFh would look the same. */
#define EOF (-1)
#define BUFSIZ 512
#define FILENAME_MAX 80
#define FOPEN_MAX 20
#define L_tmpnam 13
#define TMP_MAX 32767
/* DOS's own seek call (INT 21h AH=42h) takes the same three numbers in AL. */
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#define _IOFBF 0
#define _IOLBF 1
#define _IONBF 2
extern FILE* stdin;
extern FILE* stdout;
extern FILE* stderr;
/* A macro is not expanded again inside its own expansion, so the name still means the variable
   above while #ifdef stdin holds. */
#define stdin stdin
#define stdout stdout
#define stderr stderr
/* The C++ library's cstdio header repeats names from this list in using declarations, so deleting
   one can break a compilation even though nothing calls it. */
int remove(const char* path);
int rename(const char* from, const char* to);
FILE* tmpfile(void);
char* tmpnam(char* name);
int fclose(FILE* stream);
int fflush(FILE* stream);
FILE* fopen(const char* path, const char* mode);
FILE* freopen(const char* path, const char* mode, FILE* stream);
void setbuf(FILE* stream, char* buffer);
int setvbuf(FILE* stream, char* buffer, int mode, size_t size);
int fprintf(FILE* stream, const char* format, ...);
int fscanf(FILE* stream, const char* format, ...);
int printf(const char* format, ...);
int scanf(const char* format, ...);
int snprintf(char* s, size_t n, const char* format, ...);
int sprintf(char* s, const char* format, ...);
int sscanf(const char* s, const char* format, ...);
int vfprintf(FILE* stream, const char* format, va_list args);
int vfscanf(FILE* stream, const char* format, va_list args);
int vprintf(const char* format, va_list args);
int vscanf(const char* format, va_list args);
int vsnprintf(char* s, size_t n, const char* format, va_list args);
int vsprintf(char* s, const char* format, va_list args);
int vsscanf(const char* s, const char* format, va_list args);
int fgetc(FILE* stream);
char* fgets(char* s, int n, FILE* stream);
int fputc(int c, FILE* stream);
int fputs(const char* s, FILE* stream);
int getc(FILE* stream);
int getchar(void);
int putc(int c, FILE* stream);
int putchar(int c);
int puts(const char* s);
int ungetc(int c, FILE* stream);
size_t fread(void* buffer, size_t size, size_t count, FILE* stream);
size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream);
int fgetpos(FILE* stream, fpos_t* position);
int fseek(FILE* stream, long offset, int whence);
int fsetpos(FILE* stream, const fpos_t* position);
long ftell(FILE* stream);
void rewind(FILE* stream);
void clearerr(FILE* stream);
int feof(FILE* stream);
int ferror(FILE* stream);
void perror(const char* s);
#ifdef __cplusplus
}
#endif
#endif
