// English catalogue.
#include "texts/texts.h"

namespace texts {

// The header's extern declarations give these constants external linkage; without them a const
// object at namespace scope stays local to its own unit and other units could not link to it. The
// \a in the error texts is the BEL character.
const char kInputMissing[] = "\n\n\a***ERROR   Not found File   %s\n\n";
const char kCannotCreate[] = "\n\n\n\n  Not open filename %s";
const char kWriteError[] = "\n\n\a***ERROR   Cannot write File   %s  (%s)\n\n";
const char kStdoutError[] = "\n\n\a***ERROR   Cannot write standard output  (%s)\n\n";
const char kStdoutErrorListsKept[] =
    "\n\n\a***ERROR   Cannot write standard output  (%s)  the new lists are in place\n\n";
const char kOpenError[] = "\n\n\a***ERROR   Cannot open File   %s  (%s)\n\n";
const char kReadError[] = "\n\n\a***ERROR   Cannot read File   %s  (%s)\n\n";
const char kCreateError[] = "\n\n\a***ERROR   Cannot create File   %s  (%s)\n\n";
const char kRestoreError[] = "\n\n\a***ERROR   Cannot restore File   %s  (kept as %s)\n\n";
// The reasons are bare clauses without a line feed, because they fill the second %s of texts such
// as kCreateError, inside its parentheses.
const char kReasonAreaFile[] = "it is the area file";
const char kReasonList[] = "it is the list";
const char kReasonBackup[] = "it is the backup";
const char kReasonNoFile[] = "it names no file";
const char kReasonLink[] = "it is a link not safe to follow";
const char kReasonDirectory[] = "it is a directory";
const char kReasonDevice[] = "it is a device";
const char kReasonForeign[] = "it belongs to another user in a shared directory";
const char kReasonChanged[] = "it changed during the run";
// This reason is a format itself and must be expanded before it is passed on as a reason: printf
// does not expand conversions found inside a %s argument.
const char kReasonUnmappedDrive[] = "drive %s is not mapped: set %s";
const char kNoteNotASwitch[] =
    "ZARLO: \"%s\" has no effect: not a switch (/N= /R= /A= /D /F /?)\n";
// Both conversions take the same argument, passed twice: N=5 is quoted as "N=5" at the front and
// as "/N=5" at the end.
const char kNoteLetterFirst[] =
    "ZARLO: \"%s\" has no effect: the switch letter goes second, as in \"/%s\"\n";
const char kNoteHelpWord[] = "ZARLO: \"%s\" has no effect: /? shows the help\n";
const char kNoteVersionWord[] = "ZARLO: \"%s\" has no effect: --version shows the version\n";
const char kNoteUnknownTarget[] =
    "ZARLO: \"%s\" has no effect: the processor is FD, MD, PU, JFREQ or XOR\n";
const char kNoteNoLevel[] =
    "ZARLO: \"%s\" gives no number: the level is 0, so no area is listed\n";
const char kEnvironmentError[] = "\nNot Found Var of entorno -> %s";
const char kSummaryAll[] = " Use ALL fileareas of ProBoard";
// The limit itself is excluded, so 10 stands for levels 0 to 9. Unlike kSummaryAll, this text
// brings its own line feeds at the end.
const char kSummaryBelow[] = " Use fileareas of Proboard Nivel < %d\n\n";
const char kUsageTitle[] = "\n\t Use of %s: \tVersion %s";
const char kUsageHeading[] = "\n\n    Create FileList to Request Procesor from ProBoard to:\n";
const char* const kUsageOptions[4] = {
    "\tN     -> Max Nivel to export",
    "\tA     -> Filename to create",
    "\tD     -> Only on JFREQ export nivel Area",
    "\tF     -> NO BACKUP old file",
};
const char kBuildStamp[] = "\n\n\t Compiled on %s to %s hour";

}  // namespace texts
