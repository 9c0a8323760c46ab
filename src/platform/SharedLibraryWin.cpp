/*
 * Wraps LoadLibraryExW, GetProcAddress and FreeLibrary behind the same opaque handle as on POSIX,
 * turning a failed load's error code into readable text.
 */
#include "platform/SharedLibrary.h"
#include "platform/WinApi.h"

namespace platform {

std::string SharedLibraryFileName(std::string_view name) {
    return std::string(name) + ".dll";
}

void* LoadSharedLibrary(std::string_view path, std::string& error) {
    std::wstring w = win::Wide(path);
    for (auto& c : w)
        if (c == L'/') c = L'\\';
    // with a path, the library's own directory is searched for the DLLs it needs, as MQ's installation
    // directory holds them
    DWORD flags = w.find(L'\\') == std::wstring::npos ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH;
    // A bare file name contains no backslash, so it is loaded with flags 0 and found by the
    // standard search.
    HMODULE h = ::LoadLibraryExW(w.c_str(), nullptr, flags);
    if (!h) {
        // Read at once, because later API calls may overwrite the thread's last error.
        DWORD code = ::GetLastError();
        wchar_t* text = nullptr;
        ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::string why = text ? win::Narrow(text) : std::string();
        // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, which the caller must
        // release with LocalFree.
        if (text) ::LocalFree(text);
        // System messages end with a line break.
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' '))
            why.pop_back();
        error = std::string(path) + ": " + (why.empty() ? "error " + std::to_string(code) : why);
    }
    return reinterpret_cast<void*>(h);
}

void* SharedLibrarySymbol(void* handle, const char* name) {
    // GetModuleHandleW(nullptr) gives the program's own module.
    HMODULE module = handle ? static_cast<HMODULE>(handle) : ::GetModuleHandleW(nullptr);
    return reinterpret_cast<void*>(::GetProcAddress(module, name));
}

void UnloadSharedLibrary(void* handle) {
    ::FreeLibrary(static_cast<HMODULE>(handle));
}

}  // namespace platform
