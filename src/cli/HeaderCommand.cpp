// stationctl header: shows the message header the send pass would put in front of a flat file's lines.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Home.h"
#include "platform/Clock.h"
#include "settings/PortFile.h"
#include "upload/MessageHead.h"

namespace cli {
namespace {

constexpr const char* kUsage =
    "usage: stationctl header [--sendid ID] NAME\n"
    "Prints the 402-character message header built for the flat file name NAME, with the current\n"
    "time and the signature field still blank.\n"
    "\n"
    "  --sendid ID   sender ID (default: config/port.ini of the current directory, when present)\n"
    "\n"
    "Exit status: 0 printed, 1 no header can be built for NAME, 2 usage error.\n";

int UsageError(const std::string& text) {
    std::fprintf(stderr, "stationctl header: %s\n(stationctl header --help tells more)\n", text.c_str());
    return kExitUsage;
}

int RunHeader(const std::vector<std::string>& args) {
    if (WantsHelp(args)) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    std::string sendId, name;
    bool haveSendId = false, haveName = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--sendid" || a.rfind("--sendid=", 0) == 0) {
            if (a == "--sendid") {
                if (i + 1 >= args.size()) return UsageError("--sendid needs a value");
                sendId = args[++i];
            } else {
                sendId = a.substr(9);
            }
            haveSendId = true;
        } else if (!a.empty() && a[0] == '-') {
            return UsageError("unknown option '" + a + "'");
        } else if (haveName) {
            return UsageError("one file name only");
        } else {
            name = a;
            haveName = true;
        }
    }
    if (!haveName) return UsageError("no file name given");
    if (!haveSendId) settings::ReadPortFile(Home().Root(), sendId);  // no port.ini: a blank sender ID, padded

    std::string head;
    int r = upload::BuildMessageHead(name, sendId, platform::DefaultClock(), head);
    if (r != 0) {
        PrintErr("消息头不正确");
        return kExitFaults;
    }
    std::fwrite(head.data(), 1, head.size(), stdout);
    std::fputc('\n', stdout);
    return kExitOk;
}

const CommandRegistrar kRegistrar("header", "show the message header built for a flat file name", &RunHeader);

}  // namespace
}  // namespace cli
