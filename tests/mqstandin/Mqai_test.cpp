// The MQAI calls through the built library, used as the channel monitor uses them: inquire a channel's
// status (and its dates and times), start a channel, the command server's absence, and the bag rules.
#include <sstream>

#include "StandinFixture.h"
#include "mqstandin/ControlCommands.h"
#include "mqstandin/Mqsc.h"

namespace mqstandin_test {
namespace {

class Mqai : public StandinTest {
  protected:
    void SetUp() override {
        StandinTest::SetUp();
        hconn_ = Connect();
    }
    void TearDown() override {
        Disconnect(hconn_);
        StandinTest::TearDown();
    }

    // Runs MQSC as runmqsc would.
    void Mqsc(const std::string& text) {
        std::istringstream in(text);
        std::ostringstream out;
        ASSERT_EQ(mqstandin::RunMqsc(*OpenStore(), in, out), mqstandin::kMqscAllDone) << out.str();
    }

    int Command(std::vector<std::string> args) {
        std::string name = args.front();
        args.erase(args.begin());
        std::istringstream in;
        std::ostringstream out, err;
        return mqstandin::RunControlCommand(name, args, in, out, err);
    }

    // The instance attributes the channel monitor asks for.
    static constexpr MQLONG kActivity[] = {MQCACH_LAST_MSG_TIME, MQCACH_LAST_MSG_DATE,
                                           MQCACH_CHANNEL_START_TIME, MQCACH_CHANNEL_START_DATE};

    // mqExecute for one channel, asking for `inquiries` (mqAddInquiry); the response bag is left for
    // the caller to read and delete.
    Codes Execute(MQLONG command, const char* channel, MQHBAG& response,
                  std::vector<MQLONG> inquiries = {std::begin(kActivity), std::end(kActivity)}) {
        MQHBAG admin = MQHB_UNUSABLE_HBAG;
        Codes c;
        api().mqCreateBag(MQCBO_ADMIN_BAG, &admin, &c.cc, &c.rc);
        EXPECT_EQ(c.cc, MQCC_OK);
        api().mqCreateBag(MQCBO_ADMIN_BAG, &response, &c.cc, &c.rc);
        api().mqAddString(admin, MQCACH_CHANNEL_NAME, MQBL_NULL_TERMINATED, const_cast<char*>(channel), &c.cc,
                          &c.rc);
        EXPECT_EQ(c.cc, MQCC_OK);
        for (MQLONG selector : inquiries) {
            api().mqAddInquiry(admin, selector, &c.cc, &c.rc);
            EXPECT_EQ(c.cc, MQCC_OK);
        }
        api().mqExecute(hconn_, command, MQHB_NONE, admin, response, MQHO_NONE, MQHO_NONE, &c.cc, &c.rc);
        Codes ignored;
        api().mqDeleteBag(&admin, &ignored.cc, &ignored.rc);
        return c;
    }

    MQHBAG Nested(MQHBAG response, MQLONG index) {
        MQHBAG nested = MQHB_UNUSABLE_HBAG;
        Codes c;
        api().mqInquireBag(response, MQHA_BAG_HANDLE, index, &nested, &c.cc, &c.rc);
        EXPECT_EQ(c.cc, MQCC_OK) << c.rc;
        return nested;
    }

    MQLONG Integer(MQHBAG bag, MQLONG selector) {
        MQLONG value = -1;
        Codes c;
        api().mqInquireInteger(bag, selector, MQIND_NONE, &value, &c.cc, &c.rc);
        EXPECT_EQ(c.cc, MQCC_OK) << selector << " " << c.rc;
        return value;
    }

    // Read into a buffer of the given width, as the monitor reads names, dates and times.
    std::string String(MQHBAG bag, MQLONG selector, MQLONG width, Codes* codes = nullptr) {
        std::string buffer(static_cast<std::size_t>(width), '#');
        MQLONG length = -1;
        Codes c;
        api().mqInquireString(bag, selector, MQIND_NONE, width, buffer.data(), &length, nullptr, &c.cc,
                              &c.rc);
        if (codes) *codes = c;
        return buffer;
    }

    void Delete(MQHBAG& bag) {
        Codes c;
        api().mqDeleteBag(&bag, &c.cc, &c.rc);
        EXPECT_EQ(c.cc, MQCC_OK);
    }

