// Builds the owner-only security descriptors of working folders and named objects, and checks whom the security of a program file lets change it.
#include "platform/win32/security.h"

#include <aclapi.h>

#include <vector>

namespace norvex {

namespace platform {
namespace win32 {
namespace {

// The SID of the process token's user, copied into `sid`. 0 or error code.
DWORD CurrentUserSid(Sid& sid) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return GetLastError();
    DWORD size = 0;
    // This call gets no buffer, so it fails and only reports the size needed. Its result can go
    // unchecked: if `size` stays 0, the buffer still holds a TOKEN_USER and the second call
    // reports the error.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size > sizeof(TOKEN_USER) ? size : sizeof(TOKEN_USER));
    DWORD error = 0;
    if (!GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()),
                             &size)) {
        // Read before CloseHandle, which may overwrite the thread's last error.
        error = GetLastError();
    }
    CloseHandle(token);
    if (error != 0) return error;
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    // The SID lies inside `buffer`, which is gone on return, so its bytes are copied out.
    sid.assign(static_cast<BYTE*>(user), static_cast<BYTE*>(user) + GetLengthSid(user));
    return 0;
}

// Offers room for the largest possible SID, then trims to the length written back: LocalSystem
// (S-1-5-18) ends at 12 bytes, Administrators at 16. After a failure `sid` keeps its full size
// without a usable SID, so the result must be checked first.
DWORD WellKnownSid(WELL_KNOWN_SID_TYPE type, Sid& sid) {
    DWORD size = SECURITY_MAX_SID_SIZE;
    sid.resize(size);
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return GetLastError();
    sid.resize(size);
    return 0;
}

// The entry points into the buffer of `sid` and copies nothing. The vector must be neither resized
// nor destroyed until the access list has been made from the entry.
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

// The rights that let an account change an object, or its entries for a folder.
constexpr ACCESS_MASK kChangeRights = DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;
constexpr ACCESS_MASK kFileChangeRights = kChangeRights | FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE;
// On a folder the bits of FILE_WRITE_DATA and FILE_APPEND_DATA mean adding a file and adding a
// subfolder. They and GENERIC_WRITE are left out here, because adding entries is tolerated for
// folders.
constexpr ACCESS_MASK kFolderChangeRights = kChangeRights | FILE_DELETE_CHILD;

// NT SERVICE\TrustedInstaller: S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464.
DWORD TrustedInstallerSid(Sid& sid) {
    SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
    PSID made = nullptr;
    // The count of 6 covers the service base RID and the five numbers after it; the two closing
    // zeros only fill unused parameters.
    if (!AllocateAndInitializeSid(&nt_authority, 6, SECURITY_SERVICE_ID_BASE_RID, 956008885, 3418522649, 1831038044,
                                  1853292631, 2271478464, 0, 0, &made)) {
        return GetLastError();
    }
    sid.assign(static_cast<BYTE*>(made), static_cast<BYTE*>(made) + GetLengthSid(made));
    FreeSid(made);
    return 0;
}

bool IsOneOf(PSID sid, const std::vector<Sid>& accounts) {
    // EqualSid is defined only for valid SIDs, so a null or malformed one is turned away first and
    // counts as matching no account.
    if (sid == nullptr || !IsValidSid(sid)) return false;
    for (const Sid& account : accounts) {
        if (EqualSid(sid, const_cast<BYTE*>(account.data()))) return true;
    }
    return false;
}

}  // namespace

// The slots are filled in order and the first error skips the remaining lookups. Clearing the list
// on error keeps half-filled SIDs out of later comparisons; with an empty list, IsOutOfOthersReach
// refuses every owner.
DWORD TrustedAccounts(std::vector<Sid>& accounts) {
    accounts.assign(4, Sid());
    DWORD error = CurrentUserSid(accounts[0]);
    if (error == 0) error = WellKnownSid(WinLocalSystemSid, accounts[1]);
    if (error == 0) error = WellKnownSid(WinBuiltinAdministratorsSid, accounts[2]);
    if (error == 0) error = TrustedInstallerSid(accounts[3]);
    if (error != 0) accounts.clear();
    return error;
}

bool IsOutOfOthersReach(PSID owner, const ACL* dacl, bool is_folder, const std::vector<Sid>& trusted) {
    // The owner is tested before any entry because Windows normally lets an owner rewrite the
    // access list, whatever the entries say. A list that is present but has no entries passes the
    // loop below, since it grants nothing.
    if (!IsOneOf(owner, trusted) || dacl == nullptr) return false;
    const ACCESS_MASK change = is_folder ? kFolderChangeRights : kFileChangeRights;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        // An entry that cannot be fetched might grant anything, so the answer is no.
        if (!GetAce(const_cast<ACL*>(dacl), i, reinterpret_cast<void**>(&header))) return false;
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;   // for children only
        switch (header->AceType) {
            case ACCESS_ALLOWED_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
                // Both kinds lay out the mask and then the account alike.
                const auto* entry = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
                // The SID is stored in place and SidStart is merely its first DWORD, so the
                // address of that field is the SID pointer.
                const PSID account = const_cast<DWORD*>(&entry->SidStart);
                // One shared bit is enough. An entry giving another account FILE_APPEND_DATA fails
                // for a file but passes for a folder, while a read-only entry passes for both.
                if ((entry->Mask & change) != 0 && !IsOneOf(account, trusted)) return false;
                break;
            }
            case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
            case ACCESS_ALLOWED_COMPOUND_ACE_TYPE:
                // Object entries hold flags and optional GUIDs before the SID, so reading them
                // through ACCESS_ALLOWED_ACE would take the wrong bytes for the account.
                return false;
            default:
                break;   // denying, audit and label entries grant nothing
        }
    }
    return true;
}

OwnerOnlySecurity::~OwnerOnlySecurity() { Release(); }

// Serves the destructor, a repeated Build and the failure path of Build. Resetting the pointers
// makes a second call harmless, and clearing `attributes_` drops its pointer to the freed
// descriptor.
void OwnerOnlySecurity::Release() {
    if (descriptor_) LocalFree(descriptor_);
    if (acl_) LocalFree(acl_);
    descriptor_ = nullptr;
    acl_ = nullptr;
    attributes_ = SECURITY_ATTRIBUTES{};
}

// Starts by freeing the earlier result, so a descriptor obtained through attributes() before this
// call must no longer be in use. The steps then run in dependency order: SIDs, access list,
// descriptor, attributes.
DWORD OwnerOnlySecurity::Build(DWORD access, DWORD inheritance, SecurityStep& failed_step) {
    Release();
    std::vector<BYTE> user, system, administrators;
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
    // SetEntriesInAclW returns its error code directly, so this failure does not go through
    // `fail`, which relies on GetLastError.
    if (error != ERROR_SUCCESS) {
        acl_ = nullptr;
        failed_step = SecurityStep::BuildAccessList;
        return error;
    }
    // Each failure keeps its own last-error code; a step that fails without one
    // still counts as failed.
    const auto fail = [this, &failed_step](SecurityStep step) {
        // Taken before Release, whose LocalFree calls may change the last error.
        const DWORD code = GetLastError();
        failed_step = step;
        Release();
        return code != 0 ? code : static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR);
    };
    descriptor_ = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
    if (descriptor_ == nullptr) return fail(SecurityStep::AllocateDescriptor);
    if (!InitializeSecurityDescriptor(descriptor_, SECURITY_DESCRIPTOR_REVISION)) {
        return fail(SecurityStep::InitializeDescriptor);
    }
    // The descriptor stores only the pointer to `acl_`, so the list has to live as long as the
    // descriptor does.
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
