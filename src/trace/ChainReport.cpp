/*
 * Turns the chains and unanswered lines of the trace index into text for an operator and JSON for
 * a program. Both forms take a line's state from LineState, so they agree for the same cutoff. The
 * text keeps the strings' GBK bytes, while the JSON passes each string through Json. Nothing is
 * kept between calls.
 */
#include "trace/ChainReport.h"

#include <algorithm>
#include <cstdio>

#include "platform/Gbk.h"
#include "platform/JsonText.h"

namespace trace {
namespace {

// Converts before quoting: the second byte of a GBK character can be 0x5C, the backslash, which
// escaping byte by byte would damage.
std::string Json(std::string_view gbk) {
    return platform::JsonString(platform::GbkToUtf8(gbk));
}

std::string KeysText(const Keys& k) {
    return k.second.empty() ? k.first : k.first + " / " + k.second;
}

std::string SentText(const SentLine& s) {
    return s.file + " 第" + std::to_string(s.line) + "行 " + s.code + " [" + KeysText(s.keys) + "] 发送于" +
           s.putTime + (s.msgId.empty() ? std::string() : " MsgId " + s.msgId);
}

std::string ReceiptText(const Receipt& r) {
    return r.family + r.kind + " " + r.time + " " + r.file + " 第" + std::to_string(r.line) + "行" +
           (r.deliveredAs.empty() ? std::string("（尚未交付）") : " 交付为" + r.deliveredAs);
}

// Leaves the object open, without its last brace: ChainJson goes on with the state and receipts,
// MissingJson closes it at once.
std::string SentJson(const SentLine& s) {
    return "{\"file\":" + Json(s.file) + ",\"line\":" + std::to_string(s.line) + ",\"type\":" + Json(s.code) +
           ",\"keys\":[" + Json(s.keys.first) + "," + Json(s.keys.second) + "],\"msgid\":" + Json(s.msgId) +
           ",\"put\":" + Json(s.putTime);
}

std::string ReceiptJson(const Receipt& r) {
    return "{\"type\":" + Json(r.family + r.kind) + ",\"kind\":" + Json(r.kind) + ",\"keys\":[" +
           Json(r.keys.first) + "," + Json(r.keys.second) + "],\"time\":" + Json(r.time) +
           ",\"file\":" + Json(r.file) + ",\"line\":" + std::to_string(r.line) +
           ",\"delivered\":" + Json(r.deliveredAs) + "}";
}

bool Has(const LineChain& l, std::string_view kind) {
    return std::any_of(l.receipts.begin(), l.receipts.end(),
                       [&](const Receipt& r) { return r.kind == kind; });
}

}  // namespace

// The order of the tests decides: a line with 201, 301 and 901 receipts is "refused", whichever
// came last. A receipt of any other kind counts as "received".
std::string LineState(const LineChain& line, std::string_view missingBefore) {
    if (Has(line, "901")) return "refused";
    if (Has(line, "301")) return "audited";
    if (!line.receipts.empty()) return "received";
    // Comparing as text follows time because the fields are zero-padded and run from year to
    // second: "2026/01/09-23:59:59" sorts before "2026/01/10-00:00:00". A put time equal to the
    // cutoff is still "waiting".
    return line.sent.putTime < missingBefore ? "missing" : "waiting";
}

std::vector<std::string> ChainText(const Chain& chain, std::string_view missingBefore) {
    static constexpr std::pair<const char*, const char*> kStateText[] = {{"refused", "退单"},
                                                                         {"audited", "审核通过"},
                                                                         {"received", "已接收，待审核"},
                                                                         {"missing", "超时未收到回执"},
                                                                         {"waiting", "等待回执"}};
    std::vector<std::string> out;
    for (const LineChain& l : chain.lines) {
        std::string state = LineState(l, missingBefore);
        // A state without an entry in the table is shown by its own name. The pointer reads from
        // `state`, which must therefore outlive it.
        const char* shown = state.c_str();
        for (const auto& [name, text] : kStateText)
            if (state == name) shown = text;
        out.push_back(SentText(l.sent) + " —— " + shown);
        for (const Receipt& r : l.receipts) out.push_back("    回执 " + ReceiptText(r));
    }
    for (const Receipt& r : chain.unmatched) out.push_back("无对应发送记录的回执 " + ReceiptText(r));
    return out;
}

std::string ChainJson(std::string_view query, const Chain& chain, std::string_view missingBefore) {
    std::string out = "{\"query\":" + Json(query) + ",\"lines\":[";
    for (std::size_t i = 0; i < chain.lines.size(); ++i) {
        const LineChain& l = chain.lines[i];
        out += (i ? "," : "") + SentJson(l.sent) + ",\"state\":" + Json(LineState(l, missingBefore)) +
               ",\"receipts\":[";
        for (std::size_t j = 0; j < l.receipts.size(); ++j)
            out += (j ? "," : "") + ReceiptJson(l.receipts[j]);
        out += "]}";
    }
    out += "],\"unmatched\":[";
    for (std::size_t i = 0; i < chain.unmatched.size(); ++i)
        out += (i ? "," : "") + ReceiptJson(chain.unmatched[i]);
    return out + "]}";
}

std::string MissingText(const SentLine& line) {
    return SentText(line);
}

// Adds no comma, so the caller writes one between two objects of the list.
std::string MissingJson(const SentLine& line) {
    return SentJson(line) + "}";
}

std::string MissingJsonOpen(int olderThanHours) {
    return "{\"older_than_hours\":" + std::to_string(olderThanHours) + ",\"missing\":[";
}

}  // namespace trace
