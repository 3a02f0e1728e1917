// Reads access lists back, for the Windows tests of owner-only folders and channel objects.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

namespace norvex {

namespace win32_security {

// The allowed entries of a descriptor's access list, and whether the list is protected.
struct AccessList {
    bool is_protected = false;
    std::vector<std::vector<BYTE>> trustees;  // sorted
    // Masks and inheritance keep the order of the entries in the list, while trustees are sorted
    // afterwards, so equal indexes need not mean the same entry.
    std::vector<ACCESS_MASK> masks;
    std::vector<BYTE> inheritance;
};

inline AccessList ReadAccessList(PSECURITY_DESCRIPTOR descriptor) {
    AccessList list;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // A missing or null DACL gives the same default result as a failed call: not protected, with
    // no trustees.
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || dacl == nullptr ||
        !GetSecurityDescriptorControl(descriptor, &control, &revision)) {
        return list;
    }
    list.is_protected = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) {
            continue;
        }
        const BYTE* sid = reinterpret_cast<const BYTE*>(&ace->SidStart);
        // SidStart is only the first DWORD of the SID, which runs on past the declared structure,
        // so the length has to come from the SID itself.
        list.trustees.emplace_back(sid, sid + GetLengthSid(const_cast<BYTE*>(sid)));
        list.masks.push_back(ace->Mask);
        // Other flags, such as INHERITED_ACE, are masked out, so the value tells only whether
        // files and subfolders inherit the entry.
        list.inheritance.push_back(ace->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE));
    }
    std::sort(list.trustees.begin(), list.trustees.end());
    return list;
}

// The buffer starts at the largest SID size and is cut to the size the call reports, because
// trustees are compared byte for byte and trailing zeros would make equal SIDs differ.
inline std::vector<BYTE> WellKnown(WELL_KNOWN_SID_TYPE type) {
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    CreateWellKnownSid(type, nullptr, sid.data(), &size);
    sid.resize(size);
    return sid;
}

// The SID returned by the token query lies inside `buffer`, so its bytes are copied out before the
// buffer goes.
inline std::vector<BYTE> TokenUserSid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    std::vector<BYTE> buffer(512);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size);
    CloseHandle(token);
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

// The current user, LocalSystem and Administrators, sorted.
inline std::vector<std::vector<BYTE>> OwnerOnlyTrustees() {
    std::vector<std::vector<BYTE>> trustees = {TokenUserSid(), WellKnown(WinLocalSystemSid),
                                               WellKnown(WinBuiltinAdministratorsSid)};
    // The same sort as in ReadAccessList lets the two lists be compared directly, whatever the
    // order of the entries.
    std::sort(trustees.begin(), trustees.end());
    return trustees;
}

}  // namespace win32_security

}  // namespace norvex
