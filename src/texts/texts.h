#ifndef ZARLO_TEXTS_TEXTS_H_
#define ZARLO_TEXTS_TEXTS_H_

// The language-dependent console texts. Each executable links exactly one
// catalogue (texts_es.cc or texts_en.cc); a text missing from one of them
// breaks that link. "%s" and "%d" are printf conversions.

namespace texts {

/// Input-missing text; argument: path of the area file.
extern const char kInputMissing[];
/// Cannot-create text; argument: path of the output file.
extern const char kCannotCreate[];
/// Write-error text; arguments: path of the list, system reason.
extern const char kWriteError[];
/// Write-error text for standard output; argument: system reason.
extern const char kStdoutError[];
/// The same after the new lists were put in place (the run ends with 2);
/// argument: system reason.
extern const char kStdoutErrorListsKept[];
/// The standard-error lines that give a failure's reason, in the form of the
/// write-error text; arguments: the file's path as given, the reason.
/// The area file cannot be opened; it cannot be read; an output or a
/// backup cannot be made.
extern const char kOpenError[];
extern const char kReadError[];
extern const char kCreateError[];
/// An old list or backup that a failed run could not put back; arguments:
/// its path as given, the host name of the file that holds it whole.
extern const char kRestoreError[];
/// Reasons the program itself gives when it refuses a name: the name is the
/// area file, the list, or the backup of this run; it names no host file; it
/// is a link that may not be followed; a directory or a device where a file
/// must go; another user's file in a shared directory; it no longer held
/// what the run's checks saw when the run came to replace it.
extern const char kReasonAreaFile[];
extern const char kReasonList[];
extern const char kReasonBackup[];
extern const char kReasonNoFile[];
extern const char kReasonLink[];
extern const char kReasonDirectory[];
extern const char kReasonDevice[];
extern const char kReasonForeign[];
extern const char kReasonChanged[];
/// Reason for a path on a drive that no variable maps (POSIX); arguments:
/// the drive ("C:"), the variable that maps it.
extern const char kReasonUnmappedDrive[];
/// Lines on standard error for an argument that does nothing meant, each
/// ending in a line feed; argument: the argument as typed (twice for
/// kNoteLetterFirst). Not a switch; a switch with its letter first; a help
/// word; a version word; an R switch that names no processor; an N switch
/// with no number.
extern const char kNoteNotASwitch[];
extern const char kNoteLetterFirst[];
extern const char kNoteHelpWord[];
extern const char kNoteVersionWord[];
extern const char kNoteUnknownTarget[];
extern const char kNoteNoLevel[];
/// Environment-error line; argument: the variable's name.
extern const char kEnvironmentError[];
/// Summary when every area is used.
extern const char kSummaryAll[];
/// Summary below a level; argument: the level limit.
extern const char kSummaryBelow[];
/// Usage title; arguments: program name, version.
extern const char kUsageTitle[];
/// Usage heading.
extern const char kUsageHeading[];
/// The four option lines of the usage screen.
extern const char* const kUsageOptions[4];
/// Build stamp; arguments: build date, build time.
extern const char kBuildStamp[];

}  // namespace texts

#endif  // ZARLO_TEXTS_TEXTS_H_
