// Security descriptors that open an object to the current user, SYSTEM and the Administrators group only.
#pragma once

#include <windows.h>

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

}  // namespace win32
}  // namespace platform

}  // namespace norvex
