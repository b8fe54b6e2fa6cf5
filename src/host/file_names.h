#ifndef ZARLO_HOST_FILE_NAMES_H_
#define ZARLO_HOST_FILE_NAMES_H_

#include <optional>
#include <string>

#include "host/name_facts.h"

// Names on the host and the files they hold: what a name leads to, what it
// holds, and whether two names are one. Nothing here changes a file.

namespace host {

/// The facts (name_facts.h) of the name `path` leads to, as ResolveName
/// finds it, taken once: what it holds with links followed, its identity,
/// owner, group and mode, and its directory's. Where the links may not be
/// followed, the facts of `path` itself, with `followed` false. A name the
/// system cannot reach (a missing directory, no search permission) holds
/// nothing this runner could use: FileKind::kMissing.
NameFacts FactsOf(const std::string& path);

/// Identity of an open file.
std::optional<FileId> IdOfHandle(int handle);

/// The name that `path` leads to: `path` itself, or, where it or one of its
/// directories is a symbolic link, the name the links end at, which holds
/// no link. A link is followed only where a link another user planted could
/// not lead there: POSIX follows it where Linux's protected-symlink rule
/// allows, whatever the system's setting (the link is not in a sticky
/// world-writable directory, or its owner is the runner or the directory's
/// owner). False when a link may not be followed, links go round, or `path`
/// is empty. Changes nothing.
bool ResolveName(const std::string& path, std::string& target);

/// True when the names two facts are of are one directory entry, whether or
/// not a file stands there yet: the same last name in the same directory
/// (POSIX: once links in the last component are followed; Windows: without
/// case; DOS: one canonical name). A hard link is a name of its own.
bool NameOneFile(const NameFacts& a, const NameFacts& b);

/// True when a new file could be created under the name `facts` are of: it
/// is not a directory, and its directory takes a new file. False with
/// `error`, the system's reason.
bool CanCreateAt(const NameFacts& facts, int& error);

/// True when what `facts` are of is a file in a shared directory (sticky
/// and writable by everyone, as /tmp) that belongs to neither the runner
/// nor the directory's owner: a file another user may have planted there,
/// which Linux's protected_regular rule refuses to open, whatever the
/// system's setting. Always false where the host has no such directories
/// (Windows, DOS).
bool ForeignInSharedDirectory(const NameFacts& facts);

}  // namespace host

#endif  // ZARLO_HOST_FILE_NAMES_H_
