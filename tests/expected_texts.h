#ifndef ZARLO_TESTS_EXPECTED_TEXTS_H_
#define ZARLO_TESTS_EXPECTED_TEXTS_H_

// Every text the two builds show, written out here as literal bytes, so the
// program's catalogues are checked against them rather than against
// themselves. This is the one copy the tests keep: every suite (unit,
// end-to-end, robustness, fault injection, DOS, Windows) reads its texts
// here, so a message changes in its catalogue (src/texts/) and here only.
// A new text is a member of Language (or DosTexts) and one line in each
// language's function below.
//
//   const texts::Language& es = texts::kSpanish;
//   Format(es.cannot_create, "\\REQUEST.LST")   // the refusal as shown
//   texts::UsageScreen(es)                      // the usage screen, stamp as a mark
//   texts::Canonical(es, out)                   // stdout with the stamp as that mark
//   texts::Ending(es, 10)                       // what follows the usage after a run
//   texts::Bare(es.env_error)                   // a text without its frame of
//                                               // line feeds and bell (one screen line)

#include <cstdio>
#include <map>
#include <string>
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
  const char* open_error = "";
  const char* read_error = "";
  const char* create_error = "";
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
};

inline Language SpanishTexts() {
  Language es;
  es.label = "Spanish";
  es.input_missing = "\n\n\a***ERROR    No existe el fichero  %s\n\n";
  es.cannot_create = "\n\n\n\n  No se puede crear el fichero %s";
  es.env_error = "\nFalta de definir la variable de entorno -> %s";
  es.summary_all = " Usando TODAS las areas de ProBoard";
  es.summary_below = " Usando areas Proboard con Nivel inferior a %u\n\n";
  es.usage_title = "\n\t Uso de %s: \tVersion %s";
  es.usage_heading = "\n\n    Generador de listas areas ProBoard para:\n";
  es.options = {"\tN     -> Nivel Maximo area a exportar", "\tA     -> Nombre fichero a generar",
                "\tD     -> Solo en JFREQ exporta nivel Area", "\tF     -> NO GUARDA COPIA antigua lista"};
  es.stamp_pattern =
      "\n\n\t Compilado el [A-Z][a-z]{2} [0-9]{2} [0-9]{4} a las [0-9]{2}:[0-9]{2}:[0-9]{2} horas";
  es.fixed_stamp = "\n\n\t Compilado el Feb 09 2026 a las 10:05:28 horas";
  es.write_error = "\n\n\a***ERROR    No se pudo escribir el fichero  %s  (%s)\n\n";
  es.stdout_error = "\n\n\a***ERROR    No se pudo escribir la salida estandar  (%s)\n\n";
  es.open_error = "\n\n\a***ERROR    No se puede abrir el fichero  %s  (%s)\n\n";
  es.read_error = "\n\n\a***ERROR    No se pudo leer el fichero  %s  (%s)\n\n";
  es.create_error = "\n\n\a***ERROR    No se puede crear el fichero  %s  (%s)\n\n";
  es.reason_area_file = "es el fichero de areas";
  es.reason_list = "es la lista";
  es.reason_backup = "es la copia de seguridad";
  es.reason_no_file = "no nombra ningun fichero";
  es.reason_link = "es un enlace que no es seguro seguir";
  es.reason_directory = "es un directorio";
  es.reason_device = "es un dispositivo";
  return es;
}

inline Language EnglishTexts() {
  Language en;
  en.label = "English";
  en.input_missing = "\n\n\a***ERROR   Not found File   %s\n\n";
  en.cannot_create = "\n\n\n\n  Not open filename %s";
  en.env_error = "\nNot Found Var of entorno -> %s";
  en.summary_all = " Use ALL fileareas of ProBoard";
  en.summary_below = " Use fileareas of Proboard Nivel < %u\n\n";
  en.usage_title = "\n\t Use of %s: \tVersion %s";
  en.usage_heading = "\n\n    Create FileList to Request Procesor from ProBoard to:\n";
  en.options = {"\tN     -> Max Nivel to export", "\tA     -> Filename to create",
                "\tD     -> Only on JFREQ export nivel Area", "\tF     -> NO BACKUP old file"};
  en.stamp_pattern =
      "\n\n\t Compiled on [A-Z][a-z]{2} [0-9]{2} [0-9]{4} to [0-9]{2}:[0-9]{2}:[0-9]{2} hour";
  en.fixed_stamp = "\n\n\t Compiled on Feb 09 2026 to 10:05:28 hour";
  en.write_error = "\n\n\a***ERROR   Cannot write File   %s  (%s)\n\n";
  en.stdout_error = "\n\n\a***ERROR   Cannot write standard output  (%s)\n\n";
  en.open_error = "\n\n\a***ERROR   Cannot open File   %s  (%s)\n\n";
  en.read_error = "\n\n\a***ERROR   Cannot read File   %s  (%s)\n\n";
  en.create_error = "\n\n\a***ERROR   Cannot create File   %s  (%s)\n\n";
  en.reason_area_file = "it is the area file";
  en.reason_list = "it is the list";
  en.reason_backup = "it is the backup";
  en.reason_no_file = "it names no file";
  en.reason_link = "it is a link not safe to follow";
  en.reason_directory = "it is a directory";
  en.reason_device = "it is a device";
  return en;
}

