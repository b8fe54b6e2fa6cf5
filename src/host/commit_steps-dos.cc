// The commit's steps on DOS. A rename can neither replace a file nor cross
// drives, so the steps differ here: a file is kept aside by renaming it (its
// name is then free for the new one), a second name is always a complete
// copy, and a replace removes what the name held before it renames.
#include <string.h>

#include <string>

#include "host/commit_steps.h"
#include "host/dos_host.h"
#include "host/file_io.h"

namespace host {
namespace {

TempSlot* SlotNamed(const char* name) {
  for (TempSlot& slot : temp_slots)
    if (slot.used && strcmp(name, slot.name) == 0) return &slot;
  return nullptr;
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

}  // namespace

FileKind KindOf(const std::string& path, int& /*error*/) {
  uint16_t attributes = 0;
  const bool exists = Attributes(path.c_str(), attributes);
  return KindFrom(path, exists, attributes);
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

bool MatchOwnership(int, const NameFacts*, int&) { return true; }

// A file is committed before it is closed (and so before it is renamed
// into place): DOS writes its buffers and directory entry, and a reset after
// the rename finds it complete. A DOS without the commit call writes them at
// the close.
bool ForceToDisk(int handle, int& error) {
  const int commit_error = dos::CommitFile(static_cast<uint16_t>(handle));
  if (commit_error == 0) return true;
  error = commit_error;
  return false;
}

// The registry forgets the handle only once it is closed: a Ctrl-C that
// ends the run on entry to the close, or a close that fails, leaves the
// file open, and DOS with SHARE removes no open file.
bool CloseOutput(int handle, int& error) {
  if (!Close(handle, &error)) return false;
  for (TempSlot& slot : temp_slots)
    if (slot.used && slot.handle == handle) slot.handle = -1;
  return true;
}

// A copy, as DOS's COPY makes one: the bytes, and the date and time of the
// last change.
bool SecondName(const std::string& file, const std::string& beside, std::string& name,
                FileId& of, int& error) {
  dos::Registers r;
  r.ax = 0x3D00;
  r.dx = dos::Near(file.c_str());
  if (!Call(r, &error)) return false;
  const int in = r.ax;
  OpenName(in) = file;  // for the end of the run, until it is closed
  int out = -1;
  bool ok = CreateRegistered(beside, out, name, error);
  char buffer[512];
  for (long got = 1; ok && got > 0;) {
    got = ReadSome(in, buffer, sizeof buffer, error);
    ok = got >= 0 && WriteRaw(out, buffer, static_cast<std::size_t>(got), error);
  }
  // What was read, once all of it was.
  of = IdOfTrueName(TrueName(file));
  if (ok) {
    r = dos::Registers();
    r.ax = 0x5700;
    r.bx = static_cast<uint16_t>(in);
    ok = Call(r, &error);
    r.ax = 0x5701;  // the time in CX and the date in DX, as read
    r.bx = static_cast<uint16_t>(out);
    ok = ok && Call(r, &error);
  }
  // The old file is renamed aside next: it must not stay open.
  if (Close(in)) {
    OpenName(in).clear();
  } else if (ok) {
    ok = false;
    error = kAccessDenied;
  }
  if (ok) ok = ForceToDisk(out, error);
  if (out >= 0) ok = CloseOutput(out, error) && ok;
  int ignored = 0;
  if (!ok && out >= 0) Remove(name, ignored);
  return ok;
}

bool KeepAside(const std::string& name, std::string& aside, FileId& of, int& error) {
  uint16_t attributes = 0;
  error = kFileNotFound;
  if (!Attributes(name.c_str(), attributes)) return false;
  // DOS renames a read-only file, but could never remove it at the end.
  error = kAccessDenied;
  if ((attributes & kAttributeReadOnly) != 0 || !ClosedBeforeMove(name)) return false;
  // A rename fails onto a name taken: each name is tried first.
  char free_name[kNameBytes];
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    error = kPathNotFound;
    if (!TempName(name, kAsideExtension, free_name)) return false;
    if (Attributes(free_name, attributes)) continue;
    if (!Rename(name.c_str(), free_name, error)) return false;
    // What the rename took, as it stands under its new name.
    of = IdOfFileAt(TrueName(name), free_name);
    aside = free_name;
    return true;
  }
  error = kFileExists;
  return false;
}

bool Replace(const std::string& from, const std::string& to, bool to_free, int& error) {
  TempSlot* slot = SlotNamed(from.c_str());
  CloseSlot(slot);
  uint16_t attributes = 0;
  error = kFileNotFound;
  if (!Attributes(from.c_str(), attributes)) return false;
  error = kAccessDenied;
  if (!ClosedBeforeMove(to)) return false;
  // DOS renames onto a free name only: what `to` holds goes first, unless
  // it held nothing when the run looked, and what stands there since is
  // another program's.
  const bool taken = Attributes(to.c_str(), attributes);
  error = kNameChanged;
  if (taken && (to_free || !Delete(to.c_str(), error))) return false;
  // A file that stands there now came since the look above.
  if (!Rename(from.c_str(), to.c_str(), error)) {
    if (Attributes(to.c_str(), attributes)) error = kNameChanged;
    return false;
  }
  if (slot != nullptr) slot->used = false;
  return true;
}

bool Remove(const std::string& path, int& error) {
  TempSlot* slot = SlotNamed(path.c_str());
  CloseSlot(slot);
  error = kAccessDenied;
  if (!ClosedBeforeMove(path)) return false;
  if (!Delete(path.c_str(), error) && error != kFileNotFound && error != kPathNotFound)
    return false;
  if (slot != nullptr) slot->used = false;
  return true;
}

bool ForceDirectory(const std::string&, int&) { return true; }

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
  FoundEntry found;
  char path[kNameBytes];
  if (!NameBeside(beside, kTempPattern, path)) return;
  // Normal and read-only files only.
  for (bool more = FindFirst(path, 0, found); more; more = Call(r)) {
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
