// GBK is code page 936 on Windows; UTF-8 is CP_UTF8. Both go through UTF-16.
#include "platform/Gbk.h"
#include "platform/WinApi.h"

namespace platform {
namespace {

std::wstring ToWide(std::string_view in, UINT codePage) {
    if (in.empty()) return {};
    int n = ::MultiByteToWideChar(codePage, 0, in.data(), static_cast<int>(in.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, 0, in.data(), static_cast<int>(in.size()), out.data(), n);
    return out;
}

std::string FromWide(std::wstring_view in, UINT codePage) {
    if (in.empty()) return {};
    int n = ::WideCharToMultiByte(codePage, 0, in.data(), static_cast<int>(in.size()), nullptr, 0, nullptr,
                                  nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(codePage, 0, in.data(), static_cast<int>(in.size()), out.data(), n, nullptr,
                          nullptr);
    return out;
}

}  // namespace

// Code page 936 has private-use places for 0x80 and 0xFF and gives '?' for a cut-off double byte; GBK
// has neither byte and the station marks every byte that is not GBK with U+FFFD, as on POSIX. So
// each double byte is converted on its own with MB_ERR_INVALID_CHARS, runs of ASCII in one call.
std::wstring GbkToWide(std::string_view gbk) {
    std::wstring out;
    out.reserve(gbk.size());
    std::size_t i = 0;
    while (i < gbk.size()) {
        std::size_t run = i;
        while (run < gbk.size() && static_cast<unsigned char>(gbk[run]) < 0x80) ++run;
        if (run > i) {
            out += ToWide(gbk.substr(i, run - i), win::kGbkCodePage);
            i = run;
            continue;
        }
        auto lead = static_cast<unsigned char>(gbk[i]);
        wchar_t c[2];
        int n = 0;
        if (lead >= 0x81 && lead <= 0xFE && i + 1 < gbk.size())
            n = ::MultiByteToWideChar(win::kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data() + i, 2, c, 2);
        if (n == 1) {
            out += c[0];
            i += 2;
        } else {
            out += L'\xFFFD';
            ++i;
        }
    }
    return out;
}

std::string GbkToUtf8(std::string_view gbk) {
    return FromWide(GbkToWide(gbk), CP_UTF8);
}

// WideCharToMultiByte puts '?' for a character code page 936 cannot hold.

std::string Utf8ToGbk(std::string_view utf8) {
    return FromWide(ToWide(utf8, CP_UTF8), win::kGbkCodePage);
}

}  // namespace platform
