#include "platform/GbkExact.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

// Converts the whole of `in`; false on any sequence that is not valid or cannot be converted.
bool Exact(std::string_view in, const char* to, const char* from, std::string& out) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[1024];
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
        // glibc counts characters it could only approximate; an exact conversion has none
        if (r != static_cast<size_t>(-1) && r > 0) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok) out.clear();
    return ok;
}

}  // namespace

bool IsUtf8(std::string_view text) {
    std::string ignored;
    return Exact(text, "UTF-32LE", "UTF-8", ignored);
}

bool IsGbk(std::string_view text) {
    std::string ignored;
    return Exact(text, "UTF-32LE", "GBK", ignored);
}

bool Utf8ToGbkExact(std::string_view utf8, std::string& gbk) {
    return Exact(utf8, "GBK", "UTF-8", gbk);
}

}  // namespace platform
