#pragma once
// The validator programs: the input is a flat file, split into lines as the send pass splits it, and
// every line goes through the validator of the program's type with its log lines written.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzHome.h"
#include "log/HVLog.h"
#include "upload/CheckContext.h"
#include "upload/FlatLines.h"
#include "upload/MessageTypes.h"

namespace fuzz {

inline int RunValidator(std::string_view key, const std::uint8_t* data, std::size_t size) {
    static FuzzHome home;
    static const upload::MessageType* type = [](std::string_view k) {
        logs::HVLogConfigure(home.Dir(), home.Clock());
        home.SilenceDayLog("FUZ");
        home.SilenceDayLog(upload::kTransportLogModule);
        return upload::FindMessageType(k);
    }(key);
    if (!type) std::abort();
    upload::CheckContext ctx{"FUZ", true};
    upload::FlatLines lines(AsText(data, size));
    std::string_view line;
    while (lines.Next(line)) {
        // the reason is left only on a fault, and then it is there
        const std::string untouched = "\x01";
        std::string err = untouched;
        int r = type->check(ctx, line, err);
        bool known = r == 0 || r == -1 || r == -2;
        if (!known || (r == 0) != (err == untouched) || err.empty()) {
            std::fprintf(stderr, "%.*s check of line %d: result %d, reason '%s'\n",
                         static_cast<int>(key.size()), key.data(), lines.LineNumber(), r, err.c_str());
            std::abort();
        }
    }
    return 0;
}

}  // namespace fuzz
