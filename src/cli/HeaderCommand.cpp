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
#include "upload/FlatFileName.h"
#include "upload/MessageHead.h"

namespace cli {
namespace {

constexpr const char* kDescription =
    "Prints the 402-character message header built for the flat file name NAME, with the current\n"
    "time and the signature field still blank.\n";

constexpr const char* kFooter =
    "Exit status: 0 printed, 1 no header can be built for NAME (also a name the send pass refuses: a\n"
    "control character, a character GBK cannot hold), 2 usage error.\n";

struct Options {
    std::string name;
    std::optional<std::string> sendId;
};

int RunHeader(const Options& o) {
    std::string sendId = o.sendId.value_or("");
    if (!o.sendId) settings::ReadPortFile(Home().Root(), sendId);  // no port.ini: a blank sender ID, padded

    // the name as the send pass takes it off the disk: GBK, or refused as the pass refuses it
    std::string name;
    switch (upload::GbkNameOf(o.name, name)) {
        case upload::NameVerdict::Taken:
            break;
        case upload::NameVerdict::ControlCharacter:
            PrintErr("stationctl header: " + name + ": 文件名含控制字符");
            return kExitFaults;
        case upload::NameVerdict::NotGbk:
            PrintErr("stationctl header: " + name + ": 文件名含GBK不能表示的字符");
            return kExitFaults;
    }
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
