#include "virtual_host.h"

#include <set>

#include "host/commit_steps.h"
#include "test_util.h"

namespace vhost {
namespace {

// Error numbers the host gives of itself, as POSIX numbers them.
constexpr int kNoEntry = 2;
constexpr int kCrossDevice = 18;
constexpr int kBadHandle = 9;

struct File {
  Entry entry;
  bool forced = true;  ///< Its bytes are on the disk.
};

struct Swap {
  int call = -1;
  std::string name;
  Planted planted = Planted::kFile;
  int restore_call = -1;
  int original = -1;  // the inode the name held before, -1: none
};

struct State {
  Flavour flavour = Flavour::kLinks;
  std::vector<File> files;           // by inode number
  std::map<std::string, int> names;  // name -> inode
  std::set<std::string> directories;
  std::set<std::string> registered;
  std::map<int, int> handles;  // handle -> inode
  int next_handle = 10;
  int next_temp = 0;
  std::map<int, int> failures;  // call -> error
  std::vector<int> failed;      // the calls that were failed
  int interrupt_call = -1;
  Swap swap;
  int planted = -1;  // the inode the swap put in
  int deferrals = 0;
  bool pending = false;
  std::vector<std::string> calls;
  std::vector<std::string> acts_on;  // by call: the name it confirms or acts on, if any
  std::vector<std::string> owners;  // NameFacts::owner -> owner tag
  std::vector<std::string> violations;
  std::set<std::string> unforced_directories;
};

State& state() {
  static State s;
  return s;
}

constexpr char kTempMark[] = "/.zarlo-v";
constexpr char kTempEnd[] = ".tmp";
constexpr char kAsideEnd[] = ".old";

// "/v/d/f" gives "/v/d" and "/v" gives "/". Repeated use therefore ends at "/", where the loops in
// Reset stop.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string VolumeOf(const std::string& path) {
  const std::size_t end = path.find('/', 1);
  return path.substr(0, end);
}

// A name the run gives a list or a backup: neither temporary nor set aside.
bool IsFinal(const std::string& name) { return name.find(kTempMark) == std::string::npos; }

void RemoveRegistered() {
  State& s = state();
  for (const std::string& name : s.registered) s.names.erase(name);
  s.registered.clear();
}

int NewFile(const Entry& entry, bool forced) {
  State& s = state();
  s.files.push_back({entry, forced});
  return static_cast<int>(s.files.size()) - 1;
}

// The other user's move: what the name held taken away, her link or file
// put there instead (or nothing).
void Plant(Swap& swap) {
  State& s = state();
  const auto it = s.names.find(swap.name);
  swap.original = it == s.names.end() ? -1 : it->second;
  s.names.erase(swap.name);
  if (swap.planted != Planted::kGone)
    s.names[swap.name] = s.planted = NewFile(PlantedEntry(swap.planted), true);
}

// Her second move: what the name held put back, where her own move still
// stands there (a name the run has replaced since, she leaves).
void PutBack(const Swap& swap) {
  State& s = state();
  const auto it = s.names.find(swap.name);
  const bool hers = swap.planted == Planted::kGone ? it == s.names.end()
                                                   : it != s.names.end() && it->second == s.planted;
  if (!hers) return;
  s.names.erase(swap.name);
  if (swap.original >= 0) s.names[swap.name] = swap.original;
}

// Every call comes through here: it is counted, and it is where a chosen
// swap happens, a chosen interrupt arrives and a chosen failure is given.
// False: fail the call.
bool Enter(const char* what, int* error = nullptr, const std::string& acts_on = std::string()) {
  State& s = state();
  const int index = static_cast<int>(s.calls.size());
  s.calls.push_back(what);
  s.acts_on.push_back(acts_on);
  if (index == s.swap.call) Plant(s.swap);
  if (index == s.swap.restore_call) PutBack(s.swap);
  if (index == s.interrupt_call) {
    if (s.deferrals > 0) {
      s.pending = true;
    } else {
      RemoveRegistered();
      throw Interrupted();
    }
  }
  const auto failure = s.failures.find(index);
  if (failure != s.failures.end() && error != nullptr) {
    *error = failure->second;
    s.failed.push_back(index);
    return false;
  }
  return true;
}

// The end of one deferral: the outermost lets a pending interrupt through.
void Release() {
  State& s = state();
  if (s.deferrals == 0) {
    s.violations.push_back("ResumeInterrupts with nothing deferred");
    return;
  }
  if (--s.deferrals > 0 || !s.pending) return;
  s.pending = false;
  RemoveRegistered();
  throw Interrupted();
}

// A step that makes and registers a file holds interrupts back meanwhile,
// as the real hosts do, nested inside the commit's own deferral.
template <typename Step>
bool Held(Step step) {
  ++state().deferrals;
  const bool result = step();
  Release();
  return result;
}

std::string FreshName(const std::string& beside, const char* end) {
  return DirectoryOf(beside) + kTempMark + std::to_string(state().next_temp++) + end;
}

bool Exists(const std::string& name) { return state().names.count(name) != 0; }

File& FileAt(const std::string& name) {
  return state().files[static_cast<std::size_t>(state().names.at(name))];
}

host::FileId IdAt(const std::string& name) {
  return host::FileId{0, static_cast<std::uint64_t>(state().names.at(name))};
}

// A complete copy of the file at `from`, as a new inode, forced as the host
// forces a copy; a symbolic link there is refused, as an open that follows
// no link refuses it.
bool CopyOf(const std::string& from, int& inode, int& error) {
  if (FileAt(from).entry.link) {
    error = host::kNameChanged;
    return false;
  }
  inode = NewFile(FileAt(from).entry, true);
  return true;
}

// `to` now holds a file the run gave it: its directory changed.
void NameChanged(const std::string& to) {
  if (IsFinal(to)) state().unforced_directories.insert(DirectoryOf(to));
}

}  // namespace

