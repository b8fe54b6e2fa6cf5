/* ZARLO's DOS runtime: the string functions. Only those marked "defined"
   exist in the runtime; the others are declared because the C++ headers
   name them, and a program that used one would not link. */
#ifndef ZARLO_DOS_STRING_H_
#define ZARLO_DOS_STRING_H_
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
void* memcpy(void* dest, const void* src, size_t n);   /* defined */
void* memmove(void* dest, const void* src, size_t n);  /* defined */
void* memset(void* dest, int c, size_t n);             /* defined */
int memcmp(const void* a, const void* b, size_t n);    /* defined */
void* memchr(const void* s, int c, size_t n);          /* defined */
size_t strlen(const char* s);                          /* defined */
int strcmp(const char* a, const char* b);              /* defined */
char* strcpy(char* dest, const char* src);
char* strncpy(char* dest, const char* src, size_t n);
char* strcat(char* dest, const char* src);
char* strncat(char* dest, const char* src, size_t n);
int strncmp(const char* a, const char* b, size_t n);
int strcoll(const char* a, const char* b);
size_t strxfrm(char* dest, const char* src, size_t n);
char* strchr(const char* s, int c);
char* strrchr(const char* s, int c);
size_t strcspn(const char* s, const char* reject);
size_t strspn(const char* s, const char* accept);
char* strpbrk(const char* s, const char* accept);
char* strstr(const char* haystack, const char* needle);
char* strtok(char* s, const char* delim);
char* strerror(int error);
#ifdef __cplusplus
}
#endif
#endif
