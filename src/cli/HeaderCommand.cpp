// stationctl header: shows the message header the send pass would put in front of a flat file's lines.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Home.h"
#include "platform/Clock.h"
#include "settings/PortFile.h"
#include "upload/MessageHead.h"

namespace cli {
namespace {

constexpr const char* kDescription =
    "Prints the 402-character message header built for the flat file name NAME, with the current\n"
    "time and the signature field still blank.\n";

constexpr const char* kFooter = "Exit status: 0 printed, 1 no header can be built for NAME, 2 usage error.\n";

struct Options {
    std::string name;
    std::optional<std::string> sendId;
};

int RunHeader(Options o) {  // by value: BuildMessageHead takes the name by reference
    std::string sendId = o.sendId.value_or("");
    if (!o.sendId) settings::ReadPortFile(Home().Root(), sendId);  // no port.ini: a blank sender ID, padded

    std::string head;
    int r = upload::BuildMessageHead(o.name, sendId, platform::DefaultClock(), head);
    if (r != 0) {
        PrintErr("消息头不正确");
        return kExitFaults;
    }
    std::fwrite(head.data(), 1, head.size(), stdout);
    std::fputc('\n', stdout);
    return kExitOk;
}

RunFn Define(CLI::App& app) {
    auto o = std::make_shared<Options>();
    app.description(kDescription);
    app.footer(kFooter);
    app.add_option("NAME", o->name, "the flat file name")->required();
    app.add_option("--sendid", o->sendId,
                   "sender ID (default: config/port.ini of the current directory, when present)")
        ->type_name("ID");
    return [o] { return RunHeader(*o); };
}

const CommandRegistrar kRegistrar("header", "show the message header built for a flat file name", &Define);

}  // namespace
}  // namespace cli
