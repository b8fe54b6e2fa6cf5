#ifndef ZARLO_TESTS_WIN32_IMPORT_HOOK_H_
#define ZARLO_TESTS_WIN32_IMPORT_HOOK_H_

// Windows only: stands in for a system call of this test program while an
// object lives, by pointing the program's own import of it at a test
// function. The host layer is linked into the test program, so its calls go
// through these imports; the system's own DLLs and other processes are not
// touched. For what wine does not show: Windows' classic path limits, a
// write that takes nothing, a console's code page.
//
//   static decltype(&::WriteFile) real_write;
//   BOOL WINAPI PutNothing(HANDLE, LPCVOID, DWORD, LPDWORD put, LPOVERLAPPED) { *put = 0; return TRUE; }
//   ImportHook hook("kernel32.dll", "WriteFile", &PutNothing, &real_write);

#include <stdexcept>
#include <string>

/// Points the import `function` of `dll` (case ignored) at `replacement`
/// until destroyed; `original`, when given, receives the system's function.
class ImportHook {
 public:
  template <typename F>
  ImportHook(const char* dll, const char* function, F replacement, F* original = nullptr)
      : ImportHook(dll, function, reinterpret_cast<void*>(replacement),
                   reinterpret_cast<void**>(original)) {}
  ImportHook(const char* dll, const char* function, void* replacement, void** original);
  ~ImportHook();
  ImportHook(const ImportHook&) = delete;
  ImportHook& operator=(const ImportHook&) = delete;

 private:
  void** slot_ = nullptr;
  void* saved_ = nullptr;
};

#endif  // ZARLO_TESTS_WIN32_IMPORT_HOOK_H_
