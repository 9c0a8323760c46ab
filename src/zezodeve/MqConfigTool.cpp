#include "zezodeve/MqConfigTool.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/Profile.h"
#include "platform/StringFormat.h"
#include "zezodeve/ObjectNames.h"

namespace zezodeve {
namespace {

constexpr std::size_t kHostNumberLength = 18;
constexpr std::size_t kLabelCapacity = 20;
constexpr std::size_t kLargestHostDigits = 6;  // 999999

using platform::PromptIcon;

// The comparison is made unsigned, before the cast, so a stored 0xFFFFFFFF gives -1 through the
// size test. With a size of 2, the values 0 and 1 pass and 2 gives -1; with an empty list every
// value gives -1.
int IndexWithin(std::optional<std::uint32_t> v, std::size_t size) {
    if (!v || *v >= size) return -1;
    return static_cast<int>(*v);
}

}  // namespace

MqConfigTool::MqConfigTool(SetupContext& context, SetupDirs dirs)
    : ctx_(context),
      dirs_(std::move(dirs)),
      configDir_(platform::HomeLayout(dirs_.moduleDir).ConfigDir()),
      setup_(context) {}

void MqConfigTool::Open() {
    values.createAndStart = true;
    advanced_ = false;
    // Must come before ReadRegistrySettings, which drops a stored run type that lies beyond this
    // list.
    FillRunTypeList(DescriptionFile());
    ReadRegistrySettings();
}

int MqConfigTool::FillRunTypeList(const std::string& path) {
    runTypeList_.clear();
    int count = platform::GetProfileInt(path, "RUN_TYPE", "count", 0);
    // A count that is missing reads as 0 and ends here too. The list then stays empty, so
    // ValidateInput refuses every run type.
    if (count <= 0) {
        ctx_.prompt.Notify("未找到配置文件，运行类型配置错误。", kToolCaption, PromptIcon::Information);
        return 0;
    }
    // Keys count from 1 and positions from 0, so cname1 is position 0. An empty label is still
    // added, since leaving it out would shift later positions away from the name keys
    // LoadDescription reads.
    for (int n = 1; n <= count; ++n)
        runTypeList_.push_back(
            platform::GetProfileString(path, "RUN_TYPE", "cname" + std::to_string(n), "", kLabelCapacity));
    return count;
}

void MqConfigTool::ReadRegistrySettings() {
    platform::Registry& reg = ctx_.registry;
    if (!reg.KeyExists(kConfigKey)) {
        // hostNumber is left alone here; in a newly made tool it is empty.
        values.netType = values.runType = values.ipType = 0;
        return;
    }
    // WriteRegistrySettings stores the padded form, so host 5 comes back as 000000000000000005.
    // ValidateInput ignores the leading zeros, so this text can be used again as it is.
    if (auto host = reg.GetString(kConfigKey, "hostid"))
        values.hostNumber = host->substr(0, kHostNumberLength);
    values.runType = IndexWithin(reg.GetDword(kConfigKey, "runtype"), runTypeList_.size());
    values.ipType = IndexWithin(reg.GetDword(kConfigKey, "iptype"), 2);
    values.netType = IndexWithin(reg.GetDword(kConfigKey, "nettype"), 2);
}

// The IP type is not checked, because PrepareModel takes anything but 0 as fixed.
bool MqConfigTool::ValidateInput() {
    auto refuse = [this](std::string_view text) {
        ctx_.prompt.Notify(text, kToolCaption, PromptIcon::None);
        return false;
    };
    const std::string& host = values.hostNumber;
    if (host.empty()) return refuse("请输入主机编号。");
    // the edit control takes digits only; a host number from elsewhere must not carry anything else
    // into the queue manager's name and so into the scripts
    if (!std::all_of(host.begin(), host.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return refuse("主机编号只能是数字。");
    // Only the digits after the leading zeros count: 0001234567 has seven and is refused,
    // 000123456 has six and passes. For a text of zeros only the search finds nothing, and min
    // turns that into the length, leaving zero digits.
    std::size_t firstDigit = std::min(host.find_first_not_of('0'), host.size());
    if (host.size() - firstDigit > kLargestHostDigits) return refuse("主机编号不能大于1000000。");
    if (values.netType != NET_INET && values.netType != NET_HARVO) return refuse("请选择网络连接类型。");
    if (values.runType < 0 || static_cast<std::size_t>(values.runType) >= runTypeList_.size())
        return refuse("请选择运行类型。");
    return true;
}

// The order matters: ResetModel drops the refusals of an earlier attempt, SetHostNumber gives the
// name base that the adders check names with, and SetChoices decides which keys LoadDescription
// reads. BuildChannels needs the queue managers and addresses that were loaded.
bool MqConfigTool::PrepareModel() {
    logs::AuxLog& log = ctx_.log;
    setup_.ResetModel();
    setup_.SetDirectories(dirs_);
    setup_.SetHostNumber(values.hostNumber);
    log.WriteAuxLog("cfg", "Hostid:%s", values.hostNumber.c_str());
    int net = values.netType == NET_HARVO ? NET_HARVO : NET_INET;
    log.WriteAuxLog("cfg", net == NET_INET ? "网络类型:公网" : "网络类型:专网");
    log.WriteAuxLog("cfg", "运行类型:%d", values.runType);
    int ip = values.ipType == 0 ? IP_DYNAMIC : IP_FIXED;
    log.WriteAuxLog("cfg", ip == IP_DYNAMIC ? "IP类型:动态" : "IP类型:静态");
    setup_.SetChoices(values.runType, net, ip);

    std::string path = DescriptionFile();
    // LoadDescription returns 0 whatever it finds, so a missing file has to be caught here.
    if (!platform::FileExists(path)) {
        ctx_.prompt.Notify("没有找到ini配置文件", kToolCaption, PromptIcon::None);
        return false;
    }
    setup_.LoadDescription(path);
    setup_.BuildChannels();
    // Refusals are collected while loading instead of ending it. The operator sees the first one;
    // Refuse has logged each of them.
    if (!setup_.RefusedTexts().empty()) {
        const std::string& first = setup_.RefusedTexts().front();
        ctx_.prompt.Notify(
            Format("exp_config.ini中的“%s”不能用作MQ的名称或地址，没有生成配置。", first.c_str()),
            kToolCaption, PromptIcon::Warning);
        return false;
    }
    return true;
}

// The first error skips the remaining writes, but values already written stay. With two channels
// the names go to chlname0 and chlname1, and chlcount becomes 2; it is written last, so a failure
// among the names leaves the earlier count in place.
int MqConfigTool::WriteRegistrySettings() {
    platform::Registry& reg = ctx_.registry;
    const auto& channels = setup_.Channels();
    int e = reg.SetString(kConfigKey, "hostid", setup_.HostId());
    if (e == 0) e = reg.SetString(kConfigKey, "qmname", QueueManagerName(setup_.NameBase()));
    if (e == 0) e = reg.SetDword(kConfigKey, "runtype", static_cast<std::uint32_t>(setup_.RunType()));
    if (e == 0) e = reg.SetDword(kConfigKey, "nettype", static_cast<std::uint32_t>(setup_.NetType()));
    if (e == 0) e = reg.SetDword(kConfigKey, "iptype", static_cast<std::uint32_t>(setup_.IpType()));
    for (std::size_t n = 0; e == 0 && n < channels.size(); ++n)
        e = reg.SetString(kConfigKey, "chlname" + std::to_string(n), ChannelName(channels[n].Name));
    if (e == 0) e = reg.SetDword(kConfigKey, "chlcount", static_cast<std::uint32_t>(channels.size()));
    if (e == 0) return 0;
    ctx_.log.WriteAuxLog("cfg", "写注册表%s失败: %s", reg.File().c_str(), platform::ErrorText(e).c_str());
    return kRegistryFailed;
}

int MqConfigTool::Create() {
    if (mqRunning_) {
        ctx_.prompt.Notify("MQ应用程序正在运行中，不能进行配置。", kProgramTitle, PromptIcon::Information);
        return kActionMqRunning;
    }
    if (!ValidateInput()) return kActionInvalidInput;
    if (!ctx_.prompt.Ask(Format("即将创建MQ，%s原有MQ脚本将被覆盖，确定吗？", dirs_.mqHostDir.c_str()),
                         kProgramTitle, PromptIcon::Information, false))
        return kActionNotConfirmed;
    if (!PrepareModel()) return kActionPrepareFailed;
    // a set-up that cannot carry messages is refused before any file is written or setting stored
    if (std::vector<std::string> faults = setup_.NetworkFaults(); !faults.empty()) {
        for (const auto& f : faults) ctx_.log.WriteAuxLog("cfg", "%s", f.c_str());
        std::string text = faults.front();
        // The count leaves out the fault already shown: three faults give a remainder of 2.
        if (faults.size() > 1) text += Format("\n（还有%zu处，见cfg日志。）", faults.size() - 1);
        ctx_.prompt.Notify(text + "\n没有生成配置。", kToolCaption, PromptIcon::Warning);
        return kActionPrepareFailed;
    }
    int result = kActionDone;
    // Only the result is noted here, so one failed file does not keep the settings from being
    // stored.
    if (setup_.GenerateAll() != 0) result = kActionStepsFailed;
    if (WriteRegistrySettings() != 0) {
        // the channel monitor would watch the old configuration: the operator must know
        ctx_.prompt.Notify("写注册表信息失败。", kProgramTitle, PromptIcon::Warning);
        // Replaces a steps failure noted above, so the registry error is the one returned. The
        // script step below sets its own code only while the result is still kActionDone.
        result = kActionRegistryFailed;
    }
    if (values.createAndStart && setup_.RunScripts() != 0 && result == kActionDone)
        result = kActionStepsFailed;
    // a step that failed has told why; the end must not say it all went well
    if (result == kActionDone)
        ctx_.prompt.Notify("创建完毕。", kProgramTitle, PromptIcon::Information);
    else
        ctx_.prompt.Notify("创建没有完成，原因见前面的提示和cfg日志。", kProgramTitle, PromptIcon::Warning);
    return result;
}

int MqConfigTool::AddProgressQueue() {
    if (!ValidateInput()) return kActionInvalidInput;
    if (!PrepareModel()) return kActionPrepareFailed;
    switch (setup_.AddProgressQueue()) {
        case 0:
            ctx_.prompt.Notify("已添加发送进度队列" + ProgressQueueName(setup_.NameBase()) + "。",
                               kProgramTitle, PromptIcon::Information);
            return kActionDone;
        case kRegistryFailed:
            return kActionRegistryFailed;
        default:
            return kActionStepsFailed;
    }
}

// Asks for no confirmation, since it writes no file and runs no script; only the registry settings
// change.
int MqConfigTool::WriteConfig() {
    if (mqRunning_) {
        ctx_.prompt.Notify("MQ应用程序正在运行中，不能进行配置。", kProgramTitle, PromptIcon::Information);
        return kActionMqRunning;
    }
    if (!ValidateInput()) return kActionInvalidInput;
    if (!PrepareModel()) {
        ctx_.prompt.Notify("配置失败。写配置信息失败", kProgramTitle, PromptIcon::None);
        return kActionPrepareFailed;
    }
    if (WriteRegistrySettings() != 0) {
        // reporting success here would leave the monitor watching channels that were never stored
        ctx_.prompt.Notify("配置失败。写配置信息失败", kProgramTitle, PromptIcon::None);
        return kActionRegistryFailed;
    }
    ctx_.prompt.Notify("写配置信息成功。", kProgramTitle, PromptIcon::Information);
    return kActionDone;
}

bool MqConfigTool::ToggleAdvanced() {
    advanced_ = !advanced_;
    return advanced_;
}

}  // namespace zezodeve
