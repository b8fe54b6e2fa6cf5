/*
 * Gives a test sole use of one mapped drive letter by holding a lock file in the temporary folder.
 * The constructor goes round the listed letters until it can open the lock of one, checks that the
 * drive is there and empties it. The destructor empties it again before it lets the lock go, so
 * files are deleted only while the lock is held.
 */
#include "test_drive.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

// Removes everything below `directory` (a "\\?\" path, which reaches the
// paths longer than MAX_PATH that some tests make). True when all went.
bool RemoveContents(const std::wstring& directory) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((directory + L"\\*").c_str(), &found);
  // A drive root has no "." or ".." entry, so an empty one matches nothing and counts as success.
  if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  bool ok = true;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = directory + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
      ::SetFileAttributesW(path.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
    // The removal stands left of `ok`, so one failure does not keep the remaining entries from
    // being tried.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ok = RemoveContents(path) && ::RemoveDirectoryW(path.c_str()) && ok;
    else
      ok = ::DeleteFileW(path.c_str()) && ok;
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return ok;
}

bool Empty(char letter) {
  return RemoveContents(std::wstring(L"\\\\?\\") + static_cast<wchar_t>(letter) + L":");
}

std::wstring LockPath(char letter) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  std::wstring path(temp, length);
  return path + L"zarlo-test-drive-" + static_cast<wchar_t>(letter) + L".lock";
}

}  // namespace

ScopedTestDrive::ScopedTestDrive() {
  const char* letters = std::getenv("ZARLO_TEST_DRIVES");
  if (letters == nullptr || *letters == '\0')
    throw std::runtime_error("ZARLO_TEST_DRIVES names no test drives");
  // Every drive may be taken by parallel tests for a while: wait for one.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (std::chrono::steady_clock::now() < give_up) {
    for (const char* p = letters; *p != '\0'; ++p) {
      // Clears the lower-case bit: 'f' (0x66) becomes 'F' (0x46).
      const char letter = static_cast<char>(*p & ~0x20);
      // Share mode 0 makes a second open fail while this handle lives; closing it, even by process
      // exit, deletes the file.
      HANDLE lock = ::CreateFileW(LockPath(letter).c_str(), GENERIC_WRITE, 0, nullptr,
                                  OPEN_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      if (lock == INVALID_HANDLE_VALUE) continue;
      letter_ = letter;
      lock_ = lock;
      const std::string drive = root();
      // The destructor does not run when a constructor throws, so both failures below close the
      // lock themselves.
      if (::GetFileAttributesA(drive.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ::CloseHandle(lock);
        throw std::runtime_error("test drive " + drive + " is not mapped");
      }
      if (!Empty(letter)) {
        ::CloseHandle(lock);
        throw std::runtime_error("test drive " + drive + " cannot be emptied");
      }
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("no free test drive in ZARLO_TEST_DRIVES");
}

ScopedTestDrive::~ScopedTestDrive() {
  Empty(letter_);
  ::CloseHandle(static_cast<HANDLE>(lock_));
}
