#ifndef ZARLO_TESTS_VIRTUAL_HOST_H_
#define ZARLO_TESTS_VIRTUAL_HOST_H_

#include <map>
#include <string>
#include <vector>

#include "host/name_facts.h"

// An in-memory host for the list commit: the steps of host/commit_steps.h, and
// nothing else of the host, over
// a file system of names, files and volumes kept in this process. Any call
// can be made to fail with a chosen error, or to stop the run there as an
// interrupt would. Names are "/<volume>/<directory>/<name>"; a directory
// exists once a file was put in it by the test.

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
  std::string owner;  ///< Stands for mode, owner and group together.
  bool operator==(const Entry& other) const {
    return bytes == other.bytes && owner == other.owner;
  }
};
using Tree = std::map<std::string, Entry>;

/// Thrown where an interrupt ends the process (after the host removed the
/// registered temporary names).
struct Interrupted {};

/// A fresh file system holding `files` and the directories `directories`
/// (and every directory that holds one of them), with no call made yet.
void Reset(Flavour flavour, const Tree& files, const std::vector<std::string>& directories);

/// Fails call number `call` (0 first) with `error`; -1: none.
void FailAt(int call, int error);
/// Delivers an interrupt just before call number `call`; -1: none.
void InterruptAt(int call);

/// Calls made since Reset, by name, in order.
const std::vector<std::string>& Calls();

/// Every name and what it holds.
Tree Files();

/// True when `name` is a temporary name of the host's pattern.
bool IsTemporary(const std::string& name);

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
