/*
 * Looks at files and directories straight through the wide Win32 calls, with both readers sending
 * their path through LongPath first.
 */
#include "win32_files.h"

#include <windows.h>

#include <algorithm>

std::wstring LongPath(const std::string& path) {
  // Widens byte by byte with no code page, so only ASCII paths come through as written.
  const std::wstring wide(path.begin(), path.end());
  wchar_t full[40000];
  const DWORD length = ::GetFullPathNameW(wide.c_str(), 40000, full, nullptr);
  // The prefix turns off path normalisation, so GetFullPathNameW must resolve it first:
  // "C:/a/../b" becomes "\\?\C:\b".
  return L"\\\\?\\" + std::wstring(full, length);
}

std::optional<std::string> FileBytes(const std::string& path) {
  HANDLE file = ::CreateFileW(LongPath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Any failed open ends here, while an empty file gives an empty string.
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char block[4096];
  DWORD got = 0;
  while (::ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
  ::CloseHandle(file);
  return bytes;
}

std::vector<std::string> Listing(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((LongPath(directory) + L"\\*").c_str(), &found);
  // An unreadable directory also gives an empty list.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.emplace_back(name.begin(), name.end());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  // The search order depends on the file system.
  std::sort(names.begin(), names.end());
  return names;
}
