#include "virtual_host.h"

#include <set>

#include "host/host_file.h"

namespace vhost {
namespace {

// Error numbers the host gives of itself, as POSIX numbers them.
constexpr int kNoEntry = 2;
constexpr int kCrossDevice = 18;
constexpr int kBadHandle = 9;

struct State {
  Flavour flavour = Flavour::kLinks;
  std::vector<Entry> files;          // by inode number
  std::map<std::string, int> names;  // name -> inode
  std::set<std::string> directories;
  std::set<std::string> registered;
  std::map<int, int> handles;  // handle -> inode
  int next_handle = 10;
  int next_temp = 0;
  int fail_call = -1;
  int fail_error = 0;
  int interrupt_call = -1;
  bool deferred = false;
  bool pending = false;
  std::vector<std::string> calls;
};

State& state() {
  static State s;
  return s;
}

constexpr char kTempMark[] = "/.zarlo-v";

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string VolumeOf(const std::string& path) {
  const std::size_t end = path.find('/', 1);
  return path.substr(0, end);
}

void RemoveRegistered() {
  State& s = state();
  for (const std::string& name : s.registered) s.names.erase(name);
  s.registered.clear();
}

// Every call comes through here: it is counted, and it is where a chosen
// interrupt arrives and a chosen failure is given. False: fail the call.
bool Enter(const char* what, int* error = nullptr) {
  State& s = state();
  const int index = static_cast<int>(s.calls.size());
  s.calls.push_back(what);
  if (index == s.interrupt_call) {
    if (s.deferred) {
      s.pending = true;
    } else {
      RemoveRegistered();
      throw Interrupted();
    }
  }
  if (index == s.fail_call && error != nullptr) {
    *error = s.fail_error;
    return false;
  }
  return true;
}

std::string FreshName(const std::string& beside) {
  return DirectoryOf(beside) + kTempMark + std::to_string(state().next_temp++) + ".tmp";
}

bool Exists(const std::string& name) { return state().names.count(name) != 0; }

// A complete copy of the file at `from`, as a new inode.
int CopyOf(const std::string& from) {
  State& s = state();
  s.files.push_back(s.files[static_cast<std::size_t>(s.names.at(from))]);
  return static_cast<int>(s.files.size()) - 1;
}

}  // namespace

void Reset(Flavour flavour, const Tree& files, const std::vector<std::string>& directories) {
  State& s = state();
  s = State();
  s.flavour = flavour;
  for (const auto& [name, entry] : files) {
    s.files.push_back(entry);
    s.names[name] = static_cast<int>(s.files.size()) - 1;
    for (std::string dir = DirectoryOf(name); dir != "/"; dir = DirectoryOf(dir))
      s.directories.insert(dir);
  }
  for (const std::string& dir : directories)
    for (std::string d = dir; d != "/"; d = DirectoryOf(d)) s.directories.insert(d);
}

void FailAt(int call, int error) {
  state().fail_call = call;
  state().fail_error = error;
}

void InterruptAt(int call) { state().interrupt_call = call; }

const std::vector<std::string>& Calls() { return state().calls; }

Tree Files() {
  Tree tree;
  for (const auto& [name, inode] : state().names)
    tree[name] = state().files[static_cast<std::size_t>(inode)];
  return tree;
}

bool IsTemporary(const std::string& name) { return name.find(kTempMark) != std::string::npos; }

}  // namespace vhost

