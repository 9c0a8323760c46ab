// The configuration tool's model and writers. The input's first line is "HOST RUNTYPE NETTYPE IPTYPE"
// (the host number as typed, the run type's index, 1 for the private network, 1 for a fixed IP),
// the rest is exp_config.ini. The model is loaded and its channels built as the dialog does, then
// every file is generated from the demo templates and the transport keys are written to the registry
// stand-in. No script is run.
#include <charconv>
#include <cstdlib>
#include <string>

#include "FuzzHome.h"
#include "log/AuxLog.h"
#include "platform/FileSystem.h"
#include "platform/OperatorPrompt.h"
#include "platform/Registry.h"
#include "zezodeve/MqSetup.h"

namespace {

struct Tool {
    fuzz::FuzzHome home;
    platform::SilentPrompt prompt;
    logs::AuxLog log{home.Dir(), home.Clock()};
    platform::Registry registry{home.File("config/registry.ini")};
    zezodeve::SetupContext context{prompt, log, home.Clock(), registry, ""};
    zezodeve::SetupDirs dirs{home.Dir(), home.File("mq/"), home.File("hvt/config/")};
};

Tool& TheTool() {
    static Tool tool;
    return tool;
}

// The next blank-separated word of `line` as a number (0 when it is none), clamped to [lo, hi].
int NextNumber(std::string_view& line, int lo, int hi) {
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return 0;
    line.remove_prefix(start);
    std::size_t end = line.find(' ');
    std::string_view word = line.substr(0, end);
    line.remove_prefix(word.size());
    int n = 0;
    std::from_chars(word.data(), word.data() + word.size(), n);
    return n < lo ? lo : (n > hi ? hi : n);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Tool& t = TheTool();
    for (const char* name :
         {"create.cfg.tpl", "setenv.bat.tpl", "setenv.sh.tpl", "zez2a.ini.tpl", "HarvoSetEnv.exe"}) {
        std::string text;
        if (platform::ReadWholeFile(std::string(STATION_SOURCE_DIR "/demo/config/") + name, text) != 0)
            std::abort();
        t.home.Write(std::string("config/") + name, text);
    }
    t.home.Silence(t.log.PathFor("cfg"));
    platform::CreateDirectories(t.home.File("mq"));
    platform::CreateDirectories(t.home.File("hvt/config"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Tool& t = TheTool();
    std::string_view input = fuzz::AsText(data, size);
    std::size_t eol = input.find('\n');
    std::string_view first = input.substr(0, eol);
    std::string_view description = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);

    std::size_t hostEnd = first.find(' ');
    std::string_view host = first.substr(0, hostEnd);
    first.remove_prefix(host.size());
    int runType = NextNumber(first, -1, 64);
    int netType = NextNumber(first, 0, 1);
    int ipType = NextNumber(first, 0, 1);

    t.home.Write("config/exp_config.ini", description);
    t.home.Empty("mq");
    t.home.Empty("hvt/config");

    zezodeve::MqSetup setup(t.context);
    setup.ResetModel();
    setup.SetDirectories(t.dirs);
    setup.SetHostNumber(host);
    setup.SetChoices(runType, netType, ipType);
    if (setup.LoadDescription(t.home.File("config/exp_config.ini")) != 0) std::abort();
    setup.BuildChannels();
    for (std::size_t i = 0; i < setup.RemoteQmgrs().size(); ++i) setup.AddressOf(i);

    int r = setup.GenerateAll();
    // a model holding refused texts writes nothing at all
    if (!setup.RefusedTexts().empty() &&
        (r != zezodeve::kUnsafeModel || platform::FileExists(t.home.File("mq/create.cfg"))))
        std::abort();
    if (r == 0) setup.WriteTransportRegistry();
    return 0;
}
