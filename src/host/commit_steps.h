#ifndef ZARLO_HOST_COMMIT_STEPS_H_
#define ZARLO_HOST_COMMIT_STEPS_H_

#include <string>

#include "host/name_facts.h"

// The steps of putting new files in place that each host supplies: exactly
// what ListCommit (list_commit.h) calls, and the only calls a fault injector
// must follow. The core runs one sequence of these steps on every host. Each
// step either does all it says or, when it returns false, leaves every name
// as it was; `error` is then the system's reason, for ErrorText.
//
// Temporary names are ZARLO's own pattern (POSIX and Windows: the process
// id and a part from the system's random source; DOS: 8.3) and are
// registered with the host: until Replace moves one onto its final name or
// Remove removes it, RemoveTemporaryFiles (interrupts.h; on an early end or
// an interrupt) removes it. Creating a name and registering it are one step
// for an interrupt: either no file is made, or it is registered. A name that
// cannot be registered is not made, and the step fails with the reason.

namespace host {

/// What `path` holds now, following links: the look a step takes just
/// before it acts on a name.
FileKind KindOf(const std::string& path);

/// Opens an existing device or FIFO (FileKind::kOther) for binary writing,
/// without creating anything: a list written in place. A FIFO with no
/// reader fails at once.
bool OpenInPlace(const std::string& path, int& handle, int& error);

/// Creates a new regular file in the directory of `beside`, under a
/// temporary name no file had, never through a link nor over an existing
/// name, readable and writable by the runner alone (POSIX 0600), open for
/// binary writing. False when no name can be had (the reason in `error`).
bool CreateTemporary(const std::string& beside, int& handle, std::string& name, int& error);

/// Gives the open file `handle` the permissions of the regular file `like`
/// holds facts of, and its owner and group where the runner may set them
/// (the group alone when only that is allowed, else neither); with no
/// `like`, the permissions a new file gets (POSIX 0666 less the umask).
/// Set-id bits are never given. False when the permissions cannot be set.
/// Hosts without permissions (DOS) succeed and do nothing.
bool MatchOwnership(int handle, const NameFacts* like, int& error);

/// Closes a handle opened for writing. False when the close fails (the
/// bytes may not have reached the file).
bool CloseOutput(int handle, int& error);

/// Gives the regular file `file` a second, temporary name in the directory
/// of `beside`: a hard link where the file system allows it, else a
/// complete copy made under that name, which carries the mode, owner and
/// group as MatchOwnership would (on DOS: the date and time). `file` is left
/// as it was. The name is registered.
bool SecondName(const std::string& file, const std::string& beside, std::string& name,
                int& error);

/// Keeps the regular file at `name` under a temporary name beside it, until
/// the core removes that name or moves it back: afterwards the file stands
/// complete under `aside`, and under `name` too where the host can give it
/// two names (a link, or a copy where links fail); on DOS `name` is free
/// (a rename). Fails, changing nothing, where the host would not let the
/// file under `name` be replaced (DOS: a read-only file). `aside` is not
/// registered: an early end never removes the last copy of an old file.
bool KeepAside(const std::string& name, std::string& aside, int& error);

/// Moves `from` onto `to`: afterwards `to` names what `from` named and
/// `from` is free (also when both were names of one file). Replaces what
/// `to` holds in one step where the host can; where it cannot (DOS), what
/// `to` holds is removed first, so the core calls this only where that is
/// already kept aside or is a new file it may lose. Fails, changing nothing
/// the core cannot undo, across devices or drives.
bool Replace(const std::string& from, const std::string& to, int& error);

/// Removes the name `path`; a name already missing counts as removed.
bool Remove(const std::string& path, int& error);

/// Removes, in the directory of `beside`, the temporary names that earlier
/// runs of ZARLO ended by force left: only ZARLO's own name pattern, only
/// the runner's own regular files, only where the process the name carries
/// no longer exists (DOS: see its host file). Errors are ignored.
void RemoveStaleTemporaries(const std::string& beside);

// --- Interrupts around the commit -------------------------------------------
//
// SIGINT, SIGTERM and SIGHUP (Ctrl-C and Ctrl-Break on Windows and DOS) end
// the run at once while the lists are written: RemoveTemporaryFiles, then
// the end the interrupt gives. While deferred they change nothing.

/// From now on an interrupt neither ends the process nor touches a file: it
/// is remembered. (Windows: the console handler, on its own thread, only
/// records it and tells the system it was handled; it never removes, moves
/// or closes a file the main thread may be using.)
void DeferInterrupts();

/// True when an interrupt arrived since DeferInterrupts.
bool InterruptPending();

/// Lets interrupts end the process again; one that arrived meanwhile takes
/// effect here (RemoveTemporaryFiles, then the end it gives), so this
/// returns only when none did.
void ResumeInterrupts();

}  // namespace host

#endif  // ZARLO_HOST_COMMIT_STEPS_H_
