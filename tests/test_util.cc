#include "test_util.h"

#include "list_commit.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

ScopedTempDir::ScopedTempDir() {
  namespace fs = std::filesystem;
  // $TMPDIR on POSIX, the user's temporary folder on Windows.
  const fs::path base = fs::temp_directory_path();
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
    if (fs::create_directory(base / name, error)) {
      fs::permissions(base / name, fs::perms::owner_all, error);
      path_ = (base / name).string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory in " + base.string());
}

ScopedTempDir::~ScopedTempDir() {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // Give back any permission a test took away, so everything can go.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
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
