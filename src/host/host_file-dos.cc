// Files on DOS, through INT 21h handles. DOS matches names without regard to
// case and knows no links: two paths name one file exactly when DOS gives
// them the same canonical name (INT 21h AH=60h). A rename can neither
// replace a file nor cross drives, so the steps of putting a list in place
// differ here: a file is kept aside by renaming it (its name is then free
// for the new one), a second name is always a complete copy, and a replace
// removes what the name held before it renames.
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

// DOS error codes the host meets or gives: kInsufficientSpace also for a
// write that DOS cut short without an error (the disk is full),
// kTooManyOpenFiles when this run's table of temporary names is full.
constexpr int kFileNotFound = 0x02;
constexpr int kPathNotFound = 0x03;
constexpr int kTooManyOpenFiles = 0x04;
constexpr int kAccessDenied = 0x05;
constexpr int kInsufficientSpace = 0x27;
constexpr int kFileExists = 0x50;

constexpr uint16_t kAttributeReadOnly = 0x01;
constexpr uint16_t kAttributeVolume = 0x08;
constexpr uint16_t kAttributeDirectory = 0x10;

bool Call(dos::Registers& r, int* error = nullptr) {
  dos::Int21(r);
  if (r.carry && error != nullptr) *error = r.ax;
  return !r.carry;
}

// The small calls below stay out of line ([[gnu::noinline]]): copied into
// each of their many callers they would take a good part of the segment.

// Attributes of an existing file or directory (INT 21h AX=4300h).
[[gnu::noinline]] bool Attributes(const char* path, uint16_t& attributes) {
  if (*path == '\0') return false;
  dos::Registers r;
  r.ax = 0x4300;
  r.dx = dos::Near(path);
  if (!Call(r)) return false;
  attributes = r.cx;
  return true;
}

