// What the DOS host files share: DOS's calls, canonical names and the run's
// temporary names.
#include <string.h>

#include "host/dos_host.h"

namespace host {

TempSlot temp_slots[kTempSlots];

bool Call(dos::Registers& r, int* error) {
  dos::Int21(r);
  if (r.carry && error != nullptr) *error = r.ax;
  return !r.carry;
}

[[gnu::noinline]] bool Attributes(const char* path, uint16_t& attributes) {
  if (*path == '\0') return false;
  dos::Registers r;
  r.ax = 0x4300;
  r.dx = dos::Near(path);
  if (!Call(r)) return false;
  attributes = r.cx;
  return true;
}

// False when DOS refused: the file is still open, and must not be renamed.
[[gnu::noinline]] bool Close(int handle, int* error) {
  dos::Registers r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint16_t>(handle);
  return Call(r, error);
}

[[gnu::noinline]] bool Delete(const char* path, int& error) {
  dos::Registers r;
  r.ax = 0x4100;
  r.dx = dos::Near(path);
  return Call(r, &error);
}

[[gnu::noinline]] bool Rename(const char* from, const char* to, int& error) {
  dos::Registers r;
  r.ax = 0x5600;
  r.dx = dos::Near(from);
  r.di = dos::Near(to);
  return Call(r, &error);
}

[[gnu::noinline]] bool IsDevice(int handle) {
  dos::Registers r;
  r.ax = 0x4400;
  r.bx = static_cast<uint16_t>(handle);
  return Call(r) && (r.dx & 0x80) != 0;
}

bool WriteRaw(int handle, const char* data, size_t size, int& error) {
  while (size > 0) {
    const uint16_t piece = size > 0x8000 ? 0x8000 : static_cast<uint16_t>(size);
    dos::Registers r;
    r.ax = 0x4000;
    r.bx = static_cast<uint16_t>(handle);
    r.cx = piece;
    r.dx = dos::Near(data);
    if (!Call(r, &error)) return false;
    if (r.ax < piece) {
      error = kInsufficientSpace;
      return false;
    }
    data += piece;
    size -= piece;
  }
  return true;
}

bool FindFirst(const char* pattern, uint16_t attributes, FoundEntry& found) {
  dos::Registers r;
  r.ax = 0x1A00;
  r.dx = dos::Near(&found);
  dos::Int21(r);
  r = dos::Registers();
  r.ax = 0x4E00;
  r.cx = attributes;
  r.dx = dos::Near(pattern);
  return Call(r);
}

void SetVector(uint8_t number, const char* handler) {
  dos::Registers r;
  r.ax = static_cast<uint16_t>(0x2500 | number);
  r.dx = dos::Near(handler);
  dos::Int21(r);
}

FileKind KindFrom(const std::string& path, bool exists, uint16_t attributes) {
  if (exists && (attributes & (kAttributeDirectory | kAttributeVolume)) != 0)
    return FileKind::kDirectory;
  // A device (CON, NUL, PRN) opens, and DOS says so of its handle; some DOS
  // versions give attributes for a device name too.
  dos::Registers r;
  r.ax = 0x3D00;
  r.dx = dos::Near(path.c_str());
  if (!path.empty() && Call(r)) {
    const int handle = r.ax;
    OpenName(handle) = path;  // for the end of the run, until it is closed
    const bool device = IsDevice(handle);
    // A file left open could be neither renamed nor removed.
    if (!Close(handle)) return FileKind::kUnknown;
    OpenName(handle).clear();
    return device ? FileKind::kOther : FileKind::kRegular;
  }
  // A file that cannot be opened (shared by another program) is still a file.
  return exists ? FileKind::kRegular : FileKind::kMissing;
}

std::string TrueName(const std::string& path) {
  if (path.empty()) return std::string();
  char name[128];
  dos::Registers r;
  r.ax = 0x6000;
  r.si = dos::Near(path.c_str());
  r.di = dos::Near(name);
  if (!Call(r)) return std::string();
  name[sizeof name - 1] = '\0';
  return name;
}

constexpr int kHandles = 20;

std::string& OpenName(int handle) {
  static std::string names[kHandles];
  static std::string none;
  if (handle < 0 || handle >= kHandles) {
    none.clear();
    return none;
  }
  return names[handle];
}

bool ClosedBeforeMove(const std::string& path) {
  for (int handle = 0; handle < kHandles; ++handle) {
    if (OpenName(handle) != path) continue;
    if (!Close(handle)) return false;
    OpenName(handle).clear();
  }
  return true;
}

void CloseOpenFiles() {
  for (int handle = 0; handle < kHandles; ++handle)
    if (!OpenName(handle).empty() && Close(handle)) OpenName(handle).clear();
}

bool NameBeside(const std::string& beside, const char* leaf, char* out) {
  const size_t cut = beside.find_last_of("\\:") + 1;  // 0 without one
  const size_t length = strlen(leaf);
  if (cut + length >= kNameBytes) return false;
  memcpy(out, beside.data(), cut);
  memcpy(out + cut, leaf, length + 1);
  return true;
}

[[gnu::noinline]] void CloseSlot(TempSlot* slot) {
  if (slot == nullptr || slot->handle < 0) return;
  Close(slot->handle);
  slot->handle = -1;
}

}  // namespace host
