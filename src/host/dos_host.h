#ifndef ZARLO_HOST_DOS_HOST_H_
#define ZARLO_HOST_DOS_HOST_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "dos.h"
#include "host/name_facts.h"

// What the DOS host files share: DOS's calls through INT 21h handles, its
// error codes, the canonical names and the run's temporary names.

namespace host {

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
constexpr uint16_t kAttributeHidden = 0x02;
constexpr uint16_t kAttributeSystem = 0x04;
constexpr uint16_t kAttributeVolume = 0x08;
constexpr uint16_t kAttributeDirectory = 0x10;

/// A directory entry as a search (INT 21h AH=4Eh, 4Fh) gives it in the DTA.
struct FoundEntry {
  char reserved[0x15];
  uint8_t attributes;
  uint16_t time, date;
  uint32_t size;
  char name[13];
} __attribute__((packed));

/// Makes `found` the DTA and finds the first entry `pattern` matches among
/// plain files and those with `attributes` (AH=4Eh); AH=4Fh finds the next.
bool FindFirst(const char* pattern, uint16_t attributes, FoundEntry& found);

/// INT 21h with `r`; false on carry, with DOS's code in `*error`.
bool Call(dos::Registers& r, int* error = nullptr);

// The small calls below stay out of line ([[gnu::noinline]]): copied into
// each of their many callers they would take a good part of the segment.

/// Attributes of an existing file or directory (INT 21h AX=4300h).
bool Attributes(const char* path, uint16_t& attributes);
/// False when DOS refused the close: the file is still open. `error`, when
/// given, takes DOS's code.
bool Close(int handle, int* error = nullptr);
bool Delete(const char* path, int& error);
bool Rename(const char* from, const char* to, int& error);
/// True when a handle is a character device (CON, NUL, PRN...).
bool IsDevice(int handle);
/// Writes to DOS in one call per piece; a short count means a full disk.
bool WriteRaw(int handle, const char* data, size_t size, int& error);

/// Points interrupt vector `number` at `handler` (INT 21h AH=25h).
void SetVector(uint8_t number, const char* handler);

/// What `path` holds, given whether DOS gave it attributes and which.
FileKind KindFrom(const std::string& path, bool exists, uint16_t attributes);

/// The canonical name DOS gives a path: drive, full directory, upper case.
std::string TrueName(const std::string& path);

/// The identity the run gives the file under a canonical name
/// (file_names-dos.cc). DOS knows no other than the name a file stands
/// under and its directory entry: a number for the name, and the entry's
/// size, date and time, so that another file put under the name since, or
/// the file changed since, is not taken for the one the run looked at.
FileId IdOfTrueName(const std::string& true_name);
/// The same for the file that `path` holds now, named `true_name` when the
/// run looked: a file just renamed away from it, or being copied.
FileId IdOfFileAt(const std::string& true_name, const std::string& path);

/// The names of the files the run holds open besides its temporaries, by
/// handle (canonical for a file opened for reading): the end of the run
/// closes what is still open, after a Ctrl-C on entry to the close too.
std::string& OpenName(int handle);

/// A file whose close DOS refused is still open: it is closed before its
/// name is renamed or removed, which DOS with SHARE refuses for an open
/// file. False when DOS refuses the close again.
bool ClosedBeforeMove(const std::string& path);

/// Closes every file in OpenName's table: the run ends, none stays open.
void CloseOpenFiles();

/// Longest DOS path the host makes or keeps (DOS's own are shorter).
constexpr size_t kNameBytes = 128;

/// `beside`'s directory part (up to its last '\' or ':') followed by
/// `leaf`, in `out`. False when that would not fit.
bool NameBeside(const std::string& beside, const char* leaf, char* out);

/// The run's temporary names, with their handles while open: DOS writes a
/// file's directory entry when it is closed, so a file is always closed
/// before it is renamed or removed, or the close would write the entry back.
constexpr int kTempSlots = 4;
struct TempSlot {
  bool used = false;
  int handle = -1;
  char name[kNameBytes];
};
extern TempSlot temp_slots[kTempSlots];

/// Closes a registered file's handle, if it is still open.
void CloseSlot(TempSlot* slot);

}  // namespace host

#endif  // ZARLO_HOST_DOS_HOST_H_