Entry PlantedEntry(Planted planted) {
  switch (planted) {
    case Planted::kLink:
      return Entry{"-> /root/secret", "mallory:mallory 0777", true};
    case Planted::kFile:
      return Entry{"C:\\MALLORY\\\n", "mallory:mallory 0666", false};
    case Planted::kGone:
      break;
  }
  return Entry();
}

void Reset(Flavour flavour, const Tree& files, const std::vector<std::string>& directories) {
  State& s = state();
  s = State();
  s.flavour = flavour;
  for (const auto& [name, entry] : files) {
    s.names[name] = NewFile(entry, true);
    for (std::string dir = DirectoryOf(name); dir != "/"; dir = DirectoryOf(dir))
      s.directories.insert(dir);
  }
  for (const std::string& dir : directories)
    for (std::string d = dir; d != "/"; d = DirectoryOf(d)) s.directories.insert(d);
}

void FailAt(int call, int error) { state().failures[call] = error; }

void InterruptAt(int call) { state().interrupt_call = call; }

void SwapAt(int call, const std::string& name, Planted planted, int restore_call) {
  state().swap = Swap{call, name, planted, restore_call, -1};
}

const std::vector<std::string>& Calls() { return state().calls; }

const std::vector<std::string>& ActsOn() { return state().acts_on; }

const std::vector<int>& FailedCalls() { return state().failed; }

int Deferrals() { return state().deferrals; }

const std::vector<std::string>& Violations() { return state().violations; }

std::vector<std::string> UnforcedDirectories() {
  return {state().unforced_directories.begin(), state().unforced_directories.end()};
}

Tree Files() {
  Tree tree;
  for (const auto& [name, inode] : state().names)
    tree[name] = state().files[static_cast<std::size_t>(inode)].entry;
  return tree;
}

bool IsTemporary(const std::string& name) { return !IsFinal(name) && EndsWith(name, kTempEnd); }

bool IsSetAside(const std::string& name) { return !IsFinal(name) && EndsWith(name, kAsideEnd); }

host::NameFacts FactsOf(const std::string& name) {
  State& s = state();
  host::NameFacts facts;
  facts.name = facts.entry = name;
  facts.followed = !name.empty();
  facts.directory = DirectoryOf(name);
  if (s.directories.count(facts.directory)) {
    facts.directory_kind = host::FileKind::kDirectory;
    facts.directory_id = host::FileId{1, static_cast<std::uint64_t>(std::distance(
                                             s.directories.begin(), s.directories.find(facts.directory)))};
  }
  if (s.directories.count(name)) facts.kind = host::FileKind::kDirectory;
  if (!Exists(name)) return facts;
  facts.kind = host::FileKind::kRegular;
  facts.id = IdAt(name);
  s.owners.push_back(FileAt(name).entry.owner);
  facts.owner = static_cast<std::uint32_t>(s.owners.size() - 1);
  return facts;
}

bool Write(int handle, const std::string& bytes, int& error) {
  if (!Enter("Write", &error)) return false;
  State& s = state();
  const auto it = s.handles.find(handle);
  if (it == s.handles.end()) {
    error = kBadHandle;
    return false;
  }
  File& file = s.files[static_cast<std::size_t>(it->second)];
  file.entry.bytes += bytes;
  file.forced = false;
  return true;
}

void RemoveTemporaryFiles() {
  Enter("RemoveTemporaryFiles");
  RemoveRegistered();
}

}  // namespace vhost

