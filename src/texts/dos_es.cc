// The DOS programs' own texts, Spanish.
#include "texts/dos_texts.h"

extern "C" {
// These names are the same as in the English file, so linking both into one program would define
// each symbol twice.
const char zarlo_text_needs_386[] = "ZARLO necesita un 386 o superior.\r\n";
const char zarlo_text_needs_dos3[] = "ZARLO necesita DOS 3.0 o superior.\r\n";
const char zarlo_text_needs_memory[] = "ZARLO necesita 64 KB de memoria libre.\r\n";
const char zarlo_text_out_of_memory[] = "ZARLO no tiene memoria suficiente.\r\n";
}

namespace texts {

// The texts are written without accents, keeping every byte in ASCII so that they read the same
// under any DOS code page. Entries follow the member order of DosErrorTexts, as C++ requires, and
// an omitted one would silently become a null pointer.
const DosErrorTexts kDosErrors = {
    .invalid_function = "Funcion no valida",
    .file_not_found = "Fichero no encontrado",
    .path_not_found = "Ruta no encontrada",
    .too_many_open = "Demasiados ficheros abiertos",
    .access_denied = "Acceso denegado",
    .invalid_handle = "Manejador no valido",
    .no_memory = "Memoria insuficiente",
    .invalid_drive = "Unidad no valida",
    .not_same_device = "No es el mismo dispositivo",
    .write_protect = "Disco protegido contra escritura",
    .not_ready = "Unidad no preparada",
    .data_error = "Error de datos",
    .seek_error = "Error de busqueda",
    .unknown_media = "Tipo de disco desconocido",
    .sector_not_found = "Sector no encontrado",
    .write_fault = "Error de escritura",
    .read_fault = "Error de lectura",
    .general_failure = "Error general",
    .sharing_violation = "Fichero en uso por otro programa",
    .lock_violation = "Fichero bloqueado por otro programa",
    .disk_change = "Cambio de disco no valido",
    .disk_full = "Disco lleno",
    .file_exists = "El fichero ya existe",
    .io_error = "Error de E/S",
};

}  // namespace texts
