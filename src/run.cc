// ZARLO reads ProBoard's file-area configuration, FILECFG.PRO, picks the areas
// that have a name and a level below a limit, and writes their directories as
// the list a file-request processor reads: a plain list, JFreq's control file
// or XOR's two lists. The old list is kept as a backup.
//
// A list is never left cut short: each new list is written under a temporary
// name beside it, and all of them and the backup take their names in one
// commit (list_commit.h) once the scan is complete. The exit status tells
// what the files hold: 0, the new lists and backup are in place, on the
// disk, and everything was shown; 2, the same, but standard output or the
// console failed; 1 (or an interrupt's end), every list and backup is as the
// run found it, but for an old file the undo could not put back, which
// standard error names with where it is kept.
#include "run.h"

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "area_scan.h"
#include "command_line.h"
#include "fatal.h"
#include "host/dos_path.h"
#include "host/file_io.h"
#include "host/console.h"
#include "host/file_names.h"
#include "host/interrupts.h"
#include "host/process.h"
#include "list_commit.h"
#include "output.h"
#include "screens.h"
#include "shown_text.h"
#include "texts/texts.h"

namespace {

constexpr char kAreaFileName[] = "\\FILECFG.PRO";
constexpr char kJfreqList[] = "\\JFFC.CTL";
constexpr char kJfreqBackup[] = "\\JFFC.BAK";
constexpr char kXorSecondList[] = "\\REQ_CD.LST";
constexpr char kPlainBackup[] = "request.bak";

// The end of a run that touched no file (the usage screen, the version):
// `status`, or 1 when standard output failed to take what was shown (a
// closed pipe, a full disk), which is reported. The arguments that did
// nothing are named last.
int StatusAfterFlushing(int status) {
  OutputBlock& out = StandardOutput();
  if (!out.Flush()) {
    ShowStdoutError(host::ErrorText(out.error()));
    status = 1;
  }
  ShowArgumentNotes();
  return status;
}

// One output name, asked about once for the run: whether its DOS path names
// a host file, and the facts of the name it leads to.
struct OutputName {
  bool mapped = false;
  host::NameFacts facts;
};

OutputName OutputNameOf(const std::string& dos_path) {
  OutputName name;
  const std::optional<std::string> path = host::ResolveDosPath(dos_path);
  if (!path) return name;
  name.mapped = true;
  name.facts = host::FactsOf(*path);
  return name;
}

// The run's output names; a name not mapped where the run has none.
struct OutputNames {
  OutputName list, second_list, backup;
};

bool IsSameFile(const OutputName& name, const std::optional<host::FileId>& id) {
  return name.mapped && name.facts.id && id && *name.facts.id == *id;
}

OutputFacts GatherFacts(const OutputNames& names, int area_file, int& backup_error) {
  OutputFacts facts;
  const std::optional<host::FileId> input_id = host::IdOfHandle(area_file);
  facts.list_is_input = IsSameFile(names.list, input_id);
  facts.second_is_input = IsSameFile(names.second_list, input_id);
  facts.list_foreign = names.list.mapped && host::ForeignInSharedDirectory(names.list.facts);
  facts.second_foreign =
      names.second_list.mapped && host::ForeignInSharedDirectory(names.second_list.facts);
  facts.backup_foreign = names.backup.mapped && host::ForeignInSharedDirectory(names.backup.facts);
  facts.old_list = names.list.facts.kind == host::FileKind::kRegular;
  const host::NameFacts& list = names.list.facts;
  if (names.backup.mapped) {
    const host::NameFacts& backup = names.backup.facts;
    facts.backup_followed = backup.followed;
    facts.list_names_backup = host::NameOneFile(list, backup);
    facts.backup_creatable = host::CanCreateAt(backup, backup_error);
    if (facts.backup_creatable && backup.kind == host::FileKind::kOther) {
      facts.backup_creatable = false;
      backup_error = 0;  // a device: no reason of the system's
    }
  }
  if (names.second_list.mapped) {
    const host::NameFacts& second = names.second_list.facts;
    facts.second_shares_list = host::NameOneFile(second, list);
    facts.second_names_backup = host::NameOneFile(second, names.backup.facts);
    facts.second_is_list_file = IsSameFile(names.second_list, list.id);
    facts.second_is_backup_file = IsSameFile(names.second_list, names.backup.facts.id);
  }
  return facts;
}

// The program's own reason for refusing a name on which no system call
// failed: a DOS path that names no host file, a link that may not be
// followed, a directory or a device where a file must go.
const char* OwnReason(const OutputName& name) {
  if (!name.mapped) return texts::kReasonNoFile;
  if (!name.facts.followed) return texts::kReasonLink;
  switch (name.facts.kind) {
    case host::FileKind::kDirectory:
      return texts::kReasonDirectory;
    case host::FileKind::kOther:
      return texts::kReasonDevice;
    default:
      return host::ErrorText(0);
  }
}

// Every check that can refuse the run, before any file is touched, each
// with its reason: the system's, or the program's own.
void RefuseOrGoOn(const OutputFacts& facts, int backup_error, const OutputNames& names,
                  const RunSettings& settings, const RunPaths& paths) {
  switch (RefusalOf(facts, settings.request == kTargetXor, BackupsOn(settings))) {
    case Refusal::kNone:
      return;
    case Refusal::kList:
      Fatal(Failure::kCannotCreate, paths.FreqBuffer,
            facts.list_is_input ? texts::kReasonAreaFile : texts::kReasonForeign);
    case Refusal::kSecondList:
      Fatal(Failure::kCannotCreate, paths.FreqBufferXor,
            facts.second_is_input                                    ? texts::kReasonAreaFile
            : facts.second_foreign                                   ? texts::kReasonForeign
            : facts.second_names_backup || facts.second_is_backup_file ? texts::kReasonBackup
                                                                       : texts::kReasonList);
    case Refusal::kBackup: {
      if (facts.list_names_backup) Fatal(Failure::kCannotCreate, paths.Backup(), texts::kReasonList);
      if (facts.backup_foreign) Fatal(Failure::kCannotCreate, paths.Backup(), texts::kReasonForeign);
      const host::FileKind kind = names.backup.facts.kind;
      if (facts.backup_followed && backup_error != 0 && kind != host::FileKind::kDirectory)
        Fatal(Failure::kCannotCreate, paths.Backup(), host::ErrorText(backup_error));
      Fatal(Failure::kCannotCreate, paths.Backup(), OwnReason(names.backup));
    }
  }
}

// Starts a list, or ends the run naming it.
int StartList(ListCommit& lists, const OutputName& name, const std::string& dos_path) {
  int handle = -1, error = 0;
  switch (lists.Add(name.facts, handle, error)) {
    case ListCommit::Start::kStarted:
      break;
    case ListCommit::Start::kRefused:
      // A device that cannot be opened has the system's reason.
      Fatal(Failure::kCannotCreate, dos_path,
            error != 0 ? host::ErrorText(error) : OwnReason(name));
    case ListCommit::Start::kFailed:
      Fatal(Failure::kCannotCreate, dos_path, host::ErrorText(error));
  }
  return handle;
}

// A list's last bytes written and its handle closed, or the run fails
// naming it; the old list is untouched then.
void CloseListOrFail(OutputBlock& block, ListCommit& lists, int index,
                     const std::string& dos_path) {
  int error = 0;
  if (!block.Flush()) error = block.error();
  if (!lists.Close(index, error) || block.failed())
    Fatal(Failure::kWriteError, dos_path, host::ErrorText(error));
}

// The DOS path of list `index` (-1: the backup).
std::string OutputPath(int index, const RunPaths& paths) {
  return index < 0 ? paths.Backup() : index == 0 ? paths.FreqBuffer : paths.FreqBufferXor;
}

// The end of a run whose commit was undone: each old file the undo could
// not put back named with where it is kept, then an interrupt that came
// takes effect; else status 1.
[[noreturn]] void EndUndoneRun(ListCommit& lists, const RunPaths& paths) {
  for (int i = 0; i < lists.unrestored_count(); ++i)
    ShowRestoreError(OutputPath(lists.unrestored(i).list, paths), lists.unrestored(i).kept);
  lists.Resume();
  EndFailedRun();
}

void CommitOrFail(ListCommit& lists, const RunPaths& paths) {
  if (lists.Commit()) return;
  const int error = lists.error();
  // A run an interrupt ends says nothing more, as an interrupt outside the commit.
  if (!lists.interrupted())
    ShowFailure(Failure::kCannotCreate,
                OutputPath(lists.failed() == ListCommit::Failed::kBackup ? -1 : lists.failed_list(),
                           paths),
                error == host::kNameChanged ? texts::kReasonChanged : host::ErrorText(error));
  EndUndoneRun(lists, paths);
}

// The reason standard output or the direct console failed to show what the
// run wrote; 0 when both took it all.
int ShownError() {
  OutputBlock& out = StandardOutput();
  if (!out.Flush()) return out.error();
  return host::ConsoleWriteError();
}

// ProBoard's directory (PB, else PROBOARD) and, for JFreq, JFreq's, into
// the run's paths; a missing one ends the run.
RunPaths PathsFromEnvironment(const RunSettings& settings) {
  const char* pb = std::getenv("PB");
  const char* jfreq = nullptr;
  if (settings.request == kTargetJfreq) jfreq = std::getenv("JFREQ");
  if (pb == nullptr) pb = std::getenv("PROBOARD");
  if (pb == nullptr) Fatal(Failure::kNoProBoardDirectory);
  if (settings.request == kTargetJfreq && jfreq == nullptr) Fatal(Failure::kNoJfreqDirectory);
  return BuildPaths(settings, pb, jfreq);
}

// The refusal checks, the backup's name and each list begun, with the
// scan's streams pointed at them.
void StartOutputs(const RunSettings& settings, const RunPaths& paths, ListCommit& lists,
                  OutputBlock& main_block, OutputBlock& second_block, ScanStreams& streams) {
  const bool xor_target = settings.request == kTargetXor;
  OutputNames names;
  names.list = OutputNameOf(paths.FreqBuffer);
  if (xor_target) names.second_list = OutputNameOf(paths.FreqBufferXor);
  if (BackupsOn(settings)) names.backup = OutputNameOf(paths.Backup());
  int backup_error = 0;
  const OutputFacts facts = GatherFacts(names, streams.fp1, backup_error);
  RefuseOrGoOn(facts, backup_error, names, settings, paths);

  if (names.backup.mapped && names.backup.facts.followed)
    lists.SetBackup(names.backup.facts, settings.request == kTargetJfreq);
  main_block.Open(StartList(lists, names.list, paths.FreqBuffer));
  if (xor_target && !facts.second_shares_list)
    second_block.Open(StartList(lists, names.second_list, paths.FreqBufferXor));
  streams.fp2 = &main_block;
  streams.fp3 = xor_target ? (second_block.is_open() ? &second_block : &main_block) : nullptr;
  streams.echo = &StandardOutput();
  streams.echo_kind = StandardOutputKind();
}

}  // namespace

