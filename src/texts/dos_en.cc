// The DOS programs' own texts, English.
#include "texts/dos_texts.h"

extern "C" {
// The extern declarations in the included header give these constants external linkage; without
// them a const array would be private to this file and the link would fail.
const char zarlo_text_needs_386[] = "ZARLO needs a 386 or later.\r\n";
const char zarlo_text_needs_dos3[] = "ZARLO needs DOS 3.0 or later.\r\n";
const char zarlo_text_needs_memory[] = "ZARLO needs 64 KB of free memory.\r\n";
const char zarlo_text_out_of_memory[] = "ZARLO ran out of memory.\r\n";
}

namespace texts {

// Designated initialisers must follow the member order of DosErrorTexts. A member left out would
// compile but hold a null pointer, so a new error text needs an entry here and in the Spanish
// table.
const DosErrorTexts kDosErrors = {
    .invalid_function = "Invalid function",
    .file_not_found = "File not found",
    .path_not_found = "Path not found",
    .too_many_open = "Too many open files",
    .access_denied = "Access denied",
    .invalid_handle = "Invalid handle",
    .no_memory = "Insufficient memory",
    .invalid_drive = "Invalid drive",
    .not_same_device = "Not same device",
    .write_protect = "Write protect error",
    .not_ready = "Drive not ready",
    .data_error = "Data error",
    .seek_error = "Seek error",
    .unknown_media = "Unknown media type",
    .sector_not_found = "Sector not found",
    .write_fault = "Write fault",
    .read_fault = "Read fault",
    .general_failure = "General failure",
    .sharing_violation = "Sharing violation",
    .lock_violation = "Lock violation",
    .disk_change = "Invalid disk change",
    .disk_full = "Insufficient disk space",
    .file_exists = "File exists",
    .io_error = "I/O error",
};

}  // namespace texts
