/*
 * Gives each test its own running queue manager and two ways to reach it. SetUp creates one in a
 * temporary directory and names that directory in MQSTANDIN_DATA for the library, while OpenStore
 * passes the same directory straight to the store. The connect, open, put, get and disconnect
 * helpers go through Api, a table of function pointers filled once per process and shared by the
 * tests. Since the environment variable is process-wide, tests using the fixture cannot run side
 * by side in one process.
 */
#pragma once
// What the stand-in's tests share: a temporary data directory set as MQSTANDIN_DATA, a queue manager
// defined as the configuration tool's create.cfg would define it, and the built library loaded the
// way the station loads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "mqstandin/Admin.h"
#include "mqstandin/MqApi.h"
#include "mqstandin/QueueManagerStore.h"
#include "platform/Environment.h"
#include "platform/SharedLibrary.h"
#include "support/TempHome.h"

namespace mqstandin_test {

inline constexpr const char* kQmgr = "QMHost05";

// Queues and channels in the shape the generators write them.
inline constexpr const char* kDefinitions =
    "def ql('QLHost05IN') USAGE(NORMAL)\n"
    "def ql('QXHost05Peer01') USAGE(XMITQ)\n"
    "def qr('QRHost05Peer01IN') RQMNAME('QMPeer01') RNAME('QLPeer01IN') XMITQ('QXHost05Peer01') \n"
    "def chl('CHHost05Peer01') CHLTYPE(SDR) xmitq('QXHost05Peer01') conname('192.0.2.10(1414)')\n"
    "def chl('CHPeer01Host05') CHLTYPE(RQSTR)  conname('192.0.2.10(1414)')\n";

// The entry points, looked up by name from the built library as the station does.
struct Api {
    // Null when loading failed; the function pointers then stay null too, so this is what to check
    // before calling through them.
    void* handle = nullptr;
    std::string error;  // why the library could not be loaded
    MQCONN_FN MQCONN = nullptr;
    MQCONNX_FN MQCONNX = nullptr;
    MQDISC_FN MQDISC = nullptr;
    MQOPEN_FN MQOPEN = nullptr;
    MQCLOSE_FN MQCLOSE = nullptr;
    MQPUT_FN MQPUT = nullptr;
    MQGET_FN MQGET = nullptr;
    MQPUT1_FN MQPUT1 = nullptr;
    MQINQ_FN MQINQ = nullptr;
    MQCMIT_FN MQCMIT = nullptr;
    MQBACK_FN MQBACK = nullptr;
    MQCREATEBAG_FN mqCreateBag = nullptr;
    MQDELETEBAG_FN mqDeleteBag = nullptr;
    MQADDSTRING_FN mqAddString = nullptr;
    MQADDINTEGER_FN mqAddInteger = nullptr;
    MQADDINQUIRY_FN mqAddInquiry = nullptr;
    MQEXECUTE_FN mqExecute = nullptr;
    MQCOUNTITEMS_FN mqCountItems = nullptr;
    MQINQUIREBAG_FN mqInquireBag = nullptr;
    MQINQUIRESTRING_FN mqInquireString = nullptr;
    MQINQUIREINTEGER_FN mqInquireInteger = nullptr;

    // The static local makes the first call load the library and later calls reuse the result, a
    // failed load included. The library is not unloaded between tests, although each test sets its
    // own data directory.
    static const Api& Get() {
        static const Api api = Load();
        return api;
    }

  private:
    static Api Load() {
        Api a;
        std::string path = std::string(STATION_BIN_DIR) + "/" + platform::SharedLibraryFileName("mqstandin");
        a.handle = platform::LoadSharedLibrary(path, a.error);
        if (!a.handle) return a;
        // The cast takes its type from the slot, with the reference stripped to leave the plain
        // function pointer type. Nothing ties the name to the member, so a wrong pair would still
        // compile.
        auto bind = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
                platform::SharedLibrarySymbol(a.handle, name));
        };
        bind(a.MQCONN, "MQCONN");
        bind(a.MQCONNX, "MQCONNX");
        bind(a.MQPUT1, "MQPUT1");
        bind(a.MQINQ, "MQINQ");
        bind(a.MQCMIT, "MQCMIT");
        bind(a.MQBACK, "MQBACK");
        bind(a.MQDISC, "MQDISC");
        bind(a.MQOPEN, "MQOPEN");
        bind(a.MQCLOSE, "MQCLOSE");
        bind(a.MQPUT, "MQPUT");
        bind(a.MQGET, "MQGET");
        bind(a.mqCreateBag, "mqCreateBag");
        bind(a.mqDeleteBag, "mqDeleteBag");
        bind(a.mqAddString, "mqAddString");
        bind(a.mqAddInteger, "mqAddInteger");
        bind(a.mqAddInquiry, "mqAddInquiry");
        bind(a.mqExecute, "mqExecute");
        bind(a.mqCountItems, "mqCountItems");
        bind(a.mqInquireBag, "mqInquireBag");
        bind(a.mqInquireString, "mqInquireString");
        bind(a.mqInquireInteger, "mqInquireInteger");
        return a;
    }
};

