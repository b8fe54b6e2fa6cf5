#ifndef ZARLO_TESTS_EXPECTED_TEXTS_H_
#define ZARLO_TESTS_EXPECTED_TEXTS_H_

// Every text the two builds show, written out here as literal bytes, so the
// program's catalogues are checked against them rather than against
// themselves. Used by every end-to-end suite (native, robustness, fault
// injection, DOS).
//
//   const texts::Language& es = texts::kSpanish;
//   Format(es.cannot_create, "\\REQUEST.LST")   // the refusal as shown
//   texts::UsageScreen(es)                      // the usage screen, stamp as a mark
//   texts::Canonical(es, out)                   // stdout with the stamp as that mark
//   texts::Ending(es, 10)                       // what follows the usage after a run
//   texts::Bare(es.env_error)                   // a text without its frame of
//                                               // line feeds and bell (one screen line)

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace texts {

/// The texts of one build, as printf formats where they take values.
struct Language {
  const char* label;          ///< "Spanish", "English".
  const char* input_missing;  ///< %s: the DOS path of FILECFG.PRO.
  const char* cannot_create;  ///< %s: the DOS path of the file.
  const char* env_error;      ///< %s: the variable's name.
  const char* summary_all;
  const char* summary_below;  ///< %u: the level limit.
  const char* usage_title;    ///< %s: program name, %s: version.
  const char* usage_heading;
  const char* options[4];
  const char* stamp_pattern;  ///< A regular expression for the build stamp.
  const char* write_error;    ///< %s: the DOS path, %s: the system's reason.
  const char* stdout_error;   ///< %s: the system's reason.
  const char* fixed_stamp;    ///< The stamp of a build made at 2026-02-09 10:05:28 UTC.
  /// Standard error's line for a failure that names a file: %s the DOS
  /// path, %s the reason. The area file cannot be opened; it cannot be read;
  /// a list or backup cannot be made.
  const char* open_error;
  const char* read_error;
  const char* create_error;
  /// The program's own reasons for refusing a name: it is the area file,
  /// the list, the backup; it names no file; a link not followed, a
  /// directory, a device.
  const char* reason_area_file;
  const char* reason_list;
  const char* reason_backup;
  const char* reason_no_file;
  const char* reason_link;
  const char* reason_directory;
  const char* reason_device;
  /// Another user's file in a shared directory; a name that no longer held
  /// what the run's checks saw.
  const char* reason_foreign;
  const char* reason_changed;
  /// Standard error's line after a run whose lists are in place but whose
  /// standard output failed (status 2): %s the system's reason.
  const char* stdout_error_kept;
  /// Standard error's line for an old file a failed run could not put back:
  /// %s the DOS path, %s the host name that holds it.
  const char* restore_error;
  /// A POSIX host's reason for a path on a drive no variable maps: %s the
  /// drive ("C:"), %s the variable.
  const char* reason_unmapped;
  /// Standard error's line for an argument that does nothing meant, %s the
  /// argument as typed: not a switch; a switch with its letter first (%s
  /// twice); a help word; a version word; an R switch naming no processor;
  /// an N switch with no number.
  const char* note_not_a_switch;
  const char* note_letter_first;
  const char* note_help_word;
  const char* note_version_word;
  const char* note_unknown_target;
  const char* note_no_level;
};

inline const Language kSpanish = {
    "Spanish",
    "\n\n\a***ERROR    No existe el fichero  %s\n\n",
    "\n\n\n\n  No se puede crear el fichero %s",
    "\nFalta de definir la variable de entorno -> %s",
    " Usando TODAS las areas de ProBoard",
    " Usando areas Proboard con Nivel inferior a %u\n\n",
    "\n\t Uso de %s: \tVersion %s",
    "\n\n    Generador de listas areas ProBoard para:\n",
    {"\tN     -> Nivel Maximo area a exportar", "\tA     -> Nombre fichero a generar",
     "\tD     -> Solo en JFREQ exporta nivel Area", "\tF     -> NO GUARDA COPIA antigua lista"},
    "\n\n\t Compilado el [A-Z][a-z]{2} [0-9]{2} [0-9]{4} a las [0-9]{2}:[0-9]{2}:[0-9]{2} horas",
    "\n\n\a***ERROR    No se pudo escribir el fichero  %s  (%s)\n\n",
    "\n\n\a***ERROR    No se pudo escribir la salida estandar  (%s)\n\n",
    "\n\n\t Compilado el Feb 09 2026 a las 10:05:28 horas",
    "\n\n\a***ERROR    No se puede abrir el fichero  %s  (%s)\n\n",
    "\n\n\a***ERROR    No se pudo leer el fichero  %s  (%s)\n\n",
    "\n\n\a***ERROR    No se puede crear el fichero  %s  (%s)\n\n",
    "es el fichero de areas",
    "es la lista",
    "es la copia de seguridad",
    "no nombra ningun fichero",
    "es un enlace que no es seguro seguir",
    "es un directorio",
    "es un dispositivo",
    "es de otro usuario en un directorio compartido",
    "cambio durante la ejecucion",
    "\n\n\a***ERROR    No se pudo escribir la salida estandar  (%s)  las listas nuevas estan en su "
    "sitio\n\n",
    "\n\n\a***ERROR    No se pudo restaurar el fichero  %s  (guardado como %s)\n\n",
    "la unidad %s no esta asignada: defina %s",
    "ZARLO: \"%s\" no tiene efecto: no es una opcion (/N= /R= /A= /D /F /?)\n",
    "ZARLO: \"%s\" no tiene efecto: la letra de la opcion va segunda, como en \"/%s\"\n",
    "ZARLO: \"%s\" no tiene efecto: /? muestra la ayuda\n",
    "ZARLO: \"%s\" no tiene efecto: --version muestra la version\n",
    "ZARLO: \"%s\" no tiene efecto: el procesador es FD, MD, PU, JFREQ o XOR\n",
    "ZARLO: \"%s\" no da ningun numero: el nivel es 0 y no se lista ningun area\n",
};

inline const Language kEnglish = {
    "English",
    "\n\n\a***ERROR   Not found File   %s\n\n",
    "\n\n\n\n  Not open filename %s",
    "\nNot Found Var of entorno -> %s",
    " Use ALL fileareas of ProBoard",
    " Use fileareas of Proboard Nivel < %u\n\n",
    "\n\t Use of %s: \tVersion %s",
    "\n\n    Create FileList to Request Procesor from ProBoard to:\n",
    {"\tN     -> Max Nivel to export", "\tA     -> Filename to create",
     "\tD     -> Only on JFREQ export nivel Area", "\tF     -> NO BACKUP old file"},
    "\n\n\t Compiled on [A-Z][a-z]{2} [0-9]{2} [0-9]{4} to [0-9]{2}:[0-9]{2}:[0-9]{2} hour",
    "\n\n\a***ERROR   Cannot write File   %s  (%s)\n\n",
    "\n\n\a***ERROR   Cannot write standard output  (%s)\n\n",
    "\n\n\t Compiled on Feb 09 2026 to 10:05:28 hour",
    "\n\n\a***ERROR   Cannot open File   %s  (%s)\n\n",
    "\n\n\a***ERROR   Cannot read File   %s  (%s)\n\n",
    "\n\n\a***ERROR   Cannot create File   %s  (%s)\n\n",
    "it is the area file",
    "it is the list",
    "it is the backup",
    "it names no file",
    "it is a link not safe to follow",
    "it is a directory",
    "it is a device",
    "it belongs to another user in a shared directory",
    "it changed during the run",
    "\n\n\a***ERROR   Cannot write standard output  (%s)  the new lists are in place\n\n",
    "\n\n\a***ERROR   Cannot restore File   %s  (kept as %s)\n\n",
    "drive %s is not mapped: set %s",
    "ZARLO: \"%s\" has no effect: not a switch (/N= /R= /A= /D /F /?)\n",
    "ZARLO: \"%s\" has no effect: the switch letter goes second, as in \"/%s\"\n",
    "ZARLO: \"%s\" has no effect: /? shows the help\n",
    "ZARLO: \"%s\" has no effect: --version shows the version\n",
    "ZARLO: \"%s\" has no effect: the processor is FD, MD, PU, JFREQ or XOR\n",
    "ZARLO: \"%s\" gives no number: the level is 0, so no area is listed\n",
};

/// The DOS programs' own texts: the start-up's refusals, each a line with
/// CR LF on standard error, and DOS's reasons in the build's language.
struct DosTexts {
  const char* needs_386;
  const char* needs_dos3;
  const char* needs_memory;
  const char* path_not_found;  ///< DOS error 03h.
  const char* access_denied;   ///< DOS error 05h.
  const char* disk_full;       ///< A write that DOS cut short.
};

inline const DosTexts kSpanishDos = {
    "ZARLO necesita un 386 o superior.\r\n",
    "ZARLO necesita DOS 3.0 o superior.\r\n",
    "ZARLO necesita 64 KB de memoria libre.\r\n",
    "Ruta no encontrada",
    "Acceso denegado",
    "Disco lleno",
};

inline const DosTexts kEnglishDos = {
    "ZARLO needs a 386 or later.\r\n",
    "ZARLO needs DOS 3.0 or later.\r\n",
    "ZARLO needs 64 KB of free memory.\r\n",
    "Path not found",
    "Access denied",
    "Insufficient disk space",
};

/// The program's name and version as --version prints them, and as the
/// usage title names them.
inline constexpr char kProgram[] = "ZARLO";
inline constexpr char kVersion[] = "1.2";
inline constexpr char kVersionLine[] = "ZARLO 1.2\n";

/// The parts of the usage screen that both builds share.
inline constexpr char kUsageSyntax[] =
    "\n\n\t   %s [/?] [/N=nivel] [A=file] [/R=|FD|MD|JFREQ|XOR|PU] [/D] [/F]";
inline const char* const kUsageTargets[] = {"\tFD    -> FrontDoor", "\tMD    -> MainDoor",
                                            "\tJFREQ -> JFreq", "\tXOR   -> XOR",
                                            "\tPU    -> ProUni"};
/// The description line, before the stamp.
inline constexpr char kUsageAbout[] = "\n\t\t\t\tFile areas of ProBoard as file-request lists";
/// Stands in for the part of the usage screen that varies: the build stamp.
inline constexpr char kStampMark[] = "<stamp>";

}  // namespace texts