std::string RunPaths::Backup() const { return FreqBak.empty() ? kPlainBackup : FreqBak; }

RunPaths BuildPaths(const RunSettings& settings, const char* pb, const char* jfreq) {
  RunPaths paths;
  paths.PbBuffer = std::string(pb) + kAreaFileName;
  if (settings.request == kTargetJfreq) {
    paths.FreqBuffer = std::string(jfreq) + kJfreqList;
    paths.FreqBak = std::string(jfreq) + kJfreqBackup;
  } else {
    paths.FreqBuffer = settings.FreqSalida;
  }
  if (settings.request == kTargetXor) paths.FreqBufferXor = kXorSecondList;
  return paths;
}

Refusal RefusalOf(const OutputFacts& facts, bool xor_target, bool backups) {
  if (facts.list_is_input) return Refusal::kList;
  if (xor_target && facts.second_is_input) return Refusal::kSecondList;
  // Another user's file in a shared directory may be hers to change at any
  // time: the mailer would serve what she writes (Linux's protected_regular).
  if (facts.list_foreign) return Refusal::kList;
  if (xor_target && facts.second_foreign) return Refusal::kSecondList;
  // A list whose name leads to the backup's is refused even before it
  // exists: the new list would be its own backup, and JFreq's old backup,
  // removed when there is no old list, would be the new list. A backup that
  // is already a second name of the old list (a hard link) is no danger.
  if (backups && (facts.list_names_backup || facts.backup_foreign || !facts.backup_followed ||
                  (facts.old_list && !facts.backup_creatable)))
    return Refusal::kBackup;
  // Both XOR lists under one name share one list, so no line is lost.
  if (xor_target && !facts.second_shares_list &&
      ((backups && facts.second_names_backup) || facts.second_is_list_file ||
       (backups && facts.second_is_backup_file)))
    return Refusal::kSecondList;
  return Refusal::kNone;
}