// The host's steps, over the state above.
namespace host {

using vhost::Enter;
using vhost::state;

bool ResolveName(const std::string& path, std::string& target) {
  int error = 0;
  if (!Enter("ResolveName", &error) || path.empty()) return false;
  target = path;
  return true;
}

FileKind KindOf(const std::string& path, int& /*error*/) {
  Enter("KindOf");
  if (vhost::Exists(path)) return FileKind::kRegular;
  if (state().directories.count(path)) return FileKind::kDirectory;
  return FileKind::kMissing;
}

bool OpenInPlace(const std::string&, int&, int& error) {
  if (!Enter("OpenInPlace", &error)) return false;
  error = vhost::kNoEntry;  // the virtual host has no devices
  return false;
}

bool CreateTemporary(const std::string& beside, int& handle, std::string& name, int& error) {
  if (!Enter("CreateTemporary", &error)) return false;
  vhost::State& s = state();
  if (!s.directories.count(vhost::DirectoryOf(beside))) {
    error = vhost::kNoEntry;
    return false;
  }
  name = vhost::FreshName(beside);
  s.files.push_back({std::string(), vhost::kPrivateOwner});
  const int inode = static_cast<int>(s.files.size()) - 1;
  s.names[name] = inode;
  s.registered.insert(name);
  handle = s.next_handle++;
  s.handles[handle] = inode;
  return true;
}

bool MatchOwnership(int handle, const std::string& like, int& error) {
  if (!Enter("MatchOwnership", &error)) return false;
  vhost::State& s = state();
  const auto it = s.handles.find(handle);
  if (it == s.handles.end()) {
    error = vhost::kBadHandle;
    return false;
  }
  s.files[static_cast<std::size_t>(it->second)].owner =
      !like.empty() && vhost::Exists(like)
          ? s.files[static_cast<std::size_t>(s.names.at(like))].owner
          : std::string(vhost::kDefaultOwner);
  return true;
}

bool WriteAll(int handle, const char* data, std::size_t size, int& error) {
  if (!Enter("WriteAll", &error)) return false;
  vhost::State& s = state();
  const auto it = s.handles.find(handle);
  if (it == s.handles.end()) {
    error = vhost::kBadHandle;
    return false;
  }
  s.files[static_cast<std::size_t>(it->second)].bytes.append(data, size);
  return true;
}

bool CloseOutput(int handle, int& error) {
  const bool ok = Enter("CloseOutput", &error);
  state().handles.erase(handle);
  return ok;
}

bool SecondName(const std::string& file, const std::string& beside, std::string& name,
                int& error) {
  if (!Enter("SecondName", &error)) return false;
  vhost::State& s = state();
  if (!vhost::Exists(file) || !s.directories.count(vhost::DirectoryOf(beside))) {
    error = vhost::kNoEntry;
    return false;
  }
  name = vhost::FreshName(beside);
  const bool link =
      s.flavour == vhost::Flavour::kLinks && vhost::VolumeOf(file) == vhost::VolumeOf(beside);
  s.names[name] = link ? s.names.at(file) : vhost::CopyOf(file);
  s.registered.insert(name);
  return true;
}

bool KeepAside(const std::string& name, std::string& aside, int& error) {
  if (!Enter("KeepAside", &error)) return false;
  vhost::State& s = state();
  if (!vhost::Exists(name)) {
    error = vhost::kNoEntry;
    return false;
  }
  aside = vhost::FreshName(name);
  switch (s.flavour) {
    case vhost::Flavour::kLinks:
      s.names[aside] = s.names.at(name);
      break;
    case vhost::Flavour::kCopies:
      s.names[aside] = vhost::CopyOf(name);
      break;
    case vhost::Flavour::kDos:
      s.names[aside] = s.names.at(name);
      s.names.erase(name);
      break;
  }
  return true;
}

bool Replace(const std::string& from, const std::string& to, int& error) {
  vhost::State& s = state();
  const bool dos = s.flavour == vhost::Flavour::kDos;
  if (!Enter("Replace", &error)) {
    // DOS removes the name it replaces first: a rename that fails then
    // finds it gone.
    if (dos) s.names.erase(to);
    return false;
  }
  if (!vhost::Exists(from)) {
    error = vhost::kNoEntry;
    return false;
  }
  if (vhost::VolumeOf(from) != vhost::VolumeOf(to)) {
    error = vhost::kCrossDevice;
    return false;
  }
  s.names[to] = s.names.at(from);
  s.names.erase(from);
  s.registered.erase(from);
  return true;
}

bool Remove(const std::string& path, int& error) {
  if (!Enter("Remove", &error)) return false;
  state().names.erase(path);
  state().registered.erase(path);
  return true;
}

void RemoveTemporaryFiles() {
  Enter("RemoveTemporaryFiles");
  vhost::RemoveRegistered();
}

void RemoveStaleTemporaries(const std::string&) { Enter("RemoveStaleTemporaries"); }

void DeferInterrupts() {
  Enter("DeferInterrupts");
  state().deferred = true;
}

bool InterruptPending() {
  Enter("InterruptPending");
  return state().pending;
}

void ResumeInterrupts() {
  Enter("ResumeInterrupts");
  vhost::State& s = state();
  s.deferred = false;
  if (s.pending) {
    s.pending = false;
    vhost::RemoveRegistered();
    throw vhost::Interrupted();
  }
}

}  // namespace host
