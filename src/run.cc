// ZARLO reads ProBoard's file-area configuration, FILECFG.PRO, picks the areas
// that have a name and a level below a limit, and writes their directories as
// the list a file-request processor reads: a plain list, JFreq's control file
// or XOR's two lists. The old list is kept as a backup.
//
// A list is never left cut short: each new list is written under a temporary
// name beside it and takes the list's name only once it is complete, and the
// backup is made at that moment. A run that fails leaves every list and
// backup as it found them.
#include "run.h"

#include <cstdlib>
#include <optional>

#include "area_scan.h"
#include "command_line.h"
#include "fatal.h"
#include "host/dos_path.h"
#include "host/host_file.h"
#include "host/process.h"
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

// The host file a DOS path names; empty when it names none, which every
// later open or rename then treats as a missing file.
std::string HostPath(const std::string& dos_path) {
  return host::ResolveDosPath(dos_path).value_or(std::string());
}

bool IsSameFile(const std::string& host_path, const std::optional<host::FileId>& id) {
  if (host_path.empty() || !id) return false;
  const std::optional<host::FileId> other = host::IdOfPath(host_path);
  return other && *other == *id;
}

// The end of a run that showed what it had to: a failed write on standard
// output (a closed pipe, a full disk) is reported and fails the run.
int Finish(int status) {
  OutputBlock& out = StandardOutput();
  if (out.Flush()) return status;
  ShowStdoutError(host::ErrorText(out.error()));
  return 1;
}

// A list's last bytes written and its handle closed, or the run fails
// naming it; the old list is untouched then.
void CloseListOrFail(OutputBlock& block, host::PendingList& list, const std::string& dos_path) {
  int error = 0;
  if (!block.Flush()) error = block.error();
  if (!host::CloseList(list, error) || block.failed())
    Fatal(Failure::kWriteError, dos_path, host::ErrorText(error));
}

void CommitOrFail(host::PendingList& list, const std::string& backup, const RunPaths& paths,
                  const std::string& dos_path) {
  switch (host::CommitList(list, backup)) {
    case host::CommitOutcome::kDone:
      return;
    case host::CommitOutcome::kBackupFailed:
      Fatal(Failure::kCannotCreate, paths.Backup);
    case host::CommitOutcome::kReplaceFailed:
      Fatal(Failure::kCannotCreate, dos_path);
  }
}

}  // namespace

RunPaths BuildPaths(const RunSettings& settings, const char* pb, const char* jfreq) {
  RunPaths paths;
  paths.PbBuffer = std::string(pb) + kAreaFileName;
  if (settings.request == kTargetJfreq) {
    paths.FreqBuffer = std::string(jfreq) + kJfreqList;
    paths.FreqBak = std::string(jfreq) + kJfreqBackup;
    paths.Backup = paths.FreqBak;
  } else {
    paths.FreqBuffer = settings.FreqSalida;
    paths.Backup = kPlainBackup;
  }
  if (settings.request == kTargetXor) paths.FreqBufferXor = kXorSecondList;
  return paths;
}

