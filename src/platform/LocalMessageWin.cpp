// Local messages on Windows travel through a mailslot, Windows' datagram channel between programs of
// one machine. Its name is made from the receiver's path (the same path the POSIX side binds its
// socket file to), and the mailslot is created with a security descriptor that lets only its owner
// and SYSTEM write to it, so other users' programs cannot post.

#include <cerrno>
#include <cwctype>
#include <functional>

#include "platform/LocalMessage.h"
#include "platform/WinApi.h"
// after <windows.h>, which they need
#include <sddl.h>

namespace platform {
namespace {

std::wstring MailslotName(std::string_view path) {
    // paths compare without case on Windows and take either separator: one name for each file
    std::wstring w = win::Wide(path);
    for (auto& c : w) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
    return L"\\\\.\\mailslot\\station\\" + std::to_wstring(std::hash<std::wstring>{}(w));
}

}  // namespace

int PostLocalMessage(std::string_view path, const LocalMessage& m) {
    if (path.empty()) return ENOENT;
    HANDLE h = ::CreateFileW(MailslotName(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = ::GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? ECONNREFUSED : win::ErrnoOf(err);
    }
    std::string text = EncodeLocalMessage(m);
    DWORD written = 0;
    int e = ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)
                ? 0
                : win::LastErrno();
    ::CloseHandle(h);
    return e;
}

LocalMessageReceiver::~LocalMessageReceiver() {
    Close();
}

int LocalMessageReceiver::Open(std::string_view path) {
    Close();
    PSECURITY_DESCRIPTOR sd = nullptr;
    // protected DACL: full access for the owner and SYSTEM only
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;OW)(A;;GA;;;SY)",
                                                                SDDL_REVISION_1, &sd, nullptr))
        return win::LastErrno();
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    HANDLE h = ::CreateMailslotW(MailslotName(path).c_str(), 0, 0, &sa);
    ::LocalFree(sd);
    if (h == INVALID_HANDLE_VALUE) return win::LastErrno();
    // the handle is kept in the descriptor's place; on Windows there is no descriptor to poll, and
    // Take() never blocks
    fd_ = static_cast<int>(reinterpret_cast<std::intptr_t>(h));
    path_ = std::string(path);
    return 0;
}

void LocalMessageReceiver::Close() {
    if (fd_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd_)));
    fd_ = -1;
    path_.clear();
}

std::optional<LocalMessage> LocalMessageReceiver::Take(bool* dropped) {
    if (dropped) *dropped = false;
    if (fd_ == -1) return std::nullopt;
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd_));
    DWORD next = 0, count = 0;
    if (!::GetMailslotInfo(h, nullptr, &next, &count, nullptr) || next == MAILSLOT_NO_MESSAGE)
        return std::nullopt;
    std::string text(next, '\0');
    DWORD got = 0;
    if (!::ReadFile(h, text.data(), next, &got, nullptr)) return std::nullopt;
    text.resize(got);
    auto m = DecodeLocalMessage(text);
    if (!m && dropped) *dropped = true;
    return m;
}

}  // namespace platform
