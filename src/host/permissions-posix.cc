// Owner, group, mode and access-control list of a new file on POSIX hosts,
// taken from the file it replaces.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/posix_permissions.h"

#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace host {
namespace {

#ifdef __linux__
constexpr char kAclAttribute[] = "system.posix_acl_access";

// The list a read gave: its size, none where the file has none or its file
// system keeps none, else the failure.
bool AclRead(ssize_t got, PosixPermissions& out, int& error) {
  if (got >= 0) {
    out.acl_size = static_cast<std::size_t>(got);
    return true;
  }
  out.acl_size = 0;
  if (errno == ENODATA || errno == ENOTSUP) return true;
  error = errno;
  return false;
}
#endif

// Whether the runner is a member of `group` (`member`), so that it may give
// a file of its own that group. False, with the reason, where the system
// cannot list the runner's groups: taken for none, the file would keep the
// runner's group.
bool RunnerInGroup(gid_t group, bool& member, int& error) {
  member = ::getegid() == group;
  if (member) return true;
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(count > 0 ? count : 0));
  const int got = count > 0 ? ::getgroups(count, groups.data()) : count;
  if (got < 0) {
    error = errno;
    return false;
  }
  for (int i = 0; i < got; ++i) member = member || groups[static_cast<std::size_t>(i)] == group;
  return true;
}

// Owner and group as far as the runner may set them: both as root, the
// group alone for a member of it, else the file stays the runner's.
bool GiveOwner(int handle, const PosixPermissions& like, int& error) {
  struct stat mine;
  if (::fstat(handle, &mine) != 0) {
    error = errno;
    return false;
  }
  if (mine.st_uid == like.owner && mine.st_gid == like.group) return true;
  if (::fchown(handle, like.owner, like.group) == 0) return true;
  if (errno != EPERM || ::geteuid() == 0) {
    error = errno;
    return false;
  }
  bool member = false;
  if (mine.st_gid == like.group) return true;
  if (!RunnerInGroup(like.group, member, error)) return false;
  if (!member || ::fchown(handle, static_cast<uid_t>(-1), like.group) == 0) return true;
  error = errno;
  return false;
}

// Exactly `like`'s list: set where it has one, removed where it has none
// (a list the directory's default gave the new file).
bool GiveAcl(int handle, const PosixPermissions& like, int& error) {
#ifdef __linux__
  const int result = like.acl_size > 0
                         ? ::fsetxattr(handle, kAclAttribute, like.acl, like.acl_size, 0)
                         : ::fremovexattr(handle, kAclAttribute);
  if (result == 0 || (like.acl_size == 0 && (errno == ENODATA || errno == ENOTSUP))) return true;
  error = errno;
  return false;
#else
  (void)handle, (void)like, (void)error;
  return true;
#endif
}

}  // namespace

bool PermissionsOf(const NameFacts& facts, PosixPermissions& out, int& error) {
  out.owner = static_cast<uid_t>(facts.owner);
  out.group = static_cast<gid_t>(facts.group);
  out.mode = static_cast<mode_t>(facts.mode);
#ifdef __linux__
  return AclRead(::lgetxattr(facts.name.c_str(), kAclAttribute, out.acl, sizeof out.acl), out,
                 error);
#else
  out.acl_size = 0;
  (void)error;
  return true;
#endif
}

bool PermissionsOfHandle(int handle, PosixPermissions& out, int& error) {
  struct stat info;
  if (::fstat(handle, &info) != 0) {
    error = errno;
    return false;
  }
  out.owner = info.st_uid;
  out.group = info.st_gid;
  out.mode = info.st_mode;
#ifdef __linux__
  return AclRead(::fgetxattr(handle, kAclAttribute, out.acl, sizeof out.acl), out, error);
#else
  out.acl_size = 0;
  return true;
#endif
}

bool GivePermissions(int handle, const PosixPermissions& like, int& error) {
  if (!GiveOwner(handle, like, error)) return false;
  if (::fchmod(handle, like.mode & 0777) != 0) {
    error = errno;
    return false;
  }
  return GiveAcl(handle, like, error);
}

}  // namespace host
