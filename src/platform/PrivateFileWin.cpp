// Private files on Windows: created with a protected DACL that grants access to the owner, SYSTEM and
// the Administrators only (what mode 0600 gives on POSIX, where root reads everything as well), and
// read only when the file's DACL grants nobody else any access. A file only its owner may change (the
// trust anchor) is read only when the DACL grants nobody else a right that changes it.

#include <cerrno>

#include "platform/FileSystem.h"
#include "platform/PrivateFile.h"
#include "platform/ProgramPath.h"
#include "platform/WinApi.h"
// after <windows.h>, which they need
#include <aclapi.h>
#include <sddl.h>

namespace platform {
namespace {

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    return ::IsWellKnownSid(sid, type) != FALSE;
}

// Any access at all, for OnlyOwnerHas.
constexpr ACCESS_MASK kAnyAccess = ~ACCESS_MASK(0);
// What lets someone change a file's content or who may: write, append, its DACL, its owner.
constexpr ACCESS_MASK kChangeAccess = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER |
                                      GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

// True when the DACL allows `rights` (kAnyAccess: any access) to the file's owner, SYSTEM or the
// Administrators only.
bool OnlyOwnerHas(PSID owner, PACL dacl, ACCESS_MASK rights) {
    if (!dacl) return false;  // no DACL: everyone has full access
    ACL_SIZE_INFORMATION info{};
    if (!::GetAclInformation(dacl, &info, sizeof info, AclSizeInformation)) return false;
    for (DWORD i = 0; i < info.AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) return false;
        auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;  // denials take nothing away from us
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (rights != kAnyAccess && (allowed->Mask & rights) == 0) continue;
        PSID sid = &allowed->SidStart;
        if (owner && ::EqualSid(sid, owner)) continue;
        if (IsWellKnown(sid, WinLocalSystemSid) || IsWellKnown(sid, WinBuiltinAdministratorsSid) ||
            IsWellKnown(sid, WinCreatorOwnerSid) || IsWellKnown(sid, WinCreatorOwnerRightsSid))
            continue;
        return false;
    }
    return true;
}

}  // namespace

int WritePrivateFileAtomically(std::string_view path, std::string_view data) {
    std::string target(path);
    std::string tmp = target + ".tmp" + std::to_string(ProcessId());
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)",
                                                                SDDL_REVISION_1, &sd, nullptr))
        return win::LastErrno();
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    // CREATE_NEW: never write into a file someone else placed there, with whatever rights it has
    win::Handle h(::CreateFileW(win::WidePath(tmp).c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ::LocalFree(sd);
    if (!h.Valid()) return win::LastErrno();
    int e = 0;
    for (std::size_t done = 0; done < data.size() && e == 0;) {
        DWORD n = 0;
        if (!::WriteFile(h.Get(), data.data() + done, static_cast<DWORD>(data.size() - done), &n, nullptr))
            e = win::LastErrno();
        done += n;
    }
    if (e == 0 && !::FlushFileBuffers(h.Get())) e = win::LastErrno();
    h.Reset();
    if (e == 0 && !::MoveFileExW(win::WidePath(tmp).c_str(), win::WidePath(target).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        e = win::LastErrno();
    if (e != 0) ::DeleteFileW(win::WidePath(tmp).c_str());
    return e;
}

namespace {

// Reads the file when its DACL gives `rights` to nobody but its owner: the check and the read on the
// same open file, as on POSIX.
int ReadCheckedFile(std::string_view path, std::string& out, ACCESS_MASK rights) {
    out.clear();
    win::Handle h(::CreateFileW(win::WidePath(path).c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.Valid()) return win::LastErrno();
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    DWORD r =
        ::GetSecurityInfo(h.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                          &owner, nullptr, &dacl, nullptr, &sd);
    if (r != ERROR_SUCCESS) return win::ErrnoOf(r);
    bool guarded = OnlyOwnerHas(owner, dacl, rights);
    ::LocalFree(sd);
    if (!guarded) return EPERM;
    std::string buf(4096, '\0');
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h.Get(), buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) {
            out.clear();
            return win::LastErrno();
        }
        if (n == 0) break;
        out.append(buf.data(), n);
    }
    return 0;
}

}  // namespace

int ReadPrivateFile(std::string_view path, std::string& out) {
    return ReadCheckedFile(path, out, kAnyAccess);
}

int ReadOwnerWrittenFile(std::string_view path, std::string& out) {
    return ReadCheckedFile(path, out, kChangeAccess);
}

}  // namespace platform