[[gnu::noinline]] void Close(int handle) {
  dos::Registers r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint16_t>(handle);
  Call(r);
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

// True when a handle is a character device (CON, NUL, PRN...).
[[gnu::noinline]] bool IsDevice(int handle) {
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

// Longest DOS path the host makes or keeps (DOS's own are shorter).
constexpr std::size_t kNameBytes = 128;

// `beside`'s directory part (up to its last '\' or ':') followed by `leaf`,
// in `out`. False when that would not fit.
bool NameBeside(const std::string& beside, const char* leaf, char* out) {
  const std::size_t cut = beside.find_last_of("\\:") + 1;  // 0 without one
  const std::size_t length = strlen(leaf);
  if (cut + length >= kNameBytes) return false;
  memcpy(out, beside.data(), cut);
  memcpy(out + cut, leaf, length + 1);
  return true;
}

// The run's temporary names, with their handles while open: DOS writes a
// file's directory entry when it is closed, so a file is always closed
// before it is renamed or removed, or the close would write the entry back.
constexpr int kTempSlots = 4;
struct TempSlot {
  bool used = false;
  int handle = -1;
  char name[kNameBytes];
};
TempSlot temp_slots[kTempSlots];

TempSlot* SlotNamed(const char* name) {
  for (TempSlot& slot : temp_slots)
    if (slot.used && strcmp(name, slot.name) == 0) return &slot;
  return nullptr;
}

// Closes a registered file's handle, if it is still open.
[[gnu::noinline]] void CloseSlot(TempSlot* slot) {
  if (slot == nullptr || slot->handle < 0) return;
  Close(slot->handle);
  slot->handle = -1;
}

// The temporary names: "ZAR", five hexadecimal digits and an extension,
// "$$$" for the new lists and backup copies, "OLD" for the old files kept
// aside. The BIOS tick count starts the numbers, so that names an earlier
// run left behind (a reset in the middle of a run) are not tried first
// every time.
constexpr char kTempPattern[] = "ZAR?????.$$$";
constexpr char kNewExtension[] = "$$$";
constexpr char kAsideExtension[] = "OLD";
constexpr int kNameAttempts = 100;
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool TempName(const std::string& beside, const char* extension, char* out) {
  static unsigned counter = static_cast<unsigned>(dos::PeekWord(0x40, 0x6C)) << 4;
  char leaf[] = "ZAR00000.$$$";
  unsigned number = counter++;
  for (int digit = 7; digit >= 3; --digit, number >>= 4) leaf[digit] = kHexDigits[number & 15];
  memcpy(leaf + 9, extension, 3);
  return NameBeside(beside, leaf, out);
}

// Creates a new file under a temporary name beside `beside` and registers
// it, as one step for Ctrl-C: the handler only records a Ctrl-C that comes
// meanwhile, which takes effect once the file is registered.
bool CreateRegistered(const std::string& beside, int& handle, std::string& name, int& error) {
  DeferInterrupts();
  TempSlot* slot = nullptr;
  for (TempSlot& free : temp_slots)
    if (!free.used) slot = &free;
  error = kTooManyOpenFiles;
  for (int attempt = 0; slot != nullptr && attempt < kNameAttempts; ++attempt) {
    if (!TempName(beside, kNewExtension, slot->name)) {
      error = kPathNotFound;
      break;
    }
    dos::Registers r;
    r.ax = 0x5B00;  // create a new file: fails when the name is taken
    r.cx = 0;
    r.dx = dos::Near(slot->name);
    if (Call(r, &error)) {
      handle = slot->handle = r.ax;
      slot->used = true;
      name = slot->name;
      break;
    }
    // Access denied may also mean a full root directory: try once more only.
    if (error != kFileExists && (error != kAccessDenied || attempt > 0)) break;
  }
  ResumeInterrupts();
  return slot != nullptr && slot->used;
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

int OpenAreaFile(const std::string& path, int& error) {
  if (path.empty()) {
    error = kFileNotFound;
    return -1;
  }
  dos::Registers r;
  r.ax = 0x3D00;  // read only
  r.dx = dos::Near(path.c_str());
  if (!Call(r, &error)) return -1;
  const int handle = r.ax;
  // A device where a file must be: what DOS itself answers then.
  if (IsDevice(handle)) {
    Close(handle);
    error = kAccessDenied;
    return -1;
  }
  OpenName(handle) = TrueName(path);
  return handle;
}

std::int64_t FileSize(int handle, int& error) {
  // Where the file is now, its end, and back.
  dos::Registers r;
  r.ax = 0x4201;
  r.bx = static_cast<uint16_t>(handle);
  if (!Call(r, &error)) return -1;
  const uint16_t here_high = r.dx, here_low = r.ax;
  r = dos::Registers();
  r.ax = 0x4202;
  r.bx = static_cast<uint16_t>(handle);
  if (!Call(r, &error)) return -1;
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
  if (!Attributes(path.c_str(), attributes)) return std::nullopt;
  const std::string name = TrueName(path);
  if (name.empty()) return std::nullopt;
  return IdOfName(name);
}

bool NameOneFile(const std::string& a, const std::string& b) {
  const std::string name_a = TrueName(a);
  return !name_a.empty() && name_a == TrueName(b);
}

bool ResolveName(const std::string& path, std::string& target) {
  if (path.empty()) return false;
  target = path;
  return true;
}

FileKind KindOf(const std::string& path, int& /*error*/) {
  uint16_t attributes = 0;
  const bool exists = Attributes(path.c_str(), attributes);
  if (exists && (attributes & (kAttributeDirectory | kAttributeVolume)) != 0)
    return FileKind::kDirectory;
  // A device (CON, NUL, PRN) opens, and DOS says so of its handle; some DOS
  // versions give attributes for a device name too.
  dos::Registers r;
  r.ax = 0x3D00;
  r.dx = dos::Near(path.c_str());
  if (!path.empty() && Call(r)) {
    const bool device = IsDevice(r.ax);
    Close(r.ax);
    return device ? FileKind::kOther : FileKind::kRegular;
  }
  // A file that cannot be opened (shared by another program) is still a file.
  return exists ? FileKind::kRegular : FileKind::kMissing;
}

bool CanMakeBackup(const std::string& path, int& error) {
  uint16_t attributes = 0;
  error = kAccessDenied;
  if (path.empty() || (Attributes(path.c_str(), attributes) &&
                       (attributes & (kAttributeDirectory | kAttributeVolume)) != 0))
    return false;
  error = kPathNotFound;
  // Its directory must exist: the current one, a drive's root, or one DOS
  // finds as a directory.
  char directory[kNameBytes];
  if (!NameBeside(path, "", directory)) return false;
  std::size_t length = strlen(directory);
  if (length > 0 && directory[length - 1] == '\\') directory[--length] = '\0';
  if (length == 0 || directory[length - 1] == ':') return true;
  return Attributes(directory, attributes) && (attributes & kAttributeDirectory) != 0;
}

bool OpenInPlace(const std::string& path, int& handle, int& error) {
  dos::Registers r;
  r.ax = 0x3D01;  // write only, nothing created
  r.dx = dos::Near(path.c_str());
  if (!Call(r, &error)) return false;
  handle = r.ax;
  return true;
}

bool CreateTemporary(const std::string& beside, int& handle, std::string& name, int& error) {
  return CreateRegistered(beside, handle, name, error);
}

bool MatchOwnership(int, const std::string&, int&) { return true; }

// The registry forgets the handle only once it is closed: a Ctrl-C that
// ends the run on entry to the close, or a close that fails, leaves the
// file open, and DOS (with SHARE, or FreeDOS) removes no open file.
bool CloseOutput(int handle, int& error) {
  dos::Registers r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint16_t>(handle);
  if (!Call(r, &error)) return false;
  for (TempSlot& slot : temp_slots)
    if (slot.used && slot.handle == handle) slot.handle = -1;
  return true;
}

// A copy, as DOS's COPY makes one: the bytes, and the date and time of the
// last change.
bool SecondName(const std::string& file, const std::string& beside, std::string& name,
                int& error) {
  dos::Registers r;
  r.ax = 0x3D00;
  r.dx = dos::Near(file.c_str());
  if (!Call(r, &error)) return false;
  const int in = r.ax;
  int out = -1;
  bool ok = CreateRegistered(beside, out, name, error);
  char buffer[512];
  for (long got = 1; ok && got > 0;) {
    got = ReadSome(in, buffer, sizeof buffer, error);
    ok = got >= 0 && WriteRaw(out, buffer, static_cast<std::size_t>(got), error);
  }
  if (ok) {
    r = dos::Registers();
    r.ax = 0x5700;
    r.bx = static_cast<uint16_t>(in);
    ok = Call(r, &error);
    r.ax = 0x5701;  // the time in CX and the date in DX, as read
    r.bx = static_cast<uint16_t>(out);
    ok = ok && Call(r, &error);
  }
  Close(in);
  if (out >= 0) ok = CloseOutput(out, error) && ok;
  int ignored = 0;
  if (!ok && out >= 0) Remove(name, ignored);
  return ok;
}

bool KeepAside(const std::string& name, std::string& aside, int& error) {
  uint16_t attributes = 0;
  error = kFileNotFound;
  if (!Attributes(name.c_str(), attributes)) return false;
  // DOS renames a read-only file, but could never remove it at the end.
  error = kAccessDenied;
  if ((attributes & kAttributeReadOnly) != 0) return false;
  // A rename fails onto a name taken: each name is tried first.
  char free_name[kNameBytes];
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    error = kPathNotFound;
    if (!TempName(name, kAsideExtension, free_name)) return false;
    if (Attributes(free_name, attributes)) continue;
    if (!Rename(name.c_str(), free_name, error)) return false;
    aside = free_name;
    return true;
  }
  error = kFileExists;
  return false;
}

bool Replace(const std::string& from, const std::string& to, int& error) {
  TempSlot* slot = SlotNamed(from.c_str());
  CloseSlot(slot);
  uint16_t attributes = 0;
  error = kFileNotFound;
  if (!Attributes(from.c_str(), attributes)) return false;
  // DOS renames onto a free name only: what `to` holds goes first.
  if (Attributes(to.c_str(), attributes) && !Delete(to.c_str(), error)) return false;
  if (!Rename(from.c_str(), to.c_str(), error)) return false;
  if (slot != nullptr) slot->used = false;
  return true;
}

bool Remove(const std::string& path, int& error) {
  TempSlot* slot = SlotNamed(path.c_str());
  CloseSlot(slot);
  if (!Delete(path.c_str(), error) && error != kFileNotFound && error != kPathNotFound)
    return false;
  if (slot != nullptr) slot->used = false;
  return true;
}

void RemoveTemporaryFiles() {
  for (TempSlot& slot : temp_slots) {
    if (!slot.used) continue;
    CloseSlot(&slot);
    int ignored = 0;
    Delete(slot.name, ignored);
    slot.used = false;
  }
}

// DOS knows no process ids, and a directory may be shared by the nodes of a
// network. What a reset in the middle of a run left is removed once it is
// from an earlier day than today: the new lists and backup copies that were
// never put in place ("$$$"). The files kept aside ("OLD") are never
// removed: after a reset while lists were put in place, one of them may be
// the only copy of an old list or backup.
void RemoveStaleTemporaries(const std::string& beside) {
  dos::Registers r;
  r.ax = 0x2A00;  // today: CX the year, DH the month, DL the day
  dos::Int21(r);
  const unsigned today = ((r.cx - 1980u) << 9) | ((r.dx >> 8) << 5) | (r.dx & 0x1F);
  // The search's record: attributes at 15h, date at 18h, name at 1Eh.
  struct {
    char reserved[0x15];
    uint8_t attributes;
    uint16_t time, date;
    uint32_t size;
    char name[13];
  } __attribute__((packed)) found;
  r = dos::Registers();
  r.ax = 0x1A00;
  r.dx = dos::Near(&found);
  dos::Int21(r);
  char path[kNameBytes];
  if (!NameBeside(beside, kTempPattern, path)) return;
  r = dos::Registers();
  r.ax = 0x4E00;  // normal and read-only files only
  r.dx = dos::Near(path);
  for (bool more = Call(r); more; more = Call(r)) {
    bool stale = strlen(found.name) == sizeof kTempPattern - 1 &&
                 (found.attributes & kAttributeReadOnly) == 0 && found.date < today;
    for (int i = 3; i < 8; ++i) stale = stale && memchr(kHexDigits, found.name[i], 16) != nullptr;
    // This run's own, made before midnight, stays.
    for (const TempSlot& slot : temp_slots)
      if (slot.used && strcmp(slot.name + strlen(slot.name) - strlen(found.name), found.name) == 0)
        stale = false;
    int ignored = 0;
    if (stale && NameBeside(beside, found.name, path)) Delete(path, ignored);
    r = dos::Registers();
    r.ax = 0x4F00;
  }
}

}  // namespace host
