// Files on DOS, through INT 21h handles. DOS matches names without regard to
// case and knows no links: two paths name one file exactly when DOS gives
// them the same canonical name (INT 21h AH=60h). A rename cannot replace a
// file or cross drives, so a list is put in place by deleting the old one
// and renaming the new one (a window of one call), and a backup is always
// a complete copy made beside it first.
#include <string.h>

#include <string>
#include <vector>

#include "dos.h"
#include "host/host_file.h"
#include "texts/dos_texts.h"

namespace host {
namespace {

// The whole program shares one 64 KB segment: small blocks.
constexpr std::size_t kReadBlock = 4096;
constexpr std::size_t kWriteBlock = 1024;

// DOS error codes the program meets, and the one it makes up for a write
// that DOS cut short without an error: the disk is full.
constexpr int kFileNotFound = 0x02;
constexpr int kAccessDenied = 0x05;
constexpr int kInsufficientSpace = 0x27;
constexpr int kFileExists = 0x50;

constexpr uint16_t kAttributeReadOnly = 0x01;
constexpr uint16_t kAttributeVolume = 0x08;
constexpr uint16_t kAttributeDirectory = 0x10;

constexpr int kStandardError = 2;

bool Call(dos::Registers& r, int* error = nullptr) {
  dos::Int21(r);
  if (r.carry && error != nullptr) *error = r.ax;
  return !r.carry;
}

// Attributes of an existing file or directory (INT 21h AX=4300h).
bool Attributes(const std::string& path, uint16_t& attributes) {
  if (path.empty()) return false;
  dos::Registers r;
  r.ax = 0x4300;
  r.dx = dos::Near(path.c_str());
  if (!Call(r)) return false;
  attributes = r.cx;
  return true;
}

void Close(int handle) {
  dos::Registers r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint16_t>(handle);
  Call(r);
}

bool Delete(const char* path) {
  dos::Registers r;
  r.ax = 0x4100;
  r.dx = dos::Near(path);
  return Call(r);
}

bool Rename(const std::string& from, const std::string& to) {
  dos::Registers r;
  r.ax = 0x5600;
  r.dx = dos::Near(from.c_str());
  r.di = dos::Near(to.c_str());
  return Call(r);
}

// True when a handle is a character device (CON, NUL, PRN...).
bool IsDevice(int handle) {
  dos::Registers r;
  r.ax = 0x4400;
  r.bx = static_cast<uint16_t>(handle);
  return Call(r) && (r.dx & 0x80) != 0;
}

// The canonical name DOS gives a path: drive, full directory, upper case.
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

// Identities are numbers given to canonical names in the order they are
// first asked for; a run asks for a handful.
std::vector<std::string>& KnownNames() {
  static std::vector<std::string> names;
  return names;
}

FileId IdOfName(const std::string& true_name) {
  std::vector<std::string>& names = KnownNames();
  std::size_t index = 0;
  while (index < names.size() && names[index] != true_name) ++index;
  if (index == names.size()) names.push_back(true_name);
  return FileId{0, index + 1};
}

// The canonical names of the files opened for reading, by handle.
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

// Temporary files of this run, with their handles while open: DOS must close
// a file before it is deleted, or the close would write its entry back.
constexpr int kTempSlots = 4;
struct TempSlot {
  bool used = false;
  int handle = -1;
  char name[128];
};
TempSlot temp_slots[kTempSlots];

int RegisterTemp(const std::string& path, int handle) {
  if (path.size() >= sizeof temp_slots[0].name) return -1;
  for (int slot = 0; slot < kTempSlots; ++slot) {
    if (temp_slots[slot].used) continue;
    memcpy(temp_slots[slot].name, path.c_str(), path.size() + 1);
    temp_slots[slot].handle = handle;
    temp_slots[slot].used = true;
    return slot;
  }
  return -1;
}

void TempClosed(int slot) {
  if (slot >= 0) temp_slots[slot].handle = -1;
}

void ForgetTemp(int slot) {
  if (slot >= 0) temp_slots[slot].used = false;
}

// The directory part of a path, with its final separator ("" for the
// current directory, "C:" for a drive's current directory).
std::string DirectoryPrefix(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

char HexDigit(unsigned value) { return "0123456789ABCDEF"[value & 15]; }

// Creates a new file beside `near` under an 8.3 name no file has yet,
// "ZAR" and five hexadecimal digits with the extension "$$$". Returns its
// handle, or -1 with `error` set.
int CreateTemp(const std::string& near, std::string& name, int& error) {
  // The BIOS tick count starts the numbers, so that names a run left behind
  // (a reset in the middle of a run) are not tried first every time.
  static unsigned counter = dos::PeekWord(0x40, 0x6C);
  const std::string directory = DirectoryPrefix(near);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned number = counter++;
    char leaf[13] = "ZAR00000.$$$";
    for (int digit = 0; digit < 4; ++digit) leaf[7 - digit] = HexDigit(number >> (4 * digit));
    leaf[3] = HexDigit(static_cast<unsigned>(attempt));
    name = directory + leaf;
    dos::Registers r;
    r.ax = 0x5B00;  // create a new file: fails when the name is taken
    r.cx = 0;
    r.dx = dos::Near(name.c_str());
    if (Call(r, &error)) return r.ax;
    if (error != kFileExists && error != kAccessDenied) break;
    // Access denied may also mean a full root directory: try once more only.
    if (error == kAccessDenied && attempt > 0) break;
  }
  name.clear();
  return -1;
}

bool CopyInto(int in, int out) {
  char buffer[512];
  for (;;) {
    int error = 0;
    const long got = ReadSome(in, buffer, sizeof buffer, error);
    if (got == 0) return true;
    if (got < 0 || !WriteAll(out, buffer, static_cast<std::size_t>(got), error)) return false;
  }
}

// A complete copy of `from` under a new temporary name beside `near`, with
// the file's date and time. Empty when it cannot be made.
std::string CopyBeside(const std::string& from, const std::string& near) {
  dos::Registers r;
  r.ax = 0x3D00;
  r.dx = dos::Near(from.c_str());
  if (!Call(r)) return std::string();
  const int in = r.ax;
  std::string name;
  int error = 0;
  const int out = CreateTemp(near, name, error);
  if (out < 0) {
    Close(in);
    return std::string();
  }
  const int slot = RegisterTemp(name, out);
  bool ok = CopyInto(in, out);
  if (ok) {
    r = dos::Registers();
    r.ax = 0x5700;  // the old list's date and time go with it
    r.bx = static_cast<uint16_t>(in);
    if (Call(r)) {
      r.ax = 0x5701;
      r.bx = static_cast<uint16_t>(out);
      Call(r);
    }
  }
  Close(in);
  Close(out);
  TempClosed(slot);
  if (!ok) Delete(name.c_str());
  ForgetTemp(slot);
  return ok ? name : std::string();
}

// Writes to DOS in one call per piece; a short count means a full disk.
bool WriteRaw(int handle, const char* data, std::size_t size, int& error) {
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

}  // namespace

std::size_t ReadBlockBytes() { return kReadBlock; }
std::size_t WriteBlockBytes() { return kWriteBlock; }

int OpenAreaFile(const std::string& path) {
  if (path.empty()) return -1;
  dos::Registers r;
  r.ax = 0x3D00;  // read only
  r.dx = dos::Near(path.c_str());
  if (!Call(r)) return -1;
  const int handle = r.ax;
  if (IsDevice(handle)) {
    Close(handle);
    return -1;
  }
  OpenName(handle) = TrueName(path);
  return handle;
}

std::int64_t FileSize(int handle) {
  // Where the file is now, its end, and back.
  dos::Registers r;
  r.ax = 0x4201;
  r.bx = static_cast<uint16_t>(handle);
  if (!Call(r)) return 0;
  const uint16_t here_high = r.dx, here_low = r.ax;
  r = dos::Registers();
  r.ax = 0x4202;
  r.bx = static_cast<uint16_t>(handle);
  if (!Call(r)) return 0;
  const std::int64_t size = (static_cast<std::int64_t>(r.dx) << 16) | r.ax;
  r = dos::Registers();
  r.ax = 0x4200;
  r.bx = static_cast<uint16_t>(handle);
  r.cx = here_high;
  r.dx = here_low;
  Call(r);
  return size;
}

long ReadSome(int handle, void* buffer, std::size_t size, int& error) {
  dos::Registers r;
  r.ax = 0x3F00;
  r.bx = static_cast<uint16_t>(handle);
  r.cx = size > 0x8000 ? 0x8000 : static_cast<uint16_t>(size);
  r.dx = dos::Near(buffer);
  if (!Call(r, &error)) return -1;
  return r.ax;
}

void CloseFile(int handle) {
  if (handle < 0) return;
  OpenName(handle).clear();
  Close(handle);
}

bool WriteAll(int handle, const char* data, std::size_t size, int& error) {
  if (handle != kStandardOutput && handle != kStandardError)
    return WriteRaw(handle, data, size, error);
  // Standard output and error are text streams: each line feed goes out as
  // CR LF, to the screen and to a file alike.
  char text[256];
  std::size_t used = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (used + 2 > sizeof text) {
      if (!WriteRaw(handle, text, used, error)) return false;
      used = 0;
    }
    if (data[i] == '\n') text[used++] = '\r';
    text[used++] = data[i];
  }
  return WriteRaw(handle, text, used, error);
}

const char* ErrorText(int error) {
  // In the build's language (src/texts/dos_*.cc).
  const texts::DosErrorTexts& text = texts::kDosErrors;
  switch (error) {
    case 0x01: return text.invalid_function;
    case kFileNotFound: return text.file_not_found;
    case 0x03: return text.path_not_found;
    case 0x04: return text.too_many_open;
    case kAccessDenied: return text.access_denied;
    case 0x06: return text.invalid_handle;
    case 0x08: return text.no_memory;
    case 0x0F: return text.invalid_drive;
    case 0x11: return text.not_same_device;
    case 0x13: return text.write_protect;
    case 0x15: return text.not_ready;
    case 0x17: return text.data_error;
    case 0x19: return text.seek_error;
    case 0x1A: return text.unknown_media;
    case 0x1B: return text.sector_not_found;
    case 0x1D: return text.write_fault;
    case 0x1E: return text.read_fault;
    case 0x1F: return text.general_failure;
    case 0x20: return text.sharing_violation;
    case 0x21: return text.lock_violation;
    case 0x22: return text.disk_change;
    case kInsufficientSpace: return text.disk_full;
    case kFileExists: return text.file_exists;
    case 0x53: return text.general_failure;  // a critical error, failed
    default: return text.io_error;
  }
}

std::optional<FileId> IdOfHandle(int handle) {
  const std::string& name = OpenName(handle);
  if (name.empty()) return std::nullopt;
  return IdOfName(name);
}

std::optional<FileId> IdOfPath(const std::string& path) {
  uint16_t attributes;
  if (!Attributes(path, attributes)) return std::nullopt;
  const std::string name = TrueName(path);
  if (name.empty()) return std::nullopt;
  return IdOfName(name);
}

bool NameOneFile(const std::string& a, const std::string& b) {
  const std::string name_a = TrueName(a);
  return !name_a.empty() && name_a == TrueName(b);
}

bool BeginList(const std::string& path, PendingList& list) {
  list = PendingList();
  if (path.empty()) return false;
  list.target = path;
  uint16_t attributes = 0;
  const bool exists = Attributes(path, attributes);
  if (exists && (attributes & (kAttributeDirectory | kAttributeVolume)) != 0) return false;
  // A device (CON, NUL, PRN, AUX) is written in place.
  dos::Registers r;
  r.ax = 0x3D01;
  r.dx = dos::Near(path.c_str());
  if (Call(r)) {
    const int handle = r.ax;
    if (IsDevice(handle)) {
      list.handle = handle;
      return true;
    }
    Close(handle);
  }
  list.old_list = exists;
  int error = 0;
  list.handle = CreateTemp(list.target, list.temp, error);
  if (list.handle < 0) {
    list.temp.clear();
    return false;
  }
  list.slot = RegisterTemp(list.temp, list.handle);
  return true;
}

bool CloseList(PendingList& list, int& error) {
  if (list.handle < 0) return true;
  dos::Registers r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint16_t>(list.handle);
  list.handle = -1;
  TempClosed(list.slot);
  return Call(r, &error);
}

CommitOutcome CommitList(PendingList& list, const std::string& backup) {
  if (list.temp.empty()) return CommitOutcome::kDone;  // written in place
  uint16_t attributes = 0;
  const bool old_list = list.old_list && Attributes(list.target, attributes) &&
                        (attributes & (kAttributeDirectory | kAttributeVolume)) == 0;
  // A read-only list cannot be deleted to make room: fail before anything
  // is changed.
  if (old_list && (attributes & kAttributeReadOnly) != 0) {
    AbandonList(list);
    return CommitOutcome::kReplaceFailed;
  }
  // The backup first, from a complete copy, so that the old list is safe
  // there before its own name is given up.
  if (!backup.empty() && old_list) {
    const std::string saved = CopyBeside(list.target, backup);
    if (saved.empty()) {
      AbandonList(list);
      return CommitOutcome::kBackupFailed;
    }
    const int saved_slot = RegisterTemp(saved, -1);
    Delete(backup.c_str());
    const bool renamed = Rename(saved, backup);
    if (!renamed) Delete(saved.c_str());
    ForgetTemp(saved_slot);
    if (!renamed) {
      AbandonList(list);
      return CommitOutcome::kBackupFailed;
    }
  }
  if (old_list && !Delete(list.target.c_str())) {
    AbandonList(list);
    return CommitOutcome::kReplaceFailed;
  }
  if (!Rename(list.temp, list.target)) {
    AbandonList(list);
    return CommitOutcome::kReplaceFailed;
  }
  ForgetTemp(list.slot);
  list.slot = -1;
  list.temp.clear();
  return CommitOutcome::kDone;
}

void AbandonList(PendingList& list) {
  if (list.handle >= 0) Close(list.handle);
  list.handle = -1;
  if (!list.temp.empty()) Delete(list.temp.c_str());
  ForgetTemp(list.slot);
  list.slot = -1;
  list.temp.clear();
}

void RemoveTemporaryFiles() {
  for (TempSlot& slot : temp_slots) {
    if (!slot.used) continue;
    if (slot.handle >= 0) Close(slot.handle);
    Delete(slot.name);
    slot.used = false;
  }
}

bool CanMakeBackup(const std::string& path) {
  if (path.empty()) return false;
  uint16_t attributes = 0;
  if (Attributes(path, attributes) && (attributes & (kAttributeDirectory | kAttributeVolume)) != 0)
    return false;
  // Its directory must exist: the current one, a drive's root, or one DOS
  // finds as a directory.
  std::string directory = DirectoryPrefix(path);
  if (directory.empty() || directory.back() == ':') return true;
  directory.pop_back();
  if (directory.empty() || directory.back() == ':') return true;
  return Attributes(directory, attributes) && (attributes & kAttributeDirectory) != 0;
}

bool IsRegularFile(const std::string& path) {
  uint16_t attributes = 0;
  if (!Attributes(path, attributes) || (attributes & (kAttributeDirectory | kAttributeVolume)) != 0)
    return false;
  // Some DOS versions give attributes for a device name too.
  dos::Registers r;
  r.ax = 0x3D00;
  r.dx = dos::Near(path.c_str());
  if (!Call(r)) return true;  // a file that cannot be opened is still a file
  const int handle = r.ax;
  const bool device = IsDevice(handle);
  Close(handle);
  return !device;
}

void DeleteFile(const std::string& path) {
  if (!path.empty()) Delete(path.c_str());
}

}  // namespace host
