/*
 * Turns MQSC input into words in two stages. Next gathers one command from its physical lines, or
 * returns a comment line with its trailing blanks removed. SplitMqsc takes the text of a single
 * command and cuts it into upper-cased keywords, each with an optional value in parentheses.
 * Neither stage checks whether a keyword exists; they deal only with layout, quoting and brackets.
 */
#include <cctype>
#include <istream>

#include "mqstandin/Mqsc.h"

namespace mqstandin {

namespace {

// Only blanks and tabs separate words. A carriage return is a character like any other, as Linux
// runmqsc reads it: a file with CR LF line ends carries one at the end of every command.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// MQSC separates the words of a command by blanks or commas.
bool IsSeparator(char c) {
    return IsBlank(c) || c == ',';
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Returns false only when the input ends before another command or comment is found; blank lines
// are skipped. The '*' test looks at the untrimmed line, so a comment must have its star in the
// first column.
bool MqscReader::Next(MqscLine& out) {
    std::string raw;
    while (std::getline(in_, raw)) {
        std::string_view line = TrimRight(raw);
        if (line.empty()) continue;
        if (raw.front() == '*') {
            out = {true, std::string(line)};
            return true;
        }
        std::string command;
        for (;;) {
            char last = line.back();
            if (last != '-' && last != '+') {
                command += line;
                break;
            }
            // The continuation character is dropped, but blanks before it stay. The text has to be
            // copied into command here, because line is a view into raw and the next getline
            // overwrites that.
            command += line.substr(0, line.size() - 1);
            // comment lines may stand between the lines of a continued command
            bool more;
            do {
                more = static_cast<bool>(std::getline(in_, raw));
            } while (more && !raw.empty() && raw.front() == '*');
            // Input that ends after a continuation character still yields the command gathered so
            // far.
            if (!more) break;
            line = TrimRight(raw);
            // '+' joins at the next line's first nonblank, '-' at its first column: "QL+" followed
            // by "  OCAL(A)" gives "QLOCAL(A)", while "QL-" gives "QL  OCAL(A)".
            if (last == '+') line = TrimLeft(line);
            if (line.empty()) break;
        }
        out = {false, command};
        return true;
    }
    return false;
}

// On failure error holds the text up to and including the character that did not fit, and out
// keeps the words completed before it. Text of separators alone succeeds with no words.
bool SplitMqsc(std::string_view text, std::vector<MqscWord>& out, std::string& error) {
    out.clear();
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && IsBlank(text[i])) ++i;
    };
    auto skipSeparators = [&] {
        while (i < text.size() && IsSeparator(text[i])) ++i;
    };
    for (;;) {
        skipSeparators();
        if (i >= text.size()) return true;
        std::size_t start = i;
        while (i < text.size() && !IsSeparator(text[i]) && text[i] != '(' && text[i] != ')' &&
               text[i] != '\'')
            ++i;
        // Nothing was consumed, so a bracket or quote stands where a keyword must begin.
        if (i == start) {
            error = std::string(text.substr(0, i + 1));
            return false;
        }
        MqscWord word;
        word.keyword = Upper(text.substr(start, i - start));
        std::size_t afterKeyword = i;
        // Blanks may stand between a keyword and its bracket, so "QLOCAL (A)" is one word with a
        // value. A comma there ends the word instead.
        skipBlanks();
        if (i < text.size() && text[i] == '(') {
            ++i;
            word.hasValue = true;
            skipBlanks();
            if (i < text.size() && text[i] == '\'') {
                ++i;
                bool closed = false;
                while (i < text.size()) {
                    if (text[i] == '\'') {
                        // A doubled quote stands for one quote inside the value: 'it''s' becomes
                        // it's. Quoted text keeps its case and its blanks.
                        if (i + 1 < text.size() && text[i + 1] == '\'') {
                            word.value += '\'';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    word.value += text[i++];
                }
                skipBlanks();
                if (!closed || i >= text.size() || text[i] != ')') {
                    error = std::string(text.substr(0, std::min(i + 1, text.size())));
                    return false;
                }
            } else {
                std::size_t valueStart = i;
                while (i < text.size() && text[i] != ')' && text[i] != '(' && text[i] != '\'') ++i;
                if (i >= text.size() || text[i] != ')') {
                    error = std::string(text.substr(0, std::min(i + 1, text.size())));
                    return false;
                }
                // Unquoted values are folded to upper case and lose outer blanks, but inner blanks
                // and commas stay: "( a, b )" gives "A, B". Empty brackets give an empty value
                // with hasValue set.
                word.value = Upper(TrimRight(text.substr(valueStart, i - valueStart)));
            }
            ++i;  // the ')'
        } else {
            i = afterKeyword;
        }
        out.push_back(std::move(word));
    }
}

}  // namespace mqstandin
