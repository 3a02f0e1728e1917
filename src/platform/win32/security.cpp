// Builds the owner-only security descriptors of working folders and named objects.
#include "platform/win32/security.h"

#include <aclapi.h>

#include <vector>

namespace norvex {

namespace platform {
namespace win32 {
namespace {

// The SID of the process token's user, copied into `sid`. 0 or error code.
DWORD CurrentUserSid(std::vector<BYTE>& sid) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return GetLastError();
    DWORD size = 0;
    // This call is expected to fail; it only reports the size needed, since the SID has a variable
    // length.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // If the size query left 0, the buffer still holds a TOKEN_USER and the second call reports
    // the error.
    std::vector<BYTE> buffer(size > sizeof(TOKEN_USER) ? size : sizeof(TOKEN_USER));
    DWORD error = 0;
    if (!GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()),
                             &size)) {
        // Saved before CloseHandle, which may overwrite the last error.
        error = GetLastError();
    }
    CloseHandle(token);
    if (error != 0) return error;
    // This pointer leads into `buffer`, so the SID's bytes are copied out before the buffer goes.
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    sid.assign(static_cast<BYTE*>(user), static_cast<BYTE*>(user) + GetLengthSid(user));
    return 0;
}

// The buffer starts at the largest size a SID can have and is trimmed to the length written back:
// LocalSystem, S-1-5-18, takes 12 bytes, and Administrators, S-1-5-32-544, takes 16.
DWORD WellKnownSid(WELL_KNOWN_SID_TYPE type, std::vector<BYTE>& sid) {
    DWORD size = SECURITY_MAX_SID_SIZE;
    sid.resize(size);
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return GetLastError();
    sid.resize(size);
    return 0;
}

// The entry points into `sid` without copying it, so the vector must outlive the entry and not be
// resized meanwhile.
EXPLICIT_ACCESSW Grant(DWORD access, DWORD inheritance, std::vector<BYTE>& sid,
                       TRUSTEE_TYPE type) {
    EXPLICIT_ACCESSW entry{};
    entry.grfAccessPermissions = access;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = inheritance;
    entry.Trustee.pMultipleTrustee = nullptr;
    entry.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = type;
    entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid.data());
    return entry;
}

}  // namespace

OwnerOnlySecurity::~OwnerOnlySecurity() { Release(); }

// Build, its failure path and the destructor all come through here. Nulling the pointers prevents
// a second free, and resetting the attributes drops their pointer to the freed descriptor.
void OwnerOnlySecurity::Release() {
    if (descriptor_) LocalFree(descriptor_);
    if (acl_) LocalFree(acl_);
    descriptor_ = nullptr;
    acl_ = nullptr;
    attributes_ = SECURITY_ATTRIBUTES{};
}

DWORD OwnerOnlySecurity::Build(DWORD access, DWORD inheritance, SecurityStep& failed_step) {
    // A rebuild starts from nothing, which invalidates attributes handed out earlier.
    Release();
    std::vector<BYTE> user, system, administrators;
    // The first failure skips the remaining lookups, so `error` keeps its code.
    DWORD error = CurrentUserSid(user);
    if (error == 0) error = WellKnownSid(WinLocalSystemSid, system);
    if (error == 0) error = WellKnownSid(WinBuiltinAdministratorsSid, administrators);
    if (error != 0) {
        failed_step = SecurityStep::AllocateSid;
        return error;
    }
    EXPLICIT_ACCESSW entries[] = {
        Grant(access, inheritance, user, TRUSTEE_IS_USER),
        Grant(access, inheritance, system, TRUSTEE_IS_WELL_KNOWN_GROUP),
        Grant(access, inheritance, administrators, TRUSTEE_IS_WELL_KNOWN_GROUP),
    };
    // The list copies the SIDs, so their buffers may go when this returns.
    error = SetEntriesInAclW(3, entries, nullptr, &acl_);
    if (error != ERROR_SUCCESS) {
        acl_ = nullptr;
        failed_step = SecurityStep::BuildAccessList;
        return error;
    }
    // Each failure keeps its own last-error code; a step that fails without one
    // still counts as failed.
    const auto fail = [this, &failed_step](SecurityStep step) {
        // Read before Release, because LocalFree can change the last error.
        const DWORD code = GetLastError();
        failed_step = step;
        Release();
        return code != 0 ? code : static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR);
    };
    // The descriptor stores only a pointer to the access list, so `acl_` has to live as long as
    // the descriptor does.
    descriptor_ = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
    if (descriptor_ == nullptr) return fail(SecurityStep::AllocateDescriptor);
    if (!InitializeSecurityDescriptor(descriptor_, SECURITY_DESCRIPTOR_REVISION)) {
        return fail(SecurityStep::InitializeDescriptor);
    }
    // TRUE marks the list as present; without that flag the descriptor would carry no access list
    // and would not restrict access.
    if (!SetSecurityDescriptorDacl(descriptor_, TRUE, acl_, FALSE) ||
        !SetSecurityDescriptorControl(descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return fail(SecurityStep::SetAccessList);
    }
    attributes_.nLength = sizeof(SECURITY_ATTRIBUTES);
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
    return 0;
}

}  // namespace win32
}  // namespace platform

}  // namespace norvex