/// printf into a string.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  const int length = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

/// Each text followed by a line feed.
std::string Lines(const std::vector<std::string>& lines);

namespace texts {

/// `text` without the line feeds and bells around it: the one line that a
/// screen shows of it.
std::string Bare(const std::string& text);

/// A failure's reason where the host maps DOS paths (POSIX): the host file
/// it concerns, then the reason.
std::string OnHostFile(const std::string& host_file, const std::string& reason);

/// Which note an argument gets (Language::note_...).
enum class Note { kNotASwitch, kLetterFirst, kHelpWord, kVersionWord, kUnknownTarget, kNoLevel };

/// Standard error's lines for the noted arguments `typed`, each with its
/// note, as a run ends: a line feed, then a line per argument; "" for none.
std::string Notes(const Language& language, const std::vector<std::pair<std::string, Note>>& typed);

/// The usage screen, with `about` for the description line and the stamp
/// as kStampMark.
std::string UsageScreen(const Language& language, const std::string& about = kUsageAbout);

/// Standard output with the build stamp replaced by kStampMark; everything
/// else stays as written.
std::string Canonical(const Language& language, const std::string& out);

/// What follows the usage screen after a complete run with level limit
/// `nivel` (65535: every area), when the summary goes to standard output.
std::string Ending(const Language& language, unsigned nivel = 65535);

/// The environment-error screen for `variable`: its line, then the usage.
std::string EnvErrorScreen(const Language& language, const char* variable);

/// What a run shows when it cannot open FILECFG.PRO at `dos_path`.
std::string InputMissingScreen(const Language& language, const std::string& dos_path);

/// The refusal text for the file at `dos_path`.
std::string CannotCreate(const Language& language, const std::string& dos_path);

/// True when `text` is the reason line `format` (open_error, create_error,
/// ...) for the file at `dos_path` with some reason: one that is not empty
/// and holds no line feed, for failures whose reason the host chooses.
bool IsReasonLine(const char* format, const std::string& dos_path, const std::string& text);

}  // namespace texts

#endif  // ZARLO_TESTS_EXPECTED_TEXTS_H_