inline const Language kSpanish = SpanishTexts();
inline const Language kEnglish = EnglishTexts();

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

inline DosTexts SpanishDosTexts() {
  DosTexts es;
  es.needs_386 = "ZARLO necesita un 386 o superior.\r\n";
  es.needs_dos3 = "ZARLO necesita DOS 3.0 o superior.\r\n";
  es.needs_memory = "ZARLO necesita 64 KB de memoria libre.\r\n";
  es.reasons = {{0x01, "Funcion no valida"},
                {0x02, "Fichero no encontrado"},
                {0x03, "Ruta no encontrada"},
                {0x04, "Demasiados ficheros abiertos"},
                {0x05, "Acceso denegado"},
                {0x06, "Manejador no valido"},
                {0x08, "Memoria insuficiente"},
                {0x0F, "Unidad no valida"},
                {0x11, "No es el mismo dispositivo"},
                {0x13, "Disco protegido contra escritura"},
                {0x15, "Unidad no preparada"},
                {0x17, "Error de datos"},
                {0x19, "Error de busqueda"},
                {0x1A, "Tipo de disco desconocido"},
                {0x1B, "Sector no encontrado"},
                {0x1D, "Error de escritura"},
                {0x1E, "Error de lectura"},
                {0x1F, "Error general"},
                {0x20, "Fichero en uso por otro programa"},
                {0x21, "Fichero bloqueado por otro programa"},
                {0x22, "Cambio de disco no valido"},
                {0x27, "Disco lleno"},
                {0x50, "El fichero ya existe"},
                {0x53, "Error general"}};
  es.other_reason = "Error de E/S";
  return es;
}

inline DosTexts EnglishDosTexts() {
  DosTexts en;
  en.needs_386 = "ZARLO needs a 386 or later.\r\n";
  en.needs_dos3 = "ZARLO needs DOS 3.0 or later.\r\n";
  en.needs_memory = "ZARLO needs 64 KB of free memory.\r\n";
  en.reasons = {{0x01, "Invalid function"},
                {0x02, "File not found"},
                {0x03, "Path not found"},
                {0x04, "Too many open files"},
                {0x05, "Access denied"},
                {0x06, "Invalid handle"},
                {0x08, "Insufficient memory"},
                {0x0F, "Invalid drive"},
                {0x11, "Not same device"},
                {0x13, "Write protect error"},
                {0x15, "Drive not ready"},
                {0x17, "Data error"},
                {0x19, "Seek error"},
                {0x1A, "Unknown media type"},
                {0x1B, "Sector not found"},
                {0x1D, "Write fault"},
                {0x1E, "Read fault"},
                {0x1F, "General failure"},
                {0x20, "Sharing violation"},
                {0x21, "Lock violation"},
                {0x22, "Invalid disk change"},
                {0x27, "Insufficient disk space"},
                {0x50, "File exists"},
                {0x53, "General failure"}};
  en.other_reason = "I/O error";
  return en;
}

inline const DosTexts kSpanishDos = SpanishDosTexts();
inline const DosTexts kEnglishDos = EnglishDosTexts();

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

/// What --version prints.
std::string VersionLine();

/// The usage screen, with `about` for the description line and the stamp
/// as kStampMark.
std::string UsageScreen(const Language& language, const std::string& about = kUsageAbout);

/// The usage screen of a build made with the fixed stamp.
std::string StampedUsageScreen(const Language& language);

/// Standard output with the build stamp replaced by kStampMark; everything
/// else stays as written.
std::string Canonical(const Language& language, const std::string& out);

/// The summary line for level limit `nivel` (65535: every area), as the
/// direct console gets it.
std::string Summary(const Language& language, unsigned nivel = 65535);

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
/// and holds no line feed, for failures whose reason the host chooses.
bool IsReasonLine(const char* format, const std::string& dos_path, const std::string& text);

}  // namespace texts

#endif  // ZARLO_TESTS_EXPECTED_TEXTS_H_
