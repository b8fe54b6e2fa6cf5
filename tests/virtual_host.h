#ifndef ZARLO_TESTS_VIRTUAL_HOST_H_
#define ZARLO_TESTS_VIRTUAL_HOST_H_

#include <map>
#include <string>
#include <vector>

#include "host/name_facts.h"

// An in-memory host for the list commit: the steps of host/commit_steps.h, and
// nothing else of the host, over a file system of names, files and volumes
// kept in this process. Any calls can be made to fail with a chosen error, an
// interrupt can arrive before any call, and a name can be swapped for a
// symbolic link or another user's file just before any call, as a hostile
// user sharing the directory would. The host records what reached the disk:
// each file's bytes forced, each directory's names. Names are
// "/<volume>/<directory>/<name>"; a directory exists once a file was put in
// it by the test.

namespace vhost {

/// How the host keeps two names and replaces one, as the real hosts differ.
enum class Flavour {
  kLinks,   ///< Hard links; a rename replaces in one step (POSIX, Windows).
  kCopies,  ///< No hard links: second names are complete copies.
  kDos,     ///< No links; KeepAside renames; Replace removes, then renames.
};

/// What a name holds, as a test sees it.
struct Entry {
  std::string bytes;
  std::string owner;  ///< Owner, group, mode and access list, as one tag.
  bool link = false;  ///< A symbolic link (to a file only its owner may read).
  bool operator==(const Entry& other) const {
    return bytes == other.bytes && owner == other.owner && link == other.link;
  }
};
using Tree = std::map<std::string, Entry>;

/// What another user does to a name: plants a symbolic link, or a file of
/// hers, or removes what the name held.
enum class Planted { kLink, kFile, kGone };
/// What a planted link or file holds (kGone: nothing, an empty entry).
Entry PlantedEntry(Planted planted);

/// Thrown where an interrupt ends the process (after the host removed the
/// registered temporary names).
struct Interrupted {};

/// A fresh file system holding `files` and the directories `directories`
/// (and every directory that holds one of them), with no call made yet.
void Reset(Flavour flavour, const Tree& files, const std::vector<std::string>& directories);

/// Fails call number `call` (0 first) with `error`; may be given for several calls.
void FailAt(int call, int error);
/// The calls that were made to fail and could (a step with an error to give).
const std::vector<int>& FailedCalls();
/// Delivers an interrupt just before call number `call`; -1: none.
void InterruptAt(int call);
/// Just before call number `call`, what `name` holds is taken from the run
/// and `planted` put there instead (kGone: nothing); just before
/// `restore_call` (if any), what it held is put back, where the plant still
/// stands there.
void SwapAt(int call, const std::string& name, Planted planted, int restore_call = -1);

/// Calls made since Reset, by name, in order.
const std::vector<std::string>& Calls();
/// For each call, the name it looks at or acts on (KindOf, the file
/// SecondName and KeepAside give a name to, the name Replace moves onto,
/// the name Remove removes); empty for the others.
const std::vector<std::string>& ActsOn();
/// DeferInterrupts not yet resumed (the host's own holds included), now.
int Deferrals();

/// What the host saw go wrong with the order of durable writes, deferrals
/// and names: a file given a list's or backup's name before its bytes were
/// forced, a ResumeInterrupts with nothing deferred, what was planted at one
/// name moved onto another. Empty: none.
const std::vector<std::string>& Violations();
/// The directories whose names changed since they were last forced.
std::vector<std::string> UnforcedDirectories();

/// Every name and what it holds.
Tree Files();

/// True when `name` is a temporary name of the host's pattern (a new file
/// or second name, registered), or a set-aside name (an old file kept).
bool IsTemporary(const std::string& name);
bool IsSetAside(const std::string& name);

/// What the run finds at `name` before the commit, as host::FactsOf gives
/// it (not a call of the commit's: it is never failed nor interrupted).
host::NameFacts FactsOf(const std::string& name);

/// Appends `bytes` to the file open as `handle`: the scan's writes, a call
/// that can fail and be interrupted like the steps.
bool Write(int handle, const std::string& bytes, int& error);

/// The early end's removal of the registered temporary names (Fatal's).
void RemoveTemporaryFiles();

/// The owner tag a new file gets when there is no old one to match, and the
/// one a temporary file has before MatchOwnership.
constexpr char kDefaultOwner[] = "default";
constexpr char kPrivateOwner[] = "private";

}  // namespace vhost

#endif  // ZARLO_TESTS_VIRTUAL_HOST_H_