// Both start at -1, which is neither MQCC_OK nor MQCC_FAILED, so a call that sets nothing cannot
// pass for a success.
struct Codes {
    MQLONG cc = -1;
    MQLONG rc = -1;
};

// A fresh data directory with QMHost05 created, started and defined.
class StandinTest : public ::testing::Test {
  protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so tests can rely on the queue
    // manager being there. The transcript is printed only in that case.
    void SetUp() override {
        dataDir_ = home_.File("mq");
        platform::SetEnv("MQSTANDIN_DATA", dataDir_);
        std::string transcript;
        ASSERT_EQ(mqstandin::CreateStartedQueueManager(dataDir_, kQmgr, kDefinitions, &transcript), 0)
            << transcript;
    }
    void TearDown() override { platform::UnsetEnv("MQSTANDIN_DATA"); }

    // Each call opens a separate store on the same queue manager, so two in one test behave like
    // two connections.
    std::unique_ptr<mqstandin::QueueManagerStore> OpenStore() {
        std::unique_ptr<mqstandin::QueueManagerStore> store;
        EXPECT_EQ(mqstandin::QueueManagerStore::Open(dataDir_, kQmgr, store), mqstandin::kStoreOk);
        return store;
    }

    const Api& api() {
        const Api& a = Api::Get();
        EXPECT_NE(a.handle, nullptr) << a.error;
        return a;
    }

    MQHCONN Connect(const char* name = kQmgr) {
        MQHCONN h = MQHC_UNUSABLE_HCONN;
        Codes c;
        // MQCONN reads a fixed field of 48 characters, not a terminated string: "QMHost05" is
        // followed by 40 blanks.
        std::string field(name);
        field.resize(MQ_Q_MGR_NAME_LENGTH, ' ');
        api().MQCONN(field.data(), &h, &c.cc, &c.rc);
        EXPECT_EQ(c.cc, MQCC_OK) << c.rc;
        return h;
    }

    MQHOBJ Open(MQHCONN h, const char* queue, MQLONG options, Codes* codes = nullptr) {
        MQOD od = {MQOD_DEFAULT};
        // Copies at most the size of the field and no terminator, so a short name keeps whatever
        // MQOD_DEFAULT has after it and a long one cannot overrun.
        std::memcpy(od.ObjectName, queue, std::min(std::strlen(queue), sizeof od.ObjectName));
        MQHOBJ o = MQHO_UNUSABLE_HOBJ;
        Codes c;
        api().MQOPEN(h, &od, options, &o, &c.cc, &c.rc);
        // Passing `codes` hands the result to the caller and switches the success check off, for
        // tests that expect the open to fail.
        if (codes)
            *codes = c;
        else
            EXPECT_EQ(c.cc, MQCC_OK) << queue << " " << c.rc;
        return o;
    }

    Codes Put(MQHCONN h, MQHOBJ o, const std::string& data) {
        MQMD md = {MQMD_DEFAULT};
        MQPMO pmo = {MQPMO_DEFAULT};
        Codes c;
        // The const_cast is there because MQPUT takes its buffer as a non-const pointer.
        api().MQPUT(h, o, &md, &pmo, static_cast<MQLONG>(data.size()), const_cast<char*>(data.data()), &c.cc,
                    &c.rc);
        return c;
    }

    // A get with a fresh descriptor, as every caller should make it.
    Codes Get(MQHCONN h, MQHOBJ o, std::string& data, MQLONG bufferLength = 4096,
              MQLONG options = MQGMO_NO_WAIT, MQLONG waitMs = 0, MQLONG* dataLength = nullptr,
              MQMD* descriptor = nullptr) {
        MQMD md = {MQMD_DEFAULT};
        MQGMO gmo = {MQGMO_DEFAULT};
        gmo.Options = options;
        gmo.WaitInterval = waitMs;
        std::string buffer(static_cast<std::size_t>(bufferLength), '\0');
        MQLONG length = -1;
        Codes c;
        api().MQGET(h, o, &md, &gmo, bufferLength, buffer.data(), &length, &c.cc, &c.rc);
        if (dataLength) *dataLength = length;
        if (descriptor) *descriptor = md;
        // The length can exceed the buffer when a truncated message is accepted: 10 bytes got into
        // a buffer of 4 report 10, and only 4 are copied. A failed get leaves `data` empty, while
        // dataLength still passes on the reported length.
        data = c.cc == MQCC_FAILED ? std::string() : buffer.substr(0, std::min(length, bufferLength));
        return c;
    }

    // Takes the handle by reference because MQDISC is given its address and may overwrite it.
    void Disconnect(MQHCONN& h) {
        Codes c;
        api().MQDISC(&h, &c.cc, &c.rc);
        EXPECT_EQ(c.cc, MQCC_OK);
    }

    testing_support::TempHome home_;
    std::string dataDir_;
};

}  // namespace mqstandin_test