int RunZarlo(int argc, const char* const* argv) {
  host::PrepareStandardStreams();
  host::InstallInterruptHandlers();
  RunSettings settings;
  std::vector<NotedArgument> notes;
  const CommandLineAction action = ApplyCommandLine(argc, argv, settings, &notes);
  HoldArgumentNotes(std::move(notes), argv);
  switch (action) {
    case CommandLineAction::kShowUsage:
      ClearScreen();
      Uso();
      return StatusAfterFlushing(0);
    case CommandLineAction::kShowVersion:
      ShowVersion();
      return StatusAfterFlushing(0);
    case CommandLineAction::kRun:
      break;
  }

  const RunPaths paths = PathsFromEnvironment(settings);
  ScanStreams streams;
  int error = 0;
  // A DOS path that names no host file opens as a missing file.
  streams.fp1 = host::OpenForReading(host::ResolveDosPath(paths.PbBuffer).value_or(""), error);
  if (streams.fp1 < 0) Fatal(Failure::kInputMissing, paths.PbBuffer, host::ErrorText(error));
  // A size the system cannot tell is a failed read, never an empty file.
  streams.fp1_final = host::FileSize(streams.fp1, error);
  if (streams.fp1_final < 0) Fatal(Failure::kReadError, paths.PbBuffer, host::ErrorText(error));

  ListCommit lists;
  OutputBlock main_block, second_block;
  StartOutputs(settings, paths, lists, main_block, second_block, streams);
  const ScanResult scanned = ScanAreas(streams, settings);
  if (scanned.read_failed)
    Fatal(Failure::kReadError, paths.PbBuffer, host::ErrorText(scanned.read_error));
  host::CloseFile(streams.fp1);
  CloseListOrFail(main_block, lists, 0, paths.FreqBuffer);
  if (second_block.is_open()) CloseListOrFail(second_block, lists, 1, paths.FreqBufferXor);

  // What was echoed is shown before the lists move; an echo that could not
  // be shown no longer holds them back (status 2 below).
  StandardOutput().Flush();
  CommitOrFail(lists, paths);
  Uso();
  fin(settings.nivel);
  // The old lists' set-aside names go only once everything was shown; an
  // interrupt until then puts every name back. The arguments that did
  // nothing are named last, after any failure's lines.
  const int shown_error = ShownError();
  if (!lists.Settle()) EndUndoneRun(lists, paths);
  if (shown_error != 0) ShowStdoutErrorListsKept(host::ErrorText(shown_error));
  ShowArgumentNotes();
  return shown_error == 0 ? 0 : 2;
}
