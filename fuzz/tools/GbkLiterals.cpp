// gbk-literals IN OUT: copies a UTF-8 C++ source with every narrow string and character literal's
// non-ASCII text replaced by octal escapes of its GBK bytes. The station's texts are GBK and GCC
// compiles them so with -fexec-charset; clang knows no other execution charset than UTF-8, so the
// fuzz build compiles these copies instead and its programs hold the very bytes the station writes.
// Comments, wide and UTF-8 literals stay as they are. Exits 1 on a text GBK cannot hold, a narrow raw
// literal with non-ASCII text, or a literal left open.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

struct Source {
    std::string path;
    std::string text;
    std::size_t pos = 0;
    int line = 1;
};

[[noreturn]] void Fail(const Source& src, const std::string& why) {
    std::cerr << src.path << ":" << src.line << ": " << why << "\n";
    std::exit(1);
}

bool IsIdent(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The identifier that ends right before `pos` (a literal's encoding prefix, or whatever precedes it).
std::string IdentBefore(const std::string& text, std::size_t pos) {
    std::size_t start = pos;
    while (start > 0 && IsIdent(text[start - 1])) --start;
    return text.substr(start, pos - start);
}

std::string ToGbk(const Source& src, const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) Fail(src, "iconv has no GBK");
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || inLeft != 0) Fail(src, "text not in GBK: " + utf8);
    out.resize(out.size() - outLeft);
    return out;
}

std::string Octal(const std::string& bytes) {
    std::string out;
    char buf[8];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "\\%03o", b);
        out += buf;
    }
    return out;
}

// Copies a literal's body up to and including the closing `quote`, escaping non-ASCII runs.
void CopyNarrowLiteral(Source& src, char quote, std::string& out) {
    std::string& t = src.text;
    while (src.pos < t.size()) {
        char c = t[src.pos];
        if (c == '\n') Fail(src, "literal left open");
        if (c == '\\' && src.pos + 1 < t.size()) {
            if (static_cast<unsigned char>(t[src.pos + 1]) >= 0x80) Fail(src, "escape before non-ASCII text");
            if (t[src.pos + 1] == '\n') ++src.line;
            out.append(t, src.pos, 2);
            src.pos += 2;
            continue;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            std::size_t end = src.pos;
            while (end < t.size() && static_cast<unsigned char>(t[end]) >= 0x80) ++end;
            out += Octal(ToGbk(src, t.substr(src.pos, end - src.pos)));
            src.pos = end;
            continue;
        }
        out += c;
        ++src.pos;
        if (c == quote) return;
    }
    Fail(src, "literal left open at the end of the file");
}

// Copies a literal untouched (wide, UTF-8 or UTF-16/32 literals keep their text).
void CopyVerbatimLiteral(Source& src, char quote, std::string& out) {
    std::string& t = src.text;
    while (src.pos < t.size()) {
        char c = t[src.pos];
        if (c == '\n') Fail(src, "literal left open");
        if (c == '\\' && src.pos + 1 < t.size()) {
            out.append(t, src.pos, 2);
            src.pos += 2;
            continue;
        }
        out += c;
        ++src.pos;
        if (c == quote) return;
    }
    Fail(src, "literal left open at the end of the file");
}

// R"delim( ... )delim": its text cannot hold escapes, so a narrow one must stay ASCII.
void CopyRawLiteral(Source& src, bool narrow, std::string& out) {
    std::string& t = src.text;
    std::size_t open = t.find('(', src.pos);
    if (open == std::string::npos) Fail(src, "raw literal without its delimiter");
    std::string close = ")" + t.substr(src.pos, open - src.pos) + "\"";
    std::size_t end = t.find(close, open);
    if (end == std::string::npos) Fail(src, "raw literal left open");
    end += close.size();
    for (std::size_t i = src.pos; i < end; ++i) {
        if (narrow && static_cast<unsigned char>(t[i]) >= 0x80)
            Fail(src, "non-ASCII text in a narrow raw literal");
        if (t[i] == '\n') ++src.line;
    }
    out.append(t, src.pos, end - src.pos);
    src.pos = end;
}

std::string Convert(Source& src) {
    std::string& t = src.text;
    std::string out;
    out.reserve(t.size() + t.size() / 8);
    while (src.pos < t.size()) {
        char c = t[src.pos];
        if (c == '\n') ++src.line;
        if (c == '/' && src.pos + 1 < t.size() && t[src.pos + 1] == '/') {
            // a line comment, continued by a backslash at its end
            std::size_t end = src.pos;
            while (end < t.size() && !(t[end] == '\n' && t[end - 1] != '\\')) {
                if (t[end] == '\n') ++src.line;
                ++end;
            }
            out.append(t, src.pos, end - src.pos);
            src.pos = end;
            continue;
        }
        if (c == '/' && src.pos + 1 < t.size() && t[src.pos + 1] == '*') {
            std::size_t end = t.find("*/", src.pos + 2);
            end = end == std::string::npos ? t.size() : end + 2;
            for (std::size_t i = src.pos; i < end; ++i)
                if (t[i] == '\n') ++src.line;
            out.append(t, src.pos, end - src.pos);
            src.pos = end;
            continue;
        }
        if (c == '"' || c == '\'') {
            std::string prefix = IdentBefore(t, src.pos);
            bool raw = c == '"' && !prefix.empty() && prefix.back() == 'R';
            std::string enc = raw ? prefix.substr(0, prefix.size() - 1) : prefix;
            bool encoded = enc == "u8" || enc == "u" || enc == "U" || enc == "L";
            if (c == '\'' && !prefix.empty() && !encoded) {
                // a digit separator (1'000) or a quote after a name: part of the token, not a literal
                out += c;
                ++src.pos;
                continue;
            }
            out += c;
            ++src.pos;
            if (raw && (enc.empty() || encoded))
                CopyRawLiteral(src, enc.empty(), out);
            else if (encoded)
                CopyVerbatimLiteral(src, c, out);
            else
                CopyNarrowLiteral(src, c, out);
            continue;
        }
        out += c;
        ++src.pos;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: gbk-literals IN OUT\n";
        return 2;
    }
    Source src;
    src.path = argv[1];
    std::ifstream in(src.path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << src.path << "\n";
        return 1;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    src.text = buf.str();
    // diagnostics, debug information and sanitizer reports name the real source
    std::string out = "#line 1 \"" + src.path + "\"\n" + Convert(src);
    std::ofstream o(std::string(argv[2]) + ".tmp", std::ios::binary);
    o << out;
    o.close();
    if (!o || std::rename((std::string(argv[2]) + ".tmp").c_str(), argv[2]) != 0) {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