// The host's steps, over the state above.
namespace host {

using vhost::Enter;
using vhost::state;

FileKind KindOf(const std::string& path, int& /*error*/) {
  Enter("KindOf", nullptr, path);
  // A symbolic link is followed: to a regular file.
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
  return vhost::Held([&] {
    if (!Enter("CreateTemporary", &error)) return false;
    vhost::State& s = state();
    if (!s.directories.count(vhost::DirectoryOf(beside))) {
      error = vhost::kNoEntry;
      return false;
    }
    name = vhost::FreshName(beside, vhost::kTempEnd);
    const int inode = vhost::NewFile({std::string(), vhost::kPrivateOwner, false}, false);
    s.names[name] = inode;
    s.registered.insert(name);
    handle = s.next_handle++;
    s.handles[handle] = inode;
    return true;
  });
}

bool MatchOwnership(int handle, const NameFacts* like, int& error) {
  if (!Enter("MatchOwnership", &error)) return false;
  vhost::State& s = state();
  const auto it = s.handles.find(handle);
  if (it == s.handles.end()) {
    error = vhost::kBadHandle;
    return false;
  }
  s.files[static_cast<std::size_t>(it->second)].entry.owner =
      like != nullptr && like->kind == FileKind::kRegular ? s.owners.at(like->owner)
                                                          : std::string(vhost::kDefaultOwner);
  return true;
}

bool ForceToDisk(int handle, int& error) {
  if (!Enter("ForceToDisk", &error)) return false;
  vhost::State& s = state();
  const auto it = s.handles.find(handle);
  if (it == s.handles.end()) {
    error = vhost::kBadHandle;
    return false;
  }
  s.files[static_cast<std::size_t>(it->second)].forced = true;
  return true;
}

bool CloseOutput(int handle, int& error) {
  const bool ok = Enter("CloseOutput", &error);
  // The handle is gone even when the close is made to fail, so a later write through it gives
  // kBadHandle.
  state().handles.erase(handle);
  return ok;
}

bool SecondName(const std::string& file, const std::string& beside, std::string& name,
                FileId& of, int& error) {
  return vhost::Held([&] {
    if (!Enter("SecondName", &error, file)) return false;
    vhost::State& s = state();
    if (!vhost::Exists(file) || !s.directories.count(vhost::DirectoryOf(beside))) {
      error = vhost::kNoEntry;
      return false;
    }
    const bool link =
        s.flavour == vhost::Flavour::kLinks && vhost::VolumeOf(file) == vhost::VolumeOf(beside);
    int inode = s.names.at(file);
    if (!link && !vhost::CopyOf(file, inode, error)) return false;
    of = vhost::IdAt(file);
    name = vhost::FreshName(beside, vhost::kTempEnd);
    s.names[name] = inode;
    s.registered.insert(name);
    return true;
  });
}

bool KeepAside(const std::string& name, std::string& aside, FileId& of, int& error) {
  if (!Enter("KeepAside", &error, name)) return false;
  vhost::State& s = state();
  if (!vhost::Exists(name)) {
    error = vhost::kNoEntry;
    return false;
  }
  of = vhost::IdAt(name);
  int inode = s.names.at(name);
  if (s.flavour == vhost::Flavour::kCopies && !vhost::CopyOf(name, inode, error)) return false;
  aside = vhost::FreshName(name, vhost::kAsideEnd);
  s.names[aside] = inode;
  if (s.flavour == vhost::Flavour::kDos) s.names.erase(name);
  return true;
}

bool Replace(const std::string& from, const std::string& to, bool to_free, int& error) {
  vhost::State& s = state();
  // DOS removes the name it replaces first: a rename that fails then finds
  // it gone. Onto a free name it only renames.
  const bool remove_first = s.flavour == vhost::Flavour::kDos && !to_free;
  if (!Enter("Replace", &error, to)) {
    if (remove_first) s.names.erase(to);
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
  if (to_free && vhost::Exists(to)) {
    error = kNameChanged;
    return false;
  }
  if (vhost::IsFinal(to) && !vhost::FileAt(from).forced)
    s.violations.push_back(from + " took the name " + to + " before its bytes were forced");
  if (vhost::IsFinal(to) && s.names.at(from) == s.planted && to != s.swap.name)
    s.violations.push_back("what was planted at " + s.swap.name + " took the name " + to);
  s.names[to] = s.names.at(from);
  s.names.erase(from);
  s.registered.erase(from);
  vhost::NameChanged(to);
  return true;
}

bool Remove(const std::string& path, int& error) {
  if (!Enter("Remove", &error, path)) return false;
  if (vhost::Exists(path)) vhost::NameChanged(path);
  state().names.erase(path);
  state().registered.erase(path);
  return true;
}

bool ForceDirectory(const std::string& name, int& error) {
  if (!Enter("ForceDirectory", &error)) return false;
  state().unforced_directories.erase(vhost::DirectoryOf(name));
  return true;
}

void RemoveStaleTemporaries(const std::string&) { Enter("RemoveStaleTemporaries"); }

void DeferInterrupts() {
  Enter("DeferInterrupts");
  ++state().deferrals;
}

bool InterruptPending() {
  Enter("InterruptPending");
  return state().pending;
}

void ResumeInterrupts() {
  Enter("ResumeInterrupts");
  vhost::Release();
}

}  // namespace host