int RunZarlo(int argc, const char* const* argv) {
  host::PrepareStandardStreams();
  RunSettings settings;
  switch (ApplyCommandLine(argc, argv, settings)) {
    case CommandLineAction::kShowUsage:
      ClearScreen();
      Uso();
      return Finish(0);
    case CommandLineAction::kShowVersion:
      ShowVersion();
      return Finish(0);
    case CommandLineAction::kRun:
      break;
  }

  const char* pb = std::getenv("PB");
  const char* jfreq = nullptr;
  if (settings.request == kTargetJfreq) jfreq = std::getenv("JFREQ");
  if (pb == nullptr) pb = std::getenv("PROBOARD");
  if (pb == nullptr) Fatal(Failure::kNoProBoardDirectory);
  if (settings.request == kTargetJfreq && jfreq == nullptr) Fatal(Failure::kNoJfreqDirectory);

  const RunPaths paths = BuildPaths(settings, pb, jfreq);
  const bool xor_target = settings.request == kTargetXor;
  const bool backups = settings.NoBak == 1;

  ScanStreams streams;
  int error = 0;
  streams.fp1 = host::OpenAreaFile(HostPath(paths.PbBuffer), error);
  if (streams.fp1 < 0) Fatal(Failure::kInputMissing, paths.PbBuffer, host::ErrorText(error));
  streams.fp1_final = host::FileSize(streams.fp1);

  // Every check that can refuse the run comes before any file is touched:
  // a list that is the area file, a backup that is the list, a second XOR
  // list that is the backup or another name of the main list.
  const std::optional<host::FileId> input_id = host::IdOfHandle(streams.fp1);
  const std::string list = HostPath(paths.FreqBuffer);
  const std::string second_list = xor_target ? HostPath(paths.FreqBufferXor) : std::string();
  const std::string backup = backups ? HostPath(paths.Backup) : std::string();
  if (IsSameFile(list, input_id))
    Fatal(Failure::kCannotCreate, paths.FreqBuffer, texts::kReasonAreaFile);
  if (xor_target && IsSameFile(second_list, input_id))
    Fatal(Failure::kCannotCreate, paths.FreqBufferXor, texts::kReasonAreaFile);
  // A list whose name leads to the backup's is refused even before it
  // exists: the new list would be its own backup, and JFreq's old backup,
  // deleted when there is no old list, would be the new list.
  const bool old_list = host::IsRegularFile(list);
  // A backup that is already a second name of the old list (a hard link)
  // is no danger: the old list stays under it and the new list takes the
  // list's name.
  if (backups && host::NameOneFile(list, backup))
    Fatal(Failure::kCannotCreate, paths.Backup, texts::kReasonList);
  if (backups && old_list && !host::CanMakeBackup(backup, error))
    Fatal(Failure::kCannotCreate, paths.Backup, host::ErrorText(error));
  // Both XOR lists under one name share one list, so no line is lost; two
  // names of one file cannot both be replaced, so they are refused.
  const bool shared_list = xor_target && host::NameOneFile(second_list, list);
  if (xor_target && !shared_list) {
    if (backups && (host::NameOneFile(second_list, backup) ||
                    IsSameFile(second_list, host::IdOfPath(backup))))
      Fatal(Failure::kCannotCreate, paths.FreqBufferXor, texts::kReasonBackup);
    if (IsSameFile(second_list, host::IdOfPath(list)))
      Fatal(Failure::kCannotCreate, paths.FreqBufferXor, texts::kReasonList);
  }

  host::PendingList main_pending, second_pending;
  if (!host::BeginList(list, main_pending, error))
    Fatal(Failure::kCannotCreate, paths.FreqBuffer, host::ErrorText(error));
  if (xor_target && !shared_list && !host::BeginList(second_list, second_pending, error))
    Fatal(Failure::kCannotCreate, paths.FreqBufferXor, host::ErrorText(error));

  OutputBlock main_block, second_block;
  main_block.Open(main_pending.handle);
  if (xor_target && !shared_list) second_block.Open(second_pending.handle);
  streams.fp2 = &main_block;
  streams.fp3 = xor_target ? (shared_list ? &main_block : &second_block) : nullptr;
  streams.echo = &StandardOutput();
  streams.echo_kind = StandardOutputKind();

  const ScanResult scanned = ScanAreas(streams, settings);
  if (scanned.read_failed)
    Fatal(Failure::kReadError, paths.PbBuffer, host::ErrorText(scanned.read_error));
  host::CloseFile(streams.fp1);

  CloseListOrFail(main_block, main_pending, paths.FreqBuffer);
  if (second_block.is_open()) CloseListOrFail(second_block, second_pending, paths.FreqBufferXor);
  CommitOrFail(main_pending, backup, paths, paths.FreqBuffer);
  if (second_block.is_open()) CommitOrFail(second_pending, std::string(), paths, paths.FreqBufferXor);
  // JFreq's old backup goes even when there was no control file to save.
  if (backups && settings.request == kTargetJfreq && !old_list) host::DeleteFile(backup);

  Uso();
  fin(settings.nivel);
  return Finish(0);
}
