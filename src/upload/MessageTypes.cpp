/*
 * Joins the shared facts of each message type with the send side's validator and first-record
 * layout, matching the two by key. The joined table is built once, at the first lookup, and every
 * lookup returns a view of it or a pointer into it, so results stay valid and belong to nobody who
 * asks.
 */
#include "upload/MessageTypes.h"

#include <cstdlib>
#include <vector>

#include "upload/DeclarationValidator.h"
#include "upload/EntrustmentValidator.h"
#include "upload/FieldTables.h"
#include "upload/LineItems.h"
#include "upload/ManifestValidator.h"
#include "upload/TransferValidator.h"

namespace upload {
namespace {

// How the lines of each type are read, by the type's key.
struct LineRules {
    std::string_view key;
    LineValidator check;
    std::string_view firstTag;
    FieldTable firstRecord;
};

// Keys must match those of message::MessageTypes() exactly, case included. The order here is free,
// since the joined table follows the message table.
const LineRules kRules[] = {
    {"mft", &mftCheck, kDataHeadTag, mftHeadFields},
    {"ent", &entCheck, kDataHeadTag, entHeadFields},
    {"trn", &trnCheck, kDataHeadTag, trnHeadFields},
    {"cop", &copCheck, kProtocolDataTag, copFields},
};

const std::vector<MessageType>& Types() {
    static const std::vector<MessageType> types = [] {
        std::vector<MessageType> out;
        for (const message::MessageType& t : message::MessageTypes()) {
            const LineRules* rules = nullptr;
            for (const LineRules& r : kRules)
                if (r.key == t.key) rules = &r;
            if (!rules) std::abort();  // a message type nobody can check: a fault of this table
            out.push_back({t, rules->check, rules->firstTag, rules->firstRecord});
        }
        return out;
    }();
    return types;
}

}  // namespace

std::span<const MessageType> MessageTypes() {
    return Types();
}

const MessageType* FindMessageType(std::string_view key) {
    // The case-blind match is left to the message table; its own spelling of the key then finds
    // the joined entry by plain comparison.
    const message::MessageType* facts = message::FindMessageType(key);
    if (!facts) return nullptr;
    for (const MessageType& t : Types())
        if (t.key == facts->key) return &t;
    return nullptr;
}

const MessageType* MessageTypeOfFile(std::string_view path) {
    // The directory goes first, so that a dot in it is not taken for an extension: "/a.ent/list"
    // leaves "list" and gives nullptr, while "/in/A.B.MFT" gives "MFT".
    std::size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return nullptr;
    return FindMessageType(name.substr(dot + 1));
}

}  // namespace upload
