// ZARLO reads ProBoard's file-area configuration, FILECFG.PRO, picks the areas
// that have a name and a level below a limit, and writes their directories as
// the list a file-request processor reads: a plain list, JFreq's control file
// or XOR's two lists. The old list is saved first.
#include "run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "area_scan.h"
#include "command_line.h"
#include "fatal.h"
#include "host/console.h"
#include "host/dos_path.h"
#include "host/host_file.h"
#include "screens.h"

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

// Saves the old main list. An old list that cannot be saved is never emptied:
// the run stops with the cannot-create text for the backup.
void SaveOldList(const RunSettings& settings, const RunPaths& paths, const std::string& list,
                 const std::string& backup) {
  if (settings.NoBak != 1 || list.empty()) return;
  if (settings.request == kTargetJfreq && !backup.empty()) host::DeleteFile(backup);
  if (host::SaveBackup(list, backup) == host::BackupOutcome::kFailed)
    Fatal(Failure::kCannotCreate, paths.Backup);
}

void CloseListOrFail(std::FILE* stream, const std::string& dos_path) {
  if (!host::CloseList(stream)) Fatal(Failure::kWriteError, dos_path, std::strerror(errno));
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
  RunSettings settings;
  switch (ApplyCommandLine(argc, argv, settings)) {
    case CommandLineAction::kShowUsage:
      host::ConsoleClearScreen();
      Uso();
      return 0;
    case CommandLineAction::kShowVersion:
      std::printf("%s %s\n", kProgramName, kProgramVersion);
      return 0;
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

  ScanStreams streams;
  streams.echo = stdout;
  streams.echo_utf8 = host::StdoutIsUtf8Terminal();
  streams.fp1 = host::OpenAreaFile(HostPath(paths.PbBuffer));
  if (streams.fp1 == nullptr) Fatal(Failure::kInputMissing, paths.PbBuffer);
  streams.fp1_final = host::StreamSize(streams.fp1);

  // A list that is the area file itself is refused before anything is moved
  // or emptied, so the configuration is never damaged.
  const std::optional<host::FileId> input_id = host::IdOfStream(streams.fp1);
  const std::string list = HostPath(paths.FreqBuffer);
  const std::string second_list = xor_target ? HostPath(paths.FreqBufferXor) : std::string();
  const std::string backup = HostPath(paths.Backup);
  if (IsSameFile(list, input_id)) Fatal(Failure::kCannotCreate, paths.FreqBuffer);
  if (xor_target && IsSameFile(second_list, input_id))
    Fatal(Failure::kCannotCreate, paths.FreqBufferXor);

  SaveOldList(settings, paths, list, backup);

  streams.fp2 = list.empty() ? nullptr : host::CreateList(list);
  if (streams.fp2 == nullptr) Fatal(Failure::kCannotCreate, paths.FreqBuffer);
  if (xor_target) {
    // A second list that is the file just saved (a link to the old list or
    // to the backup) would empty the backup: refuse it like any list that
    // cannot be created.
    if (settings.NoBak == 1 && IsSameFile(second_list, host::IdOfPath(backup)))
      Fatal(Failure::kCannotCreate, paths.FreqBufferXor);
    // Both XOR lists naming one file share one stream, so no line is lost.
    if (IsSameFile(second_list, host::IdOfStream(streams.fp2)))
      streams.fp3 = streams.fp2;
    else
      streams.fp3 = second_list.empty() ? nullptr : host::CreateList(second_list);
    if (streams.fp3 == nullptr) Fatal(Failure::kCannotCreate, paths.FreqBufferXor);
  }

  const ScanResult scanned = ScanAreas(streams, settings);
  if (scanned.read_failed) Fatal(Failure::kInputMissing, paths.PbBuffer);
  std::fclose(streams.fp1);
  CloseListOrFail(streams.fp2, paths.FreqBuffer);
  if (streams.fp3 != nullptr && streams.fp3 != streams.fp2)
    CloseListOrFail(streams.fp3, paths.FreqBufferXor);

  Uso();
  return fin(settings.nivel);
}
