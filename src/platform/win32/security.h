// Security descriptors that open an object to the current user, SYSTEM and the Administrators group only, and the test that a program's file and folders are out of other accounts' reach.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/named_objects.h"

namespace norvex {

namespace platform {
namespace win32 {

// Owns a self-made security descriptor and its access list. The list holds
// three entries granting `access`: the user of the process token, LocalSystem
// and BUILTIN\Administrators. It is protected, so a folder does not take on
// its parent's entries; `inheritance` passes the entries on to children
// (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE for folders, 0 for objects).
class OwnerOnlySecurity {
public:
    OwnerOnlySecurity() = default;
    ~OwnerOnlySecurity();
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    // 0 on success; otherwise the system error code, `failed_step` names the
    // step and nothing is kept.
    DWORD Build(DWORD access, DWORD inheritance, SecurityStep& failed_step);
    bool built() const { return descriptor_ != nullptr; }
    // {sizeof, descriptor, not inheritable} once built; nullptr before.
    SECURITY_ATTRIBUTES* attributes() { return built() ? &attributes_ : nullptr; }

private:
    void Release();

    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    PACL acl_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// The accounts a program's file and folders may belong to and grant changes to: the user of
// the process token, LocalSystem, BUILTIN\Administrators and the TrustedInstaller service
// (the owner of the system's own folders, "Program Files" among them). 0 or error code.
using Sid = std::vector<BYTE>;
DWORD TrustedAccounts(std::vector<Sid>& accounts);

// Whether an object with this owner and access list (nullptr: no list, which gives everyone
// every right) is out of reach of every account but `trusted`: the owner is one of them, and
// no entry that allows another account anything on the object itself grants a right to change
// it: to delete it or to change its access list or owner, for a file to write or append data,
// for a folder to delete its entries. Others may add entries to a folder, as on a sticky
// POSIX folder: what they add is theirs, and is refused in turn as an owner. Entries that deny
// are not counted on; an allowing entry of a kind whose account cannot be read counts as
// granting everything.
bool IsOutOfOthersReach(PSID owner, const ACL* dacl, bool is_folder, const std::vector<Sid>& trusted);

}  // namespace win32
}  // namespace platform

}  // namespace norvex
