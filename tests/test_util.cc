#include "test_util.h"

#include "list_commit.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#ifndef _WIN32
// A test process ended by SIGKILL (ctest's time limit, the OOM killer)
// never runs its destructors, so each directory records its owner beside
// it, "<dir>.owner": the process id and its start time. The first directory
// a process makes in a base removes the directories there whose owner is
// gone; one without a record (an older build's) is never touched.
namespace {

// The start time of process `pid` in clock ticks since boot, as
// /proc/<pid>/stat gives it (its 22nd field); empty when it is gone.
std::string StartTimeOf(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::string();
  std::istringstream fields(stat.substr(name_end + 2));
  std::string field;
  for (int number = 3; number <= 22 && fields >> field; ++number) {
  }
  return field;
}

// Records this process as the owner of the directory `dir` is to be, in
// one step: a sweep in another process sees the whole record or none.
void RecordOwner(const std::string& dir) {
  const long pid = static_cast<long>(::getpid());
  const std::string part = dir + ".owner-part";
  std::ofstream(part) << pid << " " << StartTimeOf(pid) << "\n";
  std::filesystem::rename(part, dir + ".owner");
}

bool OwnerGone(const std::string& marker) {
  std::ifstream in(marker);
  long pid = 0;
  std::string start;
  if (!(in >> pid >> start)) return false;  // not a record of ours: left alone
  return StartTimeOf(pid) != start;
}

}  // namespace
#endif

namespace {

// Removes `path` and everything below it, giving back any permission a
// test took away first.
void RemoveTree(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(path, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path, ignored);
}

// Once per base directory and process: what killed test processes left there.
void SweepAbandoned(const std::filesystem::path& base) {
#ifndef _WIN32
  namespace fs = std::filesystem;
  static std::vector<fs::path> swept;
  if (std::find(swept.begin(), swept.end(), base) != swept.end()) return;
  swept.push_back(base);
  const auto ends_with = [](const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(base, error)) {
    const std::string path = entry.path().string();
    if (entry.path().filename().string().rfind("zarlo-test-", 0) != 0) continue;
    const bool record = ends_with(path, ".owner"), part = ends_with(path, ".owner-part");
    if (!(record || part) || !OwnerGone(path)) continue;
    if (record) RemoveTree(path.substr(0, path.size() - std::strlen(".owner")));
    fs::remove(entry.path(), error);
  }
#else
  (void)base;
#endif
}

}  // namespace

ScopedTempDir::ScopedTempDir() : ScopedTempDir(std::filesystem::temp_directory_path().string()) {}

ScopedTempDir::ScopedTempDir(const std::string& base_dir) {
  namespace fs = std::filesystem;
  // $TMPDIR on POSIX, the user's temporary folder on Windows, by default.
  const fs::path base = base_dir;
  SweepAbandoned(base);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  // Random names collide so rarely that this many tries never all fail
  // unless the directory cannot be made at all.
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = "zarlo-test-";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    std::error_code error;
    if (fs::exists(base / (name + ".owner"), error)) continue;
#ifndef _WIN32
    // The owner first: a directory never stands without its owner's record.
    RecordOwner((base / name).string());
#endif
    if (fs::create_directory(base / name, error)) {
      fs::permissions(base / name, fs::perms::owner_all, error);
      path_ = (base / name).string();
      return;
    }
#ifndef _WIN32
    fs::remove(base / (name + ".owner"), error);
#endif
  }
  throw std::runtime_error("cannot create a temporary directory in " + base.string());
}

ScopedTempDir::~ScopedTempDir() {
  RemoveTree(path_);
#ifndef _WIN32
  std::error_code ignored;
  std::filesystem::remove(path_ + ".owner", ignored);
#endif
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool PathExists(const std::string& path) {
  std::error_code ignored;
  // Looks at the link itself, so a dangling symbolic link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::map<std::string, std::string> FilesBelow(const std::string& directory) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(directory, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file(error))
      files[std::filesystem::relative(it->path(), directory).generic_string()] = ReadFile(it->path().string());
  return files;
}

// Opened in place, not as a temporary, so that it can be read while open
// (a temporary shares no reading on Windows).
ScratchOutput::ScratchOutput() : name_(dir_ / "output") {
  WriteFile(name_, "");
  int error = 0;
  if (!host::OpenInPlace(name_, handle_, error)) throw std::runtime_error("cannot open " + name_);
  block_.Open(handle_);
}

ScratchOutput::~ScratchOutput() {
  int ignored = 0;
  host::CloseOutput(handle_, ignored);
  host::Remove(name_, ignored);
}

std::string ScratchOutput::text() {
  // Bytes still held in the block would otherwise be absent from the file.
  block_.Flush();
  return ReadFile(name_);
}

ScratchInput::ScratchInput(const std::string& bytes) {
  WriteFile(dir_ / "input", bytes);
  int error = 0;
  handle_ = host::OpenForReading(dir_ / "input", error);
  if (handle_ < 0) throw std::runtime_error("cannot open " + (dir_ / "input"));
}

ScratchInput::~ScratchInput() { host::CloseFile(handle_); }

bool WriteWholeList(const std::string& path, const std::string& text, const std::string& backup) {
  ListCommit lists;
  if (!backup.empty()) lists.SetBackup(host::FactsOf(backup), false);
  int handle = -1, error = 0;
  if (lists.Add(host::FactsOf(path), handle, error) != ListCommit::Start::kStarted)
    throw std::runtime_error("cannot begin " + path);
  if (!host::WriteAll(handle, text.data(), text.size(), error) || !lists.Close(0, error))
    throw std::runtime_error("cannot write " + path);
  const bool done = lists.Commit() && lists.Settle();
  host::ResumeInterrupts();
  return done;
}
