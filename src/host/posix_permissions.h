#ifndef ZARLO_HOST_POSIX_PERMISSIONS_H_
#define ZARLO_HOST_POSIX_PERMISSIONS_H_

#include <sys/types.h>

#include <cstddef>

#include "host/name_facts.h"

// What a new file takes from the old one it replaces on POSIX hosts: owner,
// group, mode and the access-control list beyond the mode (permissions-posix.cc).

namespace host {

/// The largest access-control list carried (the attribute's bytes: 4 and 8
/// for each entry, so about 500 entries); a larger one fails with ERANGE.
constexpr std::size_t kAclBytes = 4096;

struct PosixPermissions {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  std::size_t acl_size = 0;  ///< 0: none beyond the mode.
  char acl[kAclBytes];
};

/// The permissions of the regular file `facts` are of: owner, group and
/// mode from the facts, the list from its name (which holds no link).
bool PermissionsOf(const NameFacts& facts, PosixPermissions& out, int& error);

/// The permissions of the open file `handle`.
bool PermissionsOfHandle(int handle, PosixPermissions& out, int& error);

/// Gives the open file `handle` the permissions `like`: owner and group
/// where the runner may set them (as root; the group alone for a member of
/// it; neither otherwise, and the file stays the runner's), the mode
/// without set-id bits, and exactly `like`'s access-control list. False,
/// with the reason, when a call fails that the runner may make.
bool GivePermissions(int handle, const PosixPermissions& like, int& error);

}  // namespace host

#endif  // ZARLO_HOST_POSIX_PERMISSIONS_H_
