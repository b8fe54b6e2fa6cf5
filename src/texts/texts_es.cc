// Spanish catalogue.
#include "texts/texts.h"

namespace texts {

// The linker matches names only, so a conversion that differs from the English text in order or
// type goes unnoticed at the link; the %s and %d must come in the same order in both catalogues.
// Words are spelled without accents, which keeps the texts pure ASCII.
const char kInputMissing[] = "\n\n\a***ERROR    No existe el fichero  %s\n\n";
const char kCannotCreate[] = "\n\n\n\n  No se puede crear el fichero %s";
const char kWriteError[] = "\n\n\a***ERROR    No se pudo escribir el fichero  %s  (%s)\n\n";
const char kStdoutError[] = "\n\n\a***ERROR    No se pudo escribir la salida estandar  (%s)\n\n";
// The two literals are joined into one string, so the space that ends the first is what separates
// "en" from "su".
const char kStdoutErrorListsKept[] =
    "\n\n\a***ERROR    No se pudo escribir la salida estandar  (%s)  las listas nuevas estan en "
    "su sitio\n\n";
const char kOpenError[] = "\n\n\a***ERROR    No se puede abrir el fichero  %s  (%s)\n\n";
const char kReadError[] = "\n\n\a***ERROR    No se pudo leer el fichero  %s  (%s)\n\n";
const char kCreateError[] = "\n\n\a***ERROR    No se puede crear el fichero  %s  (%s)\n\n";
// Both arguments are strings, and swapping them would still compile: the path that could not be
// restored comes first, the name that holds its content second.
const char kRestoreError[] =
    "\n\n\a***ERROR    No se pudo restaurar el fichero  %s  (guardado como %s)\n\n";
const char kReasonAreaFile[] = "es el fichero de areas";
const char kReasonList[] = "es la lista";
const char kReasonBackup[] = "es la copia de seguridad";
const char kReasonNoFile[] = "no nombra ningun fichero";
const char kReasonLink[] = "es un enlace que no es seguro seguir";
const char kReasonDirectory[] = "es un directorio";
const char kReasonDevice[] = "es un dispositivo";
const char kReasonForeign[] = "es de otro usuario en un directorio compartido";
const char kReasonChanged[] = "cambio durante la ejecucion";
// The drive comes first and the variable second; for drive C: the text begins "la unidad C: no
// esta asignada".
const char kReasonUnmappedDrive[] = "la unidad %s no esta asignada: defina %s";
const char kNoteNotASwitch[] =
    "ZARLO: \"%s\" no tiene efecto: no es una opcion (/N= /R= /A= /D /F /?)\n";
const char kNoteLetterFirst[] =
    "ZARLO: \"%s\" no tiene efecto: la letra de la opcion va segunda, como en \"/%s\"\n";
const char kNoteHelpWord[] = "ZARLO: \"%s\" no tiene efecto: /? muestra la ayuda\n";
const char kNoteVersionWord[] = "ZARLO: \"%s\" no tiene efecto: --version muestra la version\n";
const char kNoteUnknownTarget[] =
    "ZARLO: \"%s\" no tiene efecto: el procesador es FD, MD, PU, JFREQ o XOR\n";
const char kNoteNoLevel[] =
    "ZARLO: \"%s\" no da ningun numero: el nivel es 0 y no se lista ningun area\n";
// It starts with a line feed but ends without one, so whatever is printed next continues on the
// same line.
const char kEnvironmentError[] = "\nFalta de definir la variable de entorno -> %s";
const char kSummaryAll[] = " Usando TODAS las areas de ProBoard";
const char kSummaryBelow[] = " Usando areas Proboard con Nivel inferior a %d\n\n";
const char kUsageTitle[] = "\n\t Uso de %s: \tVersion %s";
const char kUsageHeading[] = "\n\n    Generador de listas areas ProBoard para:\n";
// The bound must agree with the header's declaration. With fewer than four strings the remaining
// pointers would be null; with more the array would not compile.
const char* const kUsageOptions[4] = {
    "\tN     -> Nivel Maximo area a exportar",
    "\tA     -> Nombre fichero a generar",
    "\tD     -> Solo en JFREQ exporta nivel Area",
    "\tF     -> NO GUARDA COPIA antigua lista",
};
const char kBuildStamp[] = "\n\n\t Compilado el %s a las %s horas";

}  // namespace texts
