#ifndef ZARLO_HOST_WIN32_PERMISSIONS_H_
#define ZARLO_HOST_WIN32_PERMISSIONS_H_

#include <windows.h>

// What a new file takes from the old one it replaces on Windows: the
// access-control list someone set on the old file itself
// (permissions-win32.cc). A new file already has what its directory gives
// every file made there (the inherited entries); the owner is the runner's.

namespace host {

/// Gives the open file `to` (opened with READ_CONTROL and WRITE_DAC) the
/// DACL of the open file `from` (opened with READ_CONTROL) where someone set
/// one on `from` itself: entries of its own, or inheritance turned off.
/// Where `from` has inherited entries only, or `to` already has the same
/// list, nothing is set. False, with the reason, when either list cannot be
/// read or `to`'s cannot be set.
bool CarryExplicitDacl(HANDLE from, HANDLE to, int& error);

}  // namespace host

#endif  // ZARLO_HOST_WIN32_PERMISSIONS_H_
