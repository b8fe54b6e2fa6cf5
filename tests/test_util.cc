#include "test_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

void PutText(std::string& record, std::size_t offset, const std::string& text) {
  record.replace(offset, std::min<std::size_t>(text.size(), 80), text.substr(0, 80));
}

}  // namespace

std::string EncodeArea(const AreaRow& row) {
  std::string record(kAreaRecordSize, '\0');
  PutText(record, offsetof(area_file, name), row.name);
  PutText(record, offsetof(area_file, listpath), row.listpath);
  PutText(record, offsetof(area_file, filepath), row.filepath);
  record[offsetof(area_file, level)] = static_cast<char>(row.level & 0xff);
  record[offsetof(area_file, level) + 1] = static_cast<char>(row.level >> 8);
  record[offsetof(area_file, type)] = static_cast<char>(row.type);
  return record;
}

std::string EncodeAreaFile(const std::vector<AreaRow>& rows) {
  std::string bytes;
  for (const AreaRow& row : rows) bytes += EncodeArea(row);
  return bytes;
}

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zarlo-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  // Give back any permission a test took away, so everything can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, ignored);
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
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}
