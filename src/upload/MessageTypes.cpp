#include "upload/MessageTypes.h"

#include "upload/DeclarationValidator.h"
#include "upload/EntrustmentValidator.h"
#include "upload/ManifestValidator.h"
#include "upload/TransferValidator.h"

namespace upload {
namespace {

const MessageType kTypes[] = {
    {"mft", "*.mft", ".MFT", "MFT101", "舱单", &mftCheck},
    {"ent", "*.ent", ".ENT", "ENT101", "报关单", &entCheck},
    {"trn", "*.trn", ".TRN", "TRN101", "转关单", &trnCheck},
    {"cop", "*.cop", ".COP", "COP101", "委托备案", &copCheck},
};

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::span<const MessageType> MessageTypes() {
    return kTypes;
}

const MessageType* FindMessageType(std::string_view key) {
    for (const MessageType& t : kTypes)
        if (EqualNoCase(t.key, key)) return &t;
    return nullptr;
}

const MessageType* MessageTypeOfFile(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return nullptr;
    return FindMessageType(name.substr(dot + 1));
}

}  // namespace upload
