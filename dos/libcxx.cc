// The C++ runtime pieces the program needs without exceptions or RTTI:
// operator new and delete over the heap, static destructors (never run: the
// process ends through DOS), the library's failure hooks, and the members of
// std::string, which the C++ headers leave to the library.
#include <stdlib.h>

#include <new>
#include <string>

#include "dos.h"

void* operator new(size_t size) {
  if (void* pointer = malloc(size)) return pointer;
  dos::Fail(zarlo_text_out_of_memory);
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size); }
void operator delete(void* pointer) noexcept { free(pointer); }
void operator delete[](void* pointer) noexcept { free(pointer); }
void operator delete(void* pointer, size_t) noexcept { free(pointer); }
void operator delete[](void* pointer, size_t) noexcept { free(pointer); }

extern "C" {
void* __dso_handle = nullptr;
// Destructors of statics would run at exit; a DOS process ends without them.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void __cxa_pure_virtual() { dos::Fail("pure virtual call\r\n"); }
}

namespace std {
void __throw_length_error(const char*) { dos::Fail("string too long\r\n"); }
void __throw_logic_error(const char*) { dos::Fail("logic error\r\n"); }
void __throw_out_of_range(const char*) { dos::Fail("out of range\r\n"); }
void __throw_out_of_range_fmt(const char*, ...) { dos::Fail("out of range\r\n"); }
void __throw_bad_alloc() { dos::Fail(zarlo_text_out_of_memory); }
void __throw_bad_array_new_length() { dos::Fail(zarlo_text_out_of_memory); }
void __throw_bad_optional_access() { dos::Fail("bad optional access\r\n"); }
void __throw_invalid_argument(const char*) { dos::Fail("invalid argument\r\n"); }

// The library's own build of std::string is not linked, and its headers
// leave most members to it (extern templates): instantiated here whole;
// the linker keeps only the members the program calls.
template class __cxx11::basic_string<char>;
}  // namespace std
