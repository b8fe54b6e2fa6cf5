// The access-control list of a new file on Windows, taken from the file it
// replaces: only what someone set on that file itself, since a file made
// beside it already inherits what its directory gives every file there.
#include <windows.h>
#include <aclapi.h>

#include <cstring>
#include <vector>

#include "host/win32_host.h"
#include "host/win32_permissions.h"

namespace host {
namespace {

// An open file's DACL as GetSecurityInfo gives it, freed with the object.
class FileDacl {
 public:
  FileDacl() = default;
  ~FileDacl() {
    if (descriptor_ != nullptr) ::LocalFree(descriptor_);
  }
  FileDacl(const FileDacl&) = delete;
  FileDacl& operator=(const FileDacl&) = delete;

  bool Read(HANDLE file, int& error) {
    const DWORD failure = ::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                            nullptr, nullptr, &acl_, nullptr, &descriptor_);
    if (failure != ERROR_SUCCESS) {
      error = ErrnoOf(failure);
      return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!::GetSecurityDescriptorControl(descriptor_, &control, &revision)) {
      error = LastErrno();
      return false;
    }
    protected_ = (control & SE_DACL_PROTECTED) != 0;
    return true;
  }

  /// nullptr: a NULL DACL, which lets everyone in.
  PACL acl() const { return acl_; }
  bool is_protected() const { return protected_; }
  int count() const { return acl_ == nullptr ? 0 : acl_->AceCount; }
  const ACE_HEADER* Entry(int index) const {
    void* entry = nullptr;
    return ::GetAce(acl_, static_cast<DWORD>(index), &entry) ? static_cast<ACE_HEADER*>(entry)
                                                             : nullptr;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  PACL acl_ = nullptr;
  bool protected_ = false;
};

bool Inherited(const ACE_HEADER* entry) {
  return entry != nullptr && (entry->AceFlags & INHERITED_ACE) != 0;
}

// Set on the file itself: a NULL DACL, inheritance turned off, or an entry
// of its own.
bool SetOnTheFile(const FileDacl& dacl) {
  if (dacl.acl() == nullptr || dacl.is_protected()) return true;
  for (int i = 0; i < dacl.count(); ++i)
    if (!Inherited(dacl.Entry(i))) return true;
  return false;
}

bool SameList(const FileDacl& a, const FileDacl& b) {
  if ((a.acl() == nullptr) != (b.acl() == nullptr) || a.is_protected() != b.is_protected() ||
      a.count() != b.count())
    return false;
  for (int i = 0; i < a.count(); ++i) {
    const ACE_HEADER* x = a.Entry(i);
    const ACE_HEADER* y = b.Entry(i);
    if (x == nullptr || y == nullptr || x->AceSize != y->AceSize ||
        std::memcmp(x, y, x->AceSize) != 0)
      return false;
  }
  return true;
}

// `dacl`'s own entries alone, in `storage`: the inherited ones are the new
// file's directory's to give.
bool OwnEntries(const FileDacl& dacl, std::vector<DWORD>& storage, PACL& own, int& error) {
  const DWORD size = (dacl.acl()->AclSize + 3u) & ~3u;
  storage.assign(size / sizeof(DWORD), 0);
  own = reinterpret_cast<PACL>(storage.data());
  const DWORD revision = dacl.acl()->AclRevision;
  if (!::InitializeAcl(own, size, revision)) {
    error = LastErrno();
    return false;
  }
  for (int i = 0; i < dacl.count(); ++i) {
    const ACE_HEADER* entry = dacl.Entry(i);
    if (entry == nullptr || Inherited(entry)) continue;
    if (!::AddAce(own, revision, MAXDWORD, const_cast<ACE_HEADER*>(entry), entry->AceSize)) {
      error = LastErrno();
      return false;
    }
  }
  return true;
}

}  // namespace

bool CarryExplicitDacl(HANDLE from, HANDLE to, int& error) {
  FileDacl old;
  if (!old.Read(from, error)) return false;
  if (!SetOnTheFile(old)) return true;
  FileDacl now;
  if (!now.Read(to, error)) return false;
  if (SameList(old, now)) return true;
  PACL dacl = old.acl();
  std::vector<DWORD> storage;
  if (dacl != nullptr && !old.is_protected() && !OwnEntries(old, storage, dacl, error)) return false;
  // Unprotected, the directory's inheritable entries follow the file's own.
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION | (old.is_protected() ? PROTECTED_DACL_SECURITY_INFORMATION
                                                      : UNPROTECTED_DACL_SECURITY_INFORMATION);
  const DWORD failure = ::SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
  if (failure == ERROR_SUCCESS) return true;
  error = ErrnoOf(failure);
  return false;
}

}  // namespace host
