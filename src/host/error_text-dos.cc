// DOS's error codes explained, in the build's language (src/texts/dos_*.cc).
#include "host/dos_host.h"
#include "host/file_io.h"
#include "texts/dos_texts.h"

namespace host {

// A switch picks the message from the text table chosen at build time, so the result points into
// that table and the caller has nothing to free. Codes without a case of their own, 0 among them,
// still get a text.
const char* ErrorText(int error) {
  const texts::DosErrorTexts& text = texts::kDosErrors;
  switch (error) {
    case 0x01: return text.invalid_function;
    case kFileNotFound: return text.file_not_found;
    case 0x03: return text.path_not_found;
    case 0x04: return text.too_many_open;
    // Not only DOS gives this code: OpenForReading and OpenAreaFile also set it when they refuse a
    // device themselves.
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
    case 0x1C: return text.disk_full;  // FreeDOS: no room for a new entry
    case 0x1D: return text.write_fault;
    case 0x1E: return text.read_fault;
    case 0x1F: return text.general_failure;
    case 0x20: return text.sharing_violation;
    case 0x21: return text.lock_violation;
    case 0x22: return text.disk_change;
    // WriteRaw sets this too when DOS takes fewer bytes than asked without an error.
    case kInsufficientSpace: return text.disk_full;
    case kFileExists: return text.file_exists;
    case 0x53: return text.general_failure;  // a critical error, failed
    default: return text.io_error;
  }
}

}  // namespace host
