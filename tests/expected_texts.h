#ifndef ZARLO_TESTS_EXPECTED_TEXTS_H_
#define ZARLO_TESTS_EXPECTED_TEXTS_H_

// Every text the two builds show, written out here as literal bytes, so the
// program's catalogues are checked against them rather than against
// themselves. This is the one copy the tests keep: every suite (unit,
// end-to-end, robustness, fault injection, DOS, Windows) reads its texts
// here, so a message changes in its catalogue (src/texts/) and here only.
// A new text is a member of Language (or DosTexts) and a row of its table
// below, which holds it in both languages side by side.
//
//   const texts::Language& es = texts::kSpanish;
//   Format(es.cannot_create, "\\REQUEST.LST")   // the refusal as shown
//   texts::UsageScreen(es)                      // the usage screen, stamp as a mark
//   texts::Canonical(es, out)                   // stdout with the stamp as that mark
//   texts::Ending(es, 10)                       // what follows the usage after a run
//   texts::Bare(es.env_error)                   // a text without its frame of
//                                               // line feeds and bell (one screen line)

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace texts {

/// The texts of one build, as printf formats where they take values.
struct Language {
  const char* label = "";          ///< "Spanish", "English".
  const char* input_missing = "";  ///< %s: the DOS path of FILECFG.PRO.
  const char* cannot_create = "";  ///< %s: the DOS path of the file.
  const char* env_error = "";      ///< %s: the variable's name.
  const char* summary_all = "";
  const char* summary_below = "";  ///< %u: the level limit.
  const char* usage_title = "";    ///< %s: program name, %s: version.
  const char* usage_heading = "";
  std::vector<const char*> options;  ///< The usage screen's option lines, in order.
  const char* stamp_pattern = "";    ///< A regular expression for the build stamp.
  const char* fixed_stamp = "";      ///< The stamp of a build made at 2026-02-09 10:05:28 UTC.
  /// Standard error's lines: a list that cannot be written (%s the DOS
  /// path, %s the system's reason), standard output that cannot be written
  /// (%s the reason); for a failure that names a file (%s the DOS path, %s
  /// the reason): the area file cannot be opened, it cannot be read, a list
  /// or backup cannot be made.
  const char* write_error = "";
  const char* stdout_error = "";
  /// The same for a run whose new lists are in place all the same (status
  /// 2): %s the system's reason.
  const char* stdout_error_kept = "";
  const char* open_error = "";
  const char* read_error = "";
  const char* create_error = "";
  /// An old file a failed run could not put back: %s the DOS path, %s the
  /// host name that holds it.
  const char* restore_error = "";
  /// The program's own reasons for refusing a name: it is the area file,
  /// the list, the backup; it names no file; a link not followed, a
  /// directory, a device.
  const char* reason_area_file = "";
  const char* reason_list = "";
  const char* reason_backup = "";
  const char* reason_no_file = "";
  const char* reason_link = "";
  const char* reason_directory = "";
  const char* reason_device = "";
  /// Another user's file in a shared directory; a name that no longer held
  /// what the run's checks saw.
  const char* reason_foreign = "";
  const char* reason_changed = "";
  /// A POSIX host's reason for a path on a drive no variable maps: %s the
  /// drive ("C:"), %s the variable.
  const char* reason_unmapped = "";
  /// Standard error's line for an argument that does nothing meant, %s the
  /// argument as typed: not a switch; a switch with its letter first (%s
  /// twice); a help word; a version word; an R switch naming no processor;
  /// an N switch with no number.
  const char* note_not_a_switch = "";
  const char* note_letter_first = "";
  const char* note_help_word = "";
  const char* note_version_word = "";
  const char* note_unknown_target = "";
  const char* note_no_level = "";
};

/// Each text in both languages: the member of Language it fills, the
/// Spanish bytes, the English bytes.
struct TextRow {
  const char* Language::*text;
  const char* spanish;
  const char* english;
};
inline const TextRow kTextRows[] = {
    {&Language::label, "Spanish", "English"},
    // Standard output: the texts about files.
    {&Language::input_missing,
     "\n\n\a***ERROR    No existe el fichero  %s\n\n",
     "\n\n\a***ERROR   Not found File   %s\n\n"},
    {&Language::cannot_create,
     "\n\n\n\n  No se puede crear el fichero %s",
     "\n\n\n\n  Not open filename %s"},
    // The direct console: the environment-error line and the summaries.
    {&Language::env_error,
     "\nFalta de definir la variable de entorno -> %s",
     "\nNot Found Var of entorno -> %s"},
    {&Language::summary_all,
     " Usando TODAS las areas de ProBoard",
     " Use ALL fileareas of ProBoard"},
    {&Language::summary_below,
     " Usando areas Proboard con Nivel inferior a %u\n\n",
     " Use fileareas of Proboard Nivel < %u\n\n"},
    // The usage screen's title and heading (its option lines are below), and
    // its build stamp: as a pattern, and as the fixed stamp shows it.
    {&Language::usage_title, "\n\t Uso de %s: \tVersion %s", "\n\t Use of %s: \tVersion %s"},
    {&Language::usage_heading,
     "\n\n    Generador de listas areas ProBoard para:\n",
     "\n\n    Create FileList to Request Procesor from ProBoard to:\n"},
    {&Language::stamp_pattern,
     "\n\n\t Compilado el [A-Z][a-z]{2} [0-9]{2} [0-9]{4} a las [0-9]{2}:[0-9]{2}:[0-9]{2} horas",
     "\n\n\t Compiled on [A-Z][a-z]{2} [0-9]{2} [0-9]{4} to [0-9]{2}:[0-9]{2}:[0-9]{2} hour"},
    {&Language::fixed_stamp,
     "\n\n\t Compilado el Feb 09 2026 a las 10:05:28 horas",
     "\n\n\t Compiled on Feb 09 2026 to 10:05:28 hour"},
    // Standard error's lines.
    {&Language::write_error,
     "\n\n\a***ERROR    No se pudo escribir el fichero  %s  (%s)\n\n",
     "\n\n\a***ERROR   Cannot write File   %s  (%s)\n\n"},
    {&Language::stdout_error,
     "\n\n\a***ERROR    No se pudo escribir la salida estandar  (%s)\n\n",
     "\n\n\a***ERROR   Cannot write standard output  (%s)\n\n"},
    {&Language::stdout_error_kept,
     "\n\n\a***ERROR    No se pudo escribir la salida estandar  (%s)  las listas nuevas estan en su "
     "sitio\n\n",
     "\n\n\a***ERROR   Cannot write standard output  (%s)  the new lists are in place\n\n"},
    {&Language::open_error,
     "\n\n\a***ERROR    No se puede abrir el fichero  %s  (%s)\n\n",
     "\n\n\a***ERROR   Cannot open File   %s  (%s)\n\n"},
    {&Language::read_error,
     "\n\n\a***ERROR    No se pudo leer el fichero  %s  (%s)\n\n",
     "\n\n\a***ERROR   Cannot read File   %s  (%s)\n\n"},
    {&Language::create_error,
     "\n\n\a***ERROR    No se puede crear el fichero  %s  (%s)\n\n",
     "\n\n\a***ERROR   Cannot create File   %s  (%s)\n\n"},
    {&Language::restore_error,
     "\n\n\a***ERROR    No se pudo restaurar el fichero  %s  (guardado como %s)\n\n",
     "\n\n\a***ERROR   Cannot restore File   %s  (kept as %s)\n\n"},
    // The program's own reasons for refusing a name.
    {&Language::reason_area_file, "es el fichero de areas", "it is the area file"},
    {&Language::reason_list, "es la lista", "it is the list"},
    {&Language::reason_backup, "es la copia de seguridad", "it is the backup"},
    {&Language::reason_no_file, "no nombra ningun fichero", "it names no file"},
    {&Language::reason_link,
     "es un enlace que no es seguro seguir",
     "it is a link not safe to follow"},
    {&Language::reason_directory, "es un directorio", "it is a directory"},
    {&Language::reason_device, "es un dispositivo", "it is a device"},
    {&Language::reason_foreign,
     "es de otro usuario en un directorio compartido",
     "it belongs to another user in a shared directory"},
    {&Language::reason_changed, "cambio durante la ejecucion", "it changed during the run"},
    {&Language::reason_unmapped,
     "la unidad %s no esta asignada: defina %s",
     "drive %s is not mapped: set %s"},
    // Standard error's notes on arguments that do nothing.
    {&Language::note_not_a_switch,
     "ZARLO: \"%s\" no tiene efecto: no es una opcion (/N= /R= /A= /D /F /?)\n",
     "ZARLO: \"%s\" has no effect: not a switch (/N= /R= /A= /D /F /?)\n"},
    {&Language::note_letter_first,
     "ZARLO: \"%s\" no tiene efecto: la letra de la opcion va segunda, como en \"/%s\"\n",
     "ZARLO: \"%s\" has no effect: the switch letter goes second, as in \"/%s\"\n"},
    {&Language::note_help_word,
     "ZARLO: \"%s\" no tiene efecto: /? muestra la ayuda\n",
     "ZARLO: \"%s\" has no effect: /? shows the help\n"},
    {&Language::note_version_word,
     "ZARLO: \"%s\" no tiene efecto: --version muestra la version\n",
     "ZARLO: \"%s\" has no effect: --version shows the version\n"},
    {&Language::note_unknown_target,
     "ZARLO: \"%s\" no tiene efecto: el procesador es FD, MD, PU, JFREQ o XOR\n",
     "ZARLO: \"%s\" has no effect: the processor is FD, MD, PU, JFREQ or XOR\n"},
    {&Language::note_no_level,
     "ZARLO: \"%s\" no da ningun numero: el nivel es 0 y no se lista ningun area\n",
     "ZARLO: \"%s\" gives no number: the level is 0, so no area is listed\n"},
};

/// The usage screen's option lines, in order, as many as there are.
struct OptionRow {
  const char* spanish;
  const char* english;
};
inline const OptionRow kOptionRows[] = {
    {"\tN     -> Nivel Maximo area a exportar", "\tN     -> Max Nivel to export"},
    {"\tA     -> Nombre fichero a generar", "\tA     -> Filename to create"},
    {"\tD     -> Solo en JFREQ exporta nivel Area", "\tD     -> Only on JFREQ export nivel Area"},
    {"\tF     -> NO GUARDA COPIA antigua lista", "\tF     -> NO BACKUP old file"},
};

/// The texts of the Spanish build or of the English one, from the rows.
inline Language LanguageOf(bool spanish) {
  Language language;
  for (const TextRow& row : kTextRows) language.*row.text = spanish ? row.spanish : row.english;
  for (const OptionRow& row : kOptionRows) language.options.push_back(spanish ? row.spanish : row.english);
  return language;
}

inline const Language kSpanish = LanguageOf(true);
inline const Language kEnglish = LanguageOf(false);

/// DOS's error codes that the tests name.
constexpr int kPathNotFound = 0x03;
constexpr int kAccessDenied = 0x05;
constexpr int kDiskFull = 0x27;  ///< Also the reason of a write that DOS cut short.

/// The DOS programs' own texts: the start-up's refusals, each a line with
/// CR LF on standard error, and the reason for each DOS error code.
struct DosTexts {
  const char* needs_386 = "";
  const char* needs_dos3 = "";
  const char* needs_memory = "";
  std::map<int, const char*> reasons;  ///< By DOS error code.
  const char* other_reason = "";       ///< Any other code.
  const char* Reason(int code) const {
    const auto found = reasons.find(code);
    return found == reasons.end() ? other_reason : found->second;
  }
};

/// The DOS texts in both languages, as TextRow: the start-up's refusals,
/// and the reason for any code that the reasons' table does not hold.
struct DosTextRow {
  const char* DosTexts::*text;
  const char* spanish;
  const char* english;
};
inline const DosTextRow kDosTextRows[] = {
    {&DosTexts::needs_386,
     "ZARLO necesita un 386 o superior.\r\n",
     "ZARLO needs a 386 or later.\r\n"},
    {&DosTexts::needs_dos3,
     "ZARLO necesita DOS 3.0 o superior.\r\n",
     "ZARLO needs DOS 3.0 or later.\r\n"},
    {&DosTexts::needs_memory,
     "ZARLO necesita 64 KB de memoria libre.\r\n",
     "ZARLO needs 64 KB of free memory.\r\n"},
    {&DosTexts::other_reason, "Error de E/S", "I/O error"},
};

/// The reason for each DOS error code the program names: the code, Spanish,
/// English.
struct ReasonRow {
  int code;
  const char* spanish;
  const char* english;
};
inline const ReasonRow kReasonRows[] = {
    {0x01, "Funcion no valida", "Invalid function"},
    {0x02, "Fichero no encontrado", "File not found"},
    {0x03, "Ruta no encontrada", "Path not found"},
    {0x04, "Demasiados ficheros abiertos", "Too many open files"},
    {0x05, "Acceso denegado", "Access denied"},
    {0x06, "Manejador no valido", "Invalid handle"},
    {0x08, "Memoria insuficiente", "Insufficient memory"},
    {0x0F, "Unidad no valida", "Invalid drive"},
    {0x11, "No es el mismo dispositivo", "Not same device"},
    {0x13, "Disco protegido contra escritura", "Write protect error"},
    {0x15, "Unidad no preparada", "Drive not ready"},
    {0x17, "Error de datos", "Data error"},
    {0x19, "Error de busqueda", "Seek error"},
    {0x1A, "Tipo de disco desconocido", "Unknown media type"},
    {0x1B, "Sector no encontrado", "Sector not found"},
    {0x1C, "Disco lleno", "Insufficient disk space"},  // FreeDOS's own code for a full disk
    {0x1D, "Error de escritura", "Write fault"},
    {0x1E, "Error de lectura", "Read fault"},
    {0x1F, "Error general", "General failure"},
    {0x20, "Fichero en uso por otro programa", "Sharing violation"},
    {0x21, "Fichero bloqueado por otro programa", "Lock violation"},
    {0x22, "Cambio de disco no valido", "Invalid disk change"},
    {0x27, "Disco lleno", "Insufficient disk space"},
    {0x50, "El fichero ya existe", "File exists"},
    {0x53, "Error general", "General failure"},
};

#ifndef _WIN32
/// Error numbers a failing call may give on Linux and the C library's text
/// for each: a run that fails names the file and gives that text, whichever
/// error it is, not a text of its own.
struct SystemReason {
  int error;
  const char* text;
};
inline const SystemReason kSystemReasons[] = {
    {EIO, "Input/output error"},          {ENOSPC, "No space left on device"},
    {EACCES, "Permission denied"},        {ENOMEM, "Cannot allocate memory"},
    {ESTALE, "Stale file handle"},        {EDQUOT, "Disk quota exceeded"},
};
#endif

/// The DOS texts of the Spanish build or of the English one, from the rows.
inline DosTexts DosTextsOf(bool spanish) {
  DosTexts texts;
  for (const DosTextRow& row : kDosTextRows) texts.*row.text = spanish ? row.spanish : row.english;
  for (const ReasonRow& row : kReasonRows) texts.reasons[row.code] = spanish ? row.spanish : row.english;
  return texts;
}

inline const DosTexts kSpanishDos = DosTextsOf(true);
inline const DosTexts kEnglishDos = DosTextsOf(false);

// The texts both builds share.

/// The program's name and version: --version prints them with a blank
/// between (VersionLine), and the usage title names them. The version is
/// bumped with project() in CMakeLists.txt.
inline constexpr char kProgram[] = "ZARLO";
inline constexpr char kVersion[] = "1.2";
/// The usage screen's syntax line (%s: the program's name), target lines
/// and description line (before the stamp).
inline constexpr char kUsageSyntax[] =
    "\n\n\t   %s [/?] [/N=nivel] [A=file] [/R=|FD|MD|JFREQ|XOR|PU] [/D] [/F]";
inline const char* const kUsageTargets[] = {"\tFD    -> FrontDoor", "\tMD    -> MainDoor",
                                            "\tJFREQ -> JFreq", "\tXOR   -> XOR",
                                            "\tPU    -> ProUni"};
inline constexpr char kUsageAbout[] = "\n\t\t\t\tFile areas of ProBoard as file-request lists";
/// The summary's frame on standard output: a line before it, a line feed
/// after it.
inline constexpr char kFrameBefore[] = "\n\t\n";
inline constexpr char kFrameAfter[] = "\n";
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

/// What --version prints.
std::string VersionLine();

/// The usage screen, with the stamp as kStampMark.
std::string UsageScreen(const Language& language);

/// The usage screen of a build made with the fixed stamp.
std::string StampedUsageScreen(const Language& language);

/// Standard output with the build stamp replaced by kStampMark; everything
/// else stays as written.
std::string Canonical(const Language& language, const std::string& out);

/// What follows the usage screen after a complete run with level limit
/// `nivel`, when the summary goes to standard output.
std::string Ending(const Language& language, unsigned nivel = 65535);

/// What follows the usage screen on standard output when the summary goes
/// to the direct console: the frame alone.
std::string Frame();

/// The environment-error screen for `variable`: its line, then the usage.
std::string EnvErrorScreen(const Language& language, const char* variable);

/// What a run shows when it cannot open FILECFG.PRO at `dos_path`.
std::string InputMissingScreen(const Language& language, const std::string& dos_path);

/// The refusal text for the file at `dos_path`.
std::string CannotCreate(const Language& language, const std::string& dos_path);

/// True when `text` is the reason line `format` (open_error, create_error,
/// ...) for the file at `dos_path` with some reason: one that is not empty
/// and holds no line feed, for failures whose reason the host chooses, and
/// that ends with `reason_end` (the program's own reason after the host
/// file's name, OnHostFile("", ...)).
bool IsReasonLine(const char* format, const std::string& dos_path, const std::string& text,
                  const std::string& reason_end = std::string());

}  // namespace texts

#endif  // ZARLO_TESTS_EXPECTED_TEXTS_H_
