// The order in which a configuration is generated, and running the new scripts.
#include <string>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "zezodeve/MqSetup.h"

namespace zezodeve {

int MqSetup::GenerateAll() {
    if (!refused_.empty()) {
        ctx_.log.WriteAuxLog("cfg", "配置中有不合法的名称，没有生成任何文件");
        return kUnsafeModel;
    }
    if (!platform::IsDirectory(outputDir_)) CreateDirectoryPath(outputDir_);
    int failed = 0;
    auto step = [&failed](int r) { failed += r != 0; };
    step(CopyEnvHelper());
    step(WriteMqscFile());
    step(WriteCreateScript());
    step(WriteRemoveScript());
    step(WriteStopScript());
    step(WriteResetScript());
    step(WriteStartScript());
    step(WriteEnvFile());
    step(WriteTransportIni());
    step(WriteRegistryExport());
    step(DeployTransportIni(iniDestDir_));
    return failed == 0 ? 0 : kStepsFailed;
}

int MqSetup::RunScripts() {
    struct Script {
        std::string_view name;
        bool dynamicOnly;
    };
#ifdef _WIN32
    constexpr Script kScripts[] = {{"create.bat", false}, {"st.bat", true}, {"setenv.bat", false}};
#else
    constexpr Script kScripts[] = {{"create.sh", false}, {"st.sh", true}, {"setenv.sh", false}};
#endif
    int result = 0;
    for (const auto& s : kScripts) {
        if (s.dynamicOnly && ipType_ != IP_DYNAMIC) continue;
        // The scripts name their .cfg files without a directory: they run in OutputDir. The station's
        // own working directory stays as it is, since other threads may rely on it.
        platform::ProcessSpec spec;
#ifdef _WIN32
        spec.argv = {outputDir_ + std::string(s.name)};  // through cmd.exe, by platform::Process
#else
        spec.argv = {"sh", std::string(s.name)};
#endif
        spec.workingDirectory = outputDir_;
        spec.outputFile = ctx_.scriptOutput;
        int exitCode = 0;
        int e = platform::RunAndWait(spec, -1, exitCode);
        if (e != 0) {
            ctx_.log.WriteAuxLog("cfg", "运行%s%.*s失败: %s", outputDir_.c_str(),
                                 static_cast<int>(s.name.size()), s.name.data(),
                                 platform::ErrorText(e).c_str());
            result = kStepsFailed;
            continue;
        }
        ctx_.log.WriteAuxLog("cfg", "运行%s%.*s结束，返回%d", outputDir_.c_str(),
                             static_cast<int>(s.name.size()), s.name.data(), exitCode);
    }
    if (WriteTransportRegistry() != 0) result = kStepsFailed;
    return result;
}

}  // namespace zezodeve
