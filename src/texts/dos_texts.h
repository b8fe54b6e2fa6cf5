#ifndef ZARLO_TEXTS_DOS_TEXTS_H_
#define ZARLO_TEXTS_DOS_TEXTS_H_

// The DOS programs' own texts in each language, besides the catalogue of
// texts.h: each DOS program links one of dos_es.cc and dos_en.cc.

// Whole lines with CR LF that the start-up and the runtime write on standard
// error through DOS before they end the process with status 1. C names, so
// that the start-up's assembly can reach them.
extern "C" {
/// The CPU is an 8086, 80186 or 286.
extern const char zarlo_text_needs_386[];
/// DOS is older than 3.0.
extern const char zarlo_text_needs_dos3[];
/// DOS cannot give the program its 64 KB segment.
extern const char zarlo_text_needs_memory[];
/// The heap inside the segment is exhausted.
extern const char zarlo_text_out_of_memory[];
}

namespace texts {

/// DOS's error codes explained (see host::ErrorText on DOS).
struct DosErrorTexts {
  const char* invalid_function;   // 01h
  const char* file_not_found;     // 02h
  const char* path_not_found;     // 03h
  const char* too_many_open;      // 04h
  const char* access_denied;      // 05h
  const char* invalid_handle;     // 06h
  const char* no_memory;          // 08h
  const char* invalid_drive;      // 0Fh
  const char* not_same_device;    // 11h
  const char* write_protect;      // 13h
  const char* not_ready;          // 15h
  const char* data_error;         // 17h
  const char* seek_error;         // 19h
  const char* unknown_media;      // 1Ah
  const char* sector_not_found;   // 1Bh
  const char* write_fault;        // 1Dh
  const char* read_fault;         // 1Eh
  const char* general_failure;    // 1Fh, and 53h (a critical error failed)
  const char* sharing_violation;  // 20h
  const char* lock_violation;     // 21h
  const char* disk_change;        // 22h
  const char* disk_full;          // 27h, and FreeDOS's own 1Ch
  const char* file_exists;        // 50h
  const char* io_error;           // any other code
};
extern const DosErrorTexts kDosErrors;

}  // namespace texts

#endif  // ZARLO_TEXTS_DOS_TEXTS_H_