    // The status the monitor would read for a channel: MQCHS_* or -1 when the inquiry found none.
    MQLONG InquiredStatus(const char* channel) {
        MQHBAG response;
        Codes c = Execute(MQCMD_INQUIRE_CHANNEL_STATUS, channel, response);
        MQLONG status = -1;
        if (c.cc == MQCC_OK) status = Integer(Nested(response, 0), MQIACH_CHANNEL_STATUS);
        Delete(response);
        return status;
    }

    MQHCONN hconn_ = MQHC_UNUSABLE_HCONN;
};

TEST_F(Mqai, InquiryFollowsTheStoredChannelStatus) {
    struct Step {
        const char* action;  // MQSC text or a control command line
        MQLONG status;
    } steps[] = {
        {"", -1},  // defined, never started: no status
        {"sta chl('CHHost05Peer01')", MQCHS_RUNNING},
        {"stop chl('CHHost05Peer01')", MQCHS_STOPPED},
        {"chlstatus RETRYING", MQCHS_RETRYING},
        {"chlstatus RUNNING", MQCHS_RUNNING},
        {"chlstatus INACTIVE", -1},
    };
    for (const Step& s : steps) {
        std::string action = s.action;
        if (action.rfind("chlstatus ", 0) == 0)
            ASSERT_EQ(Command({"chlstatus", kQmgr, "CHHost05Peer01", action.substr(10)}), 0);
        else if (!action.empty())
            Mqsc(action + "\n");
        EXPECT_EQ(InquiredStatus("CHHost05Peer01"), s.status) << s.action;
    }
}

TEST_F(Mqai, StatusBagHoldsPaddedNameAndStartTimeUntilAMessageFlows) {
    Mqsc("sta chl('CHHost05Peer01')\n");
    MQHBAG response;
    ASSERT_EQ(Execute(MQCMD_INQUIRE_CHANNEL_STATUS, "CHHost05Peer01", response).cc, MQCC_OK);
    MQLONG count = 0;
    Codes c;
    api().mqCountItems(response, MQHA_BAG_HANDLE, &count, &c.cc, &c.rc);
    ASSERT_EQ(count, 1);
    MQHBAG result = Nested(response, 0);
    EXPECT_EQ(String(result, MQCACH_CHANNEL_NAME, 20), "CHHost05Peer01      ");
    EXPECT_EQ(Integer(result, MQIACH_CHANNEL_TYPE), MQCHT_SENDER);
    // Never carried a message: the last-message time is blank, which sends the monitor to the start time.
    EXPECT_EQ(String(result, MQCACH_LAST_MSG_TIME, 8), "        ");
    std::string startDate = String(result, MQCACH_CHANNEL_START_DATE, 12);
    std::string startTime = String(result, MQCACH_CHANNEL_START_TIME, 8);
    mqstandin::ChannelRecord stored;
    ASSERT_EQ(OpenStore()->FindChannel("CHHost05Peer01", stored), mqstandin::kStoreOk);
    EXPECT_EQ(startDate, stored.startDate + "  ");
    EXPECT_EQ(startTime, stored.startTime);
    EXPECT_EQ(startTime.size(), 8u);
    EXPECT_EQ(startTime[2], '.');
    // A 12-character date read into 10 bytes: the buffer gets the date, the call says it was cut.
    Codes cut;
    EXPECT_EQ(String(result, MQCACH_CHANNEL_START_DATE, 10, &cut), stored.startDate);
    EXPECT_EQ(cut.rc, MQRC_STRING_TRUNCATED);
    Delete(response);

    // Emptying the transmission queue while the sender runs stamps its last message.
    MQHOBJ out = Open(hconn_, "QRHost05Peer01IN", MQOO_OUTPUT);
    MQHOBJ xmitq = Open(hconn_, "QXHost05Peer01", MQOO_INPUT_AS_Q_DEF);
    ASSERT_EQ(Put(hconn_, out, "m").cc, MQCC_OK);
    std::string got;
    ASSERT_EQ(Get(hconn_, xmitq, got).cc, MQCC_OK);
    ASSERT_EQ(Execute(MQCMD_INQUIRE_CHANNEL_STATUS, "CHHost05Peer01", response).cc, MQCC_OK);
    result = Nested(response, 0);
    EXPECT_NE(String(result, MQCACH_LAST_MSG_TIME, 8)[0], ' ');
    EXPECT_NE(String(result, MQCACH_LAST_MSG_DATE, 12)[0], ' ');
    Delete(response);
}

TEST_F(Mqai, DatesAndTimesComeOnlyWhenTheInquiryAsksForThem) {
    Mqsc("sta chl('CHHost05Peer01')\n");
    MQHBAG response;
    ASSERT_EQ(Execute(MQCMD_INQUIRE_CHANNEL_STATUS, "CHHost05Peer01", response, {}).cc, MQCC_OK);
    MQHBAG summary = Nested(response, 0);
    EXPECT_EQ(Integer(summary, MQIACH_CHANNEL_STATUS), MQCHS_RUNNING);
    Codes missing;
    String(summary, MQCACH_CHANNEL_START_TIME, 8, &missing);
    EXPECT_EQ(missing.rc, MQRC_SELECTOR_NOT_PRESENT);
    Delete(response);

    // The command's own attribute list, as a PCF program sends it, with MQIACF_ALL.
    MQHBAG admin = MQHB_UNUSABLE_HBAG;
    Codes c;
    api().mqCreateBag(MQCBO_ADMIN_BAG, &admin, &c.cc, &c.rc);
    api().mqCreateBag(MQCBO_ADMIN_BAG, &response, &c.cc, &c.rc);
    api().mqAddString(admin, MQCACH_CHANNEL_NAME, MQBL_NULL_TERMINATED, const_cast<char*>("CHHost05Peer01"),
                      &c.cc, &c.rc);
    api().mqAddInteger(admin, MQIACH_CHANNEL_INSTANCE_ATTRS, MQIACF_ALL, &c.cc, &c.rc);
    api().mqExecute(hconn_, MQCMD_INQUIRE_CHANNEL_STATUS, MQHB_NONE, admin, response, MQHO_NONE, MQHO_NONE,
                    &c.cc, &c.rc);
    ASSERT_EQ(c.cc, MQCC_OK) << c.rc;
    EXPECT_EQ(String(Nested(response, 0), MQCACH_CHANNEL_START_TIME, 8).size(), 8u);
    api().mqDeleteBag(&admin, &c.cc, &c.rc);
    Delete(response);
}

TEST_F(Mqai, UnknownChannelsFailWithTheReasonInANestedBag) {
    Mqsc("sta chl('CHHost05Peer01')\n");
    struct Case {
        MQLONG command;
        const char* channel;
        MQLONG nestedReason;
    } cases[] = {
        {MQCMD_INQUIRE_CHANNEL_STATUS, "CHNowhere", MQRCCF_CHL_STATUS_NOT_FOUND},
        {MQCMD_INQUIRE_CHANNEL_STATUS, "CHPeer01Host05", MQRCCF_CHL_STATUS_NOT_FOUND},  // defined, no status
        {MQCMD_START_CHANNEL, "CHNowhere", MQRCCF_CHANNEL_NOT_FOUND},
    };
    for (const Case& k : cases) {
        MQHBAG response;
        Codes c = Execute(k.command, k.channel, response);
        EXPECT_EQ(c.cc, MQCC_FAILED) << k.channel;
        EXPECT_EQ(c.rc, MQRCCF_COMMAND_FAILED) << k.channel;
        MQHBAG error = Nested(response, 0);
        EXPECT_EQ(Integer(error, MQIASY_REASON), k.nestedReason) << k.channel;
        Codes noName;
        String(error, MQCACH_CHANNEL_NAME, 20, &noName);
        EXPECT_EQ(noName.rc, MQRC_SELECTOR_NOT_PRESENT);
        Delete(response);
    }
    // A generic name answers with one bag per channel that has a status.
    Mqsc("sta chl('CHPeer01Host05')\n");
    MQHBAG response;
    ASSERT_EQ(Execute(MQCMD_INQUIRE_CHANNEL_STATUS, "CH*", response).cc, MQCC_OK);
    MQLONG count = 0;
    Codes c;
    api().mqCountItems(response, MQHA_BAG_HANDLE, &count, &c.cc, &c.rc);
    EXPECT_EQ(count, 2);
    Delete(response);
}

TEST_F(Mqai, StartChannelCommandRunsTheChannel) {
    MQHBAG response;
    Codes c = Execute(MQCMD_START_CHANNEL, "CHPeer01Host05", response);
    EXPECT_EQ(c.cc, MQCC_OK) << c.rc;
    Delete(response);
    EXPECT_EQ(InquiredStatus("CHPeer01Host05"), MQCHS_RUNNING);
}

TEST_F(Mqai, WithoutCommandServerEveryCommandGives2322UntilStrmqcsv) {
    ASSERT_EQ(Command({"endmqcsv", kQmgr}), 0);
    for (MQLONG command : {MQCMD_INQUIRE_CHANNEL_STATUS, MQCMD_START_CHANNEL}) {
        MQHBAG response;
        Codes c = Execute(command, "CHHost05Peer01", response);
        EXPECT_EQ(c.cc, MQCC_FAILED);
        EXPECT_EQ(c.rc, MQRC_CMD_SERVER_NOT_AVAILABLE);
        Delete(response);
    }
    ASSERT_EQ(Command({"strmqcsv", kQmgr}), 0);
    MQHBAG response;
    EXPECT_EQ(Execute(MQCMD_START_CHANNEL, "CHHost05Peer01", response).cc, MQCC_OK);
    Delete(response);
}

TEST_F(Mqai, BagRulesAsMqDocumentsThem) {
    Codes c;
    MQHBAG admin, response;
    api().mqCreateBag(MQCBO_ADMIN_BAG, &admin, &c.cc, &c.rc);
    api().mqCreateBag(MQCBO_ADMIN_BAG, &response, &c.cc, &c.rc);
    // No channel name in the admin bag.
    api().mqExecute(hconn_, MQCMD_INQUIRE_CHANNEL_STATUS, MQHB_NONE, admin, response, MQHO_NONE, MQHO_NONE,
                    &c.cc, &c.rc);
    EXPECT_EQ(c.rc, MQRC_PARAMETER_MISSING);
    // A user bag is not an admin bag.
    MQHBAG user;
    api().mqCreateBag(MQCBO_USER_BAG, &user, &c.cc, &c.rc);
    api().mqAddString(user, MQCACH_CHANNEL_NAME, MQBL_NULL_TERMINATED, const_cast<char*>("CHHost05Peer01"),
                      &c.cc, &c.rc);
    api().mqExecute(hconn_, MQCMD_INQUIRE_CHANNEL_STATUS, MQHB_NONE, user, response, MQHO_NONE, MQHO_NONE,
                    &c.cc, &c.rc);
    EXPECT_EQ(c.rc, MQRC_BAG_WRONG_TYPE);
    // Selector occurring twice, asked for without an index; then by index.
    api().mqAddInteger(user, 7, 1, &c.cc, &c.rc);
    api().mqAddInteger(user, 7, 2, &c.cc, &c.rc);
    MQLONG value = 0;
    api().mqInquireInteger(user, 7, MQIND_NONE, &value, &c.cc, &c.rc);
    EXPECT_EQ(c.rc, MQRC_SELECTOR_NOT_UNIQUE);
    api().mqInquireInteger(user, 7, 1, &value, &c.cc, &c.rc);
    EXPECT_EQ(value, 2);
    api().mqInquireInteger(user, 7, 2, &value, &c.cc, &c.rc);
    EXPECT_EQ(c.rc, MQRC_INDEX_NOT_PRESENT);
    api().mqInquireInteger(user, MQCACH_CHANNEL_NAME, MQIND_NONE, &value, &c.cc, &c.rc);
    EXPECT_EQ(c.rc, MQRC_SELECTOR_WRONG_TYPE);

    // A nested bag belongs to its response bag: it cannot be deleted alone and goes with it.
    Delete(admin);
    Delete(response);
    Mqsc("sta chl('CHHost05Peer01')\n");
    ASSERT_EQ(Execute(MQCMD_INQUIRE_CHANNEL_STATUS, "CHHost05Peer01", response).cc, MQCC_OK);
    MQHBAG nested = Nested(response, 0);
    MQHBAG copy = nested;
    api().mqDeleteBag(&nested, &c.cc, &c.rc);
    EXPECT_EQ(c.rc, MQRC_SYSTEM_BAG_NOT_DELETABLE);
    Delete(response);
    EXPECT_EQ(response, MQHB_UNUSABLE_HBAG);
    api().mqCountItems(copy, MQHA_BAG_HANDLE, &value, &c.cc, &c.rc);
    EXPECT_EQ(c.rc, MQRC_HBAG_ERROR);
    Delete(user);
}

}  // namespace
}  // namespace mqstandin_test
