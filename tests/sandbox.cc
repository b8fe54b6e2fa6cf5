#include "sandbox.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// On Windows the working directory has to lie on the current drive, so it
// sits in the drive root under this name.
constexpr char kCwdInRoot[] = "~cwd";

#ifdef _WIN32
constexpr bool kWindowsHost = true;
#else
constexpr bool kWindowsHost = false;
#endif

}  // namespace

#ifdef _WIN32
Sandbox::Sandbox() : root_(drive_.root()), cwd_(root_ + kCwdInRoot) {
#else
Sandbox::Sandbox() : root_(dir_ / "root"), cwd_(dir_ / "cwd") {
#endif
  MakeDir(Root("PB"));
  MakeDir(cwd_);
  env_ = {{"ZARLO_ROOT", root_}, {"PB", "\\PB"}};
}

std::string Sandbox::Root(const std::string& relative) const {
  return root_.back() == '/' ? root_ + relative : root_ + "/" + relative;
}

std::string Sandbox::RootFromCwd() { return kWindowsHost ? ".." : "..\\root"; }

std::string Sandbox::WriteAreas(const std::vector<AreaRow>& rows) {
  const std::string bytes = EncodeAreaFile(rows);
  WriteFile(AreaFile(), bytes);
  return bytes;
}

void Sandbox::UseJfreq() {
  MakeDir(Root("JF"));
  SetEnv("JFREQ", "\\JF");
}

void Sandbox::SetEnv(const std::string& name, const std::string& value) {
  UnsetEnv(name);
  env_.emplace_back(name, value);
}

void Sandbox::UnsetEnv(const std::string& name) {
  env_.erase(std::remove_if(env_.begin(), env_.end(),
                            [&](const auto& entry) { return entry.first == name; }),
             env_.end());
}

cli::RunOptions Sandbox::Options(const std::string& binary,
                                 const std::vector<std::string>& args) const {
  cli::RunOptions options;
  options.binary = binary;
  options.args = args;
  options.env = env_;
  options.cwd = cwd_;
  return options;
}

cli::RunResult Sandbox::Run(const std::string& binary, const std::vector<std::string>& args) const {
  return cli::Run(Options(binary, args));
}

Names Sandbox::Entries(const std::string& directory) {
  Names names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (!kWindowsHost || name != kCwdInRoot) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void Sandbox::MakeDir(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) throw cli::SetupError("cannot create " + path + ": " + error.message());
}

Sandbox::Tree Sandbox::Snapshot() const {
  Tree tree;
  const std::string base = dir_.path();
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(base, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path path = it->path();
    Node node;
    switch (fs::symlink_status(path, error).type()) {
      case fs::file_type::directory: node.kind = Node::kDir; break;
      case fs::file_type::symlink:
        node.kind = Node::kLink;
        node.data = fs::read_symlink(path, error).string();
        break;
      case fs::file_type::fifo: node.kind = Node::kFifo; break;
      case fs::file_type::regular: node.data = ReadFile(path.string()); break;
      default: node.kind = Node::kOther; break;
    }
    tree[path.string().substr(base.size() + 1)] = node;
  }
  return tree;
}

namespace {

// A node for a failure message: a long file by its size and first bytes.
std::string Shown(const Sandbox::Node& node) {
  static const char* const kKinds[] = {"file ", "directory ", "link to ", "FIFO ", "other "};
  std::string data = node.data;
  if (data.size() > 48) data = std::to_string(data.size()) + " bytes: " + data.substr(0, 32) + "...";
  return kKinds[node.kind] + ::testing::PrintToString(data);
}

}  // namespace

std::string Sandbox::Difference(const Tree& want, const Tree& got) {
  std::string text;
  for (const auto& [path, node] : want) {
    const auto it = got.find(path);
    if (it == got.end()) {
      text += "  missing: " + path + "\n";
    } else if (it->second != node) {
      text += "  changed: " + path + " (want " + Shown(node) + ", got " + Shown(it->second) + ")\n";
    }
  }
  for (const auto& [path, node] : got)
    if (!want.count(path)) text += "  extra: " + path + " (" + Shown(node) + ")\n";
  return text;
}

std::map<std::string, std::string> Sandbox::TempFiles() const {
  std::map<std::string, std::string> temps;
  for (const char* dir : {"root", "root/JF", "cwd"}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Base(dir), error)) {
      const std::string name = entry.path().filename().string();
      if (StartsWith(name, ".zarlo-"))
        temps[std::string(dir) + "/" + name] = ReadFile(entry.path().string());
    }
  }
  return temps;
}

::testing::AssertionResult EndedWith(const cli::RunResult& result, int status) {
  if (result.exited && result.status == status) return ::testing::AssertionSuccess();
  std::string out = result.out;
  if (out.size() > 2000) out = "..." + out.substr(out.size() - 2000);
  return ::testing::AssertionFailure() << "expected exit " << status << ", got "
                                       << cli::Describe(result) << "\nstdout: " << out
                                       << "\nstderr: " << result.err;
}
