// Exact conversions on Windows: MultiByteToWideChar refusing invalid sequences, and
// WideCharToMultiByte for code page 936 without best-fit characters, telling when it had to put in
// its default character.
#include "platform/GbkExact.h"
#include "platform/WinApi.h"

namespace platform {
namespace {

constexpr UINT kUtf8 = CP_UTF8;

// The UTF-16 of `text` in `codePage`, false when a sequence is not valid there.
bool ToWide(std::string_view text, UINT codePage, std::wstring& out) {
    out.clear();
    if (text.empty()) return true;
    int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                  nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    return ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                 out.data(), n) == n;
}

}  // namespace

bool IsUtf8(std::string_view text) {
    std::wstring ignored;
    return ToWide(text, kUtf8, ignored);
}

bool IsGbk(std::string_view text) {
    std::wstring ignored;
    return ToWide(text, win::kGbkCodePage, ignored);
}

bool Utf8ToGbkExact(std::string_view utf8, std::string& gbk) {
    gbk.clear();
    std::wstring wide;
    if (!ToWide(utf8, kUtf8, wide)) return false;
    if (wide.empty()) return true;
    BOOL defaulted = FALSE;
    int n = ::WideCharToMultiByte(win::kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                                  static_cast<int>(wide.size()), nullptr, 0, nullptr, &defaulted);
    if (n <= 0 || defaulted) return false;
    std::string out(static_cast<std::size_t>(n), '\0');
    if (::WideCharToMultiByte(win::kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                              static_cast<int>(wide.size()), out.data(), n, nullptr, &defaulted) != n ||
        defaulted)
        return false;
    gbk = std::move(out);
    return true;
}

}  // namespace platform
