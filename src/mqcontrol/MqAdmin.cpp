#include "mqcontrol/MqAdmin.h"

#include <algorithm>
#include <vector>

namespace mqcontrol {
namespace {

constexpr const char* kMon = "mon";
constexpr const char* kSta = "sta";
constexpr MQLONG kActivitySelectors[] = {MQCACH_LAST_MSG_TIME, MQCACH_LAST_MSG_DATE,
                                         MQCACH_CHANNEL_START_TIME, MQCACH_CHANNEL_START_DATE};

// The bags one call has created; every end of the call deletes them, in the order made.
class Bags {
  public:
    explicit Bags(const MqEntryPoints& mq) : mq_(mq) {}
    Bags(const Bags&) = delete;
    Bags& operator=(const Bags&) = delete;
    ~Bags() { DeleteAll(); }
    void Add(MQHBAG bag) { bags_.push_back(bag); }
    void DeleteAll() {
        for (MQHBAG& bag : bags_) {
            MQLONG cc = 0, rc = 0;
            mq_.mqDeleteBag(&bag, &cc, &rc);  // a failed delete leaves nothing the station could do
        }
        bags_.clear();
    }

  private:
    const MqEntryPoints& mq_;
    std::vector<MQHBAG> bags_;
};

// The admin and response bags of one command, with the channel name added to the admin bag.
// Returns false after logging which step failed.
bool PrepareCommand(const MqEntryPoints& mq, logs::AuxLog& log, Bags& bags, std::string_view channel,
                    MQHBAG& admin, MQHBAG& response) {
    MQLONG cc = 0, rc = 0;
    mq.mqCreateBag(MQCBO_ADMIN_BAG, &admin, &cc, &rc);
    if (cc != MQCC_OK) {
        log.WriteAuxLog(kMon, "Create the admin bag error:%d, reason:%d\n", cc, rc);
        return false;
    }
    bags.Add(admin);
    mq.mqCreateBag(MQCBO_ADMIN_BAG, &response, &cc, &rc);
    if (cc != MQCC_OK) {
        log.WriteAuxLog(kMon, "Create the response bag error:%d, reason:%d\n", cc, rc);
        return false;
    }
    bags.Add(response);
    std::string name(channel);
    mq.mqAddString(admin, MQCACH_CHANNEL_NAME, MQBL_NULL_TERMINATED, name.data(), &cc, &rc);
    if (cc != MQCC_OK) {
        log.WriteAuxLog(kMon, "Add channel name to admin bag error:%d, reason:%d\n", cc, rc);
        return false;
    }
    return true;
}

// A string item of at most `capacity` bytes (MQ does not end it with a zero, and pads it with blanks);
// empty when missing.
std::string InquireText(const MqEntryPoints& mq, MQHBAG bag, MQLONG selector, MQLONG capacity) {
    std::vector<MQCHAR> buffer(static_cast<std::size_t>(capacity), '\0');
    MQLONG length = 0, cc = 0, rc = 0;
    mq.mqInquireString(bag, selector, MQIND_NONE, capacity, buffer.data(), &length, nullptr, &cc, &rc);
    // a truncated text is still the text: MQ fills the buffer and says so with the reason
    if (cc == MQCC_FAILED && rc != MQRC_STRING_TRUNCATED) return {};
    std::size_t n = static_cast<std::size_t>(std::clamp<MQLONG>(length, 0, capacity));
    std::string text(buffer.data(), n);
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

}  // namespace

MqAdmin::MqAdmin(const MqLibrary& library, MonitorLists& lists, logs::AuxLog& log, ProgramLauncher& launcher,
                 std::string mqBinDir)
    : library_(library), lists_(lists), log_(log), launcher_(launcher), mqBinDir_(std::move(mqBinDir)) {}

int MqAdmin::ConnectQueueManager(std::string_view name) {
    if (name.empty()) {
        log_.WriteAuxLog(kSta, "ERROR:qmgr name is empty.");
        return kConnectNoName;
    }
    std::string qmgr(name.substr(0, MQ_Q_MGR_NAME_LENGTH));
    if (!library_.Loaded()) {
        log_.WriteAuxLog(kMon, "connect qmgr [%s] error: MQ library not loaded", qmgr.c_str());
        return kConnectFailed;
    }
    std::string field = qmgr;
    field.resize(MQ_Q_MGR_NAME_LENGTH + 1, '\0');
    MQLONG cc = 0, rc = 0;
    library_.Api().MQCONN(field.data(), &hconn_, &cc, &rc);
    if (cc == MQCC_FAILED) {
        log_.WriteAuxLog(kMon, "connect qmgr [%s] error, reason=[%d]!", qmgr.c_str(), rc);
        return kConnectFailed;
    }
    return 0;
}

void MqAdmin::DisconnectQueueManager() {
    if (!library_.Loaded()) return;
    MQLONG cc = 0, rc = 0;
    library_.Api().MQDISC(&hconn_, &cc, &rc);
    if (cc == MQCC_FAILED)
        log_.WriteAuxLog(kMon, "Queue Manager disconnect error:%d, reason:%d\n", MQCC_FAILED, rc);
}

int MqAdmin::StartCommandServer() {
    std::string qmgr;
    {
        std::lock_guard<std::mutex> g(lists_.statusLock);
        qmgr = lists_.queueManagerName;
    }
    // The name comes from the registry, so it travels as an argument of its own, never inside a
    // command line that something would split or interpret.
    platform::ProcessSpec spec;
    spec.argv = {mqBinDir_ + "strmqcsv", qmgr};
    int e = launcher_.Launch(spec);
    std::string commandLine = "strmqcsv " + qmgr;
    log_.WriteAuxLog(kMon, "%s", commandLine.c_str());
    if (e != 0) log_.WriteAuxLog(kMon, "无法运行命令[%s],错误代码:%d", commandLine.c_str(), e);
    return e;
}

int MqAdmin::InquireChannelStatus(std::string_view channel) {
    const MqEntryPoints& mq = library_.Api();
    if (!library_.Loaded()) return 1;
    Bags bags(mq);
    MQHBAG admin = MQHB_UNUSABLE_HBAG, response = MQHB_UNUSABLE_HBAG;
    // Without its bags the channel's state cannot be read, and such a channel counts as not running.
    if (!PrepareCommand(mq, log_, bags, channel, admin, response)) return 1;

    MQLONG cc = 0, rc = 0;
    // MQ returns only a channel's summary unless the command names further instance attributes
    // (MQIACH_CHANNEL_INSTANCE_ATTRS, built by the MQAI from these inquiries): the last message's
    // and the start's date and time are among them. Without them the status still counts.
    if (mq.mqAddInquiry) {
        for (MQLONG selector : kActivitySelectors) {
            mq.mqAddInquiry(admin, selector, &cc, &rc);
            if (cc != MQCC_OK) {
                log_.WriteAuxLog(kMon, "Add inquiry to admin bag error:%d, reason:%d\n", cc, rc);
                break;
            }
        }
    }
    mq.mqExecute(hconn_, MQCMD_INQUIRE_CHANNEL_STATUS, MQHB_NONE, admin, response, MQHO_NONE, MQHO_NONE, &cc,
                 &rc);
    if (rc == MQRC_CMD_SERVER_NOT_AVAILABLE) {
        log_.WriteAuxLog(
            kMon, "The command server is not running.\nPlease start it with the command: strmqcsv QMgrName");
        StartCommandServer();
        commandServer_ = false;
        return 1;
    }
    commandServer_ = true;
    if (cc != MQCC_OK) log_.WriteAuxLog(kMon, "exec command error:%d, reason:%d", cc, rc);

    MQLONG count = 0;
    mq.mqCountItems(response, MQHA_BAG_HANDLE, &count, &cc, &rc);
    if (cc != MQCC_OK) {
        log_.WriteAuxLog(kMon, "mqCountItems failed,reason:%d", rc);
        count = 0;
    }

    const std::string requested(channel);
    int result = 0;
    bool statusRead = false;
    for (MQLONG i = 0; i < count; ++i) {
        MQHBAG item = MQHB_UNUSABLE_HBAG;
        mq.mqInquireBag(response, MQHA_BAG_HANDLE, i, &item, &cc, &rc);
        if (cc != MQCC_OK) {
            log_.WriteAuxLog(kMon, "query bag error:%d, reason:%d", cc, rc);
            result = 1;
            continue;
        }
        bags.Add(item);
        MQCHAR name[MQ_CHANNEL_NAME_LENGTH];
        MQLONG nameLength = 0;
        mq.mqInquireString(item, MQCACH_CHANNEL_NAME, MQIND_NONE, MQ_CHANNEL_NAME_LENGTH, name, &nameLength,
                           nullptr, &cc, &rc);
        if (cc != MQCC_OK) {
            log_.WriteAuxLog(kMon, "mqInquireString failed,reason is %d", rc);
            result = 1;
            continue;
        }
        MQLONG status = MQCHS_INACTIVE;
        mq.mqInquireInteger(item, MQIACH_CHANNEL_STATUS, MQIND_NONE, &status, &cc, &rc);
        if (cc != MQCC_OK) {
            log_.WriteAuxLog(kMon, "mqInquireInteger failed,reason is %d", rc);
            result = 1;
            continue;
        }
        statusRead = true;
        if (status != MQCHS_RUNNING) {
            log_.WriteAuxLog(kMon, "通道[%s]状态代码是[%d].", requested.c_str(), status);
            result = 1;
        }
        std::string time = InquireText(mq, item, MQCACH_LAST_MSG_TIME, 8);
        std::string date = InquireText(mq, item, MQCACH_LAST_MSG_DATE, 10);
        if (time.empty() || time.front() == ' ') {
            // a channel that has never carried a message shows when it started
            time = InquireText(mq, item, MQCACH_CHANNEL_START_TIME, 8);
            date = InquireText(mq, item, MQCACH_CHANNEL_START_DATE, 10);
        }
        std::lock_guard<std::mutex> g(lists_.statusLock);
        for (auto& entry : lists_.statusTable) {
            if (entry.name != requested) continue;
            entry.status = status;
            entry.lastActivity = date + " " + time;
            break;
        }
    }
    // No status in the answer at all means the state could not be read.
    return statusRead ? result : 1;
}

int MqAdmin::StartChannel(std::string_view channel) {
    if (channel.empty()) return kStartChannelFailed;
    const std::string name(channel);
    log_.WriteAuxLog(kMon, "启动通道[%s]", name.c_str());
    if (!library_.Loaded()) return kStartChannelFailed;
    const MqEntryPoints& mq = library_.Api();
    Bags bags(mq);
    MQHBAG admin = MQHB_UNUSABLE_HBAG, response = MQHB_UNUSABLE_HBAG;
    if (!PrepareCommand(mq, log_, bags, channel, admin, response)) return kStartChannelFailed;
    MQLONG cc = 0, rc = 0;
    mq.mqExecute(hconn_, MQCMD_START_CHANNEL, MQHB_NONE, admin, response, MQHO_NONE, MQHO_NONE, &cc, &rc);
    bags.DeleteAll();
    if (cc != MQCC_OK) {
        log_.WriteAuxLog(kMon, "exec command error:%d, reason:%d\n", cc, rc);
        return kStartChannelFailed;
    }
    return 0;
}

}  // namespace mqcontrol
