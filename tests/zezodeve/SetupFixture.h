#pragma once
// A temporary station home for the configuration tool: program directory with config/ (templates,
// exp_config.ini), the MQ host directory, the deployment directory, a registry file, a recording
// prompt and a fixed clock.
#include <initializer_list>
#include <string>
#include <string_view>

#include "log/AuxLog.h"
#include "platform/FileSystem.h"
#include "platform/FixedClock.h"
#include "platform/Registry.h"
#include "support/RecordingPrompt.h"
#include "support/TempHome.h"
#include "zezodeve/MqSetup.h"

namespace zezodeve_test {

// The host description of the worked example: one run type, two local queues, one peer.
inline constexpr std::string_view kExampleConfig =
    "[RUN_TYPE]\r\ncount=1\r\nname1=PROD\r\ncname1=Production\r\n\r\n"
    "[QL]\r\ncount=2\r\nname1=IN\r\nname2=OUT\r\n\r\n"
    "[rqmgr]\r\ncount=1\r\nname1=Peer01\r\n\r\n"
    "[Peer01_QR]\r\ncount=1\r\nname1=IN\r\nHARVO_PROD=192.0.2.10(1414)\r\n";

// Joins lines, each ended by CR LF, as a text-mode file holds them.
inline std::string CrLf(std::initializer_list<std::string_view> lines) {
    std::string s;
    for (auto l : lines) s.append(l).append("\r\n");
    return s;
}

// Joins lines as an MQSC file (.cfg) holds them: LF, as runmqsc reads them on Linux; CR LF on Windows.
inline std::string MqscLines(std::initializer_list<std::string_view> lines) {
#ifdef _WIN32
    return CrLf(lines);
#else
    std::string s;
    for (auto l : lines) s.append(l).append("\n");
    return s;
#endif
}

struct SetupFixture {
    testing_support::TempHome home;
    testing_support::RecordingPrompt prompt;
    platform::FixedClock clock;
    logs::AuxLog log;
    platform::Registry registry;
    zezodeve::SetupContext context;
    zezodeve::SetupDirs dirs;

    SetupFixture()
        : log(home.Dir(), clock),
          registry(home.File("config/registry.ini")),
          context{prompt, log, clock, registry, ""},
          dirs{home.Dir(), home.File("mq/"), home.File("hvt/config/")} {
        clock.SetLocal(2024, 1, 31, 9, 30, 5);
        home.Write("log/.keep", "");
        platform::CreateDirectories(home.File("mq"));
        Template("create.cfg.tpl", "* queue manager QM<%QMGR>\r\n");
    }

    // A file of the program's config directory (templates and exp_config.ini).
    void Template(std::string_view name, std::string_view text) const {
        home.Write("config/" + std::string(name), text);
    }
    std::string DescriptionPath() const { return home.File("config/exp_config.ini"); }
    std::string Out(std::string_view name) const { return home.Read("mq/" + std::string(name)); }

    // A model loaded from `config` for host `host` with the given choices, as the dialog builds it.
    void Load(zezodeve::MqSetup& setup, std::string_view config, std::string_view host, int runType,
              int netType, int ipType) const {
        Template("exp_config.ini", config);
        setup.ResetModel();
        setup.SetDirectories(dirs);
        setup.SetHostNumber(host);
        setup.SetChoices(runType, netType, ipType);
        setup.LoadDescription(DescriptionPath());
        setup.BuildChannels();
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& s : prompt.shown) texts.push_back(s.text);
        return texts;
    }
};

}  // namespace zezodeve_test
