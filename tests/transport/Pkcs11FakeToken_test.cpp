// The card over a PKCS#11 module that the tests steer: faults a real token shows only in the field
// (a locked PIN, a token pulled out, a session that keeps closing), and modules that cannot be used.
// The module is loaded as the station loads any vendor's: dlopen on POSIX, LoadLibrary on Windows.
#include <gtest/gtest.h>

#include <string>

#include "ExpLogHome.h"
#include "TokenSigning.h"
#include "platform/SharedLibrary.h"
#include "transport/Pkcs11Card.h"

namespace {

using testing_support::Signing;

// The fake module, steered through its own functions in the same loaded copy the card uses.
class FakeModule {
  public:
    FakeModule() {
        std::string error;
        handle_ = platform::LoadSharedLibrary(FAKE_PKCS11_MODULE, error);
        EXPECT_NE(handle_, nullptr) << error;
        set_ = reinterpret_cast<void (*)(const char*, unsigned long)>(Symbol("fake_p11_set"));
        count_ = reinterpret_cast<unsigned long (*)(const char*)>(Symbol("fake_p11_count"));
        reinterpret_cast<void (*)()>(Symbol("fake_p11_reset"))();
    }
    ~FakeModule() { platform::UnloadSharedLibrary(handle_); }
    void Set(const char* name, unsigned long value) { set_(name, value); }
    unsigned long Count(const char* name) { return count_(name); }

  private:
    void* Symbol(const char* name) {
        void* address = platform::SharedLibrarySymbol(handle_, name);
        if (!address) ADD_FAILURE() << FAKE_PKCS11_MODULE << " exports no " << name;
        return address;
    }
    void* handle_ = nullptr;
    void (*set_)(const char*, unsigned long) = nullptr;
    unsigned long (*count_)(const char*) = nullptr;
};

TEST(Pkcs11Card, SignsThroughTheModuleItLoadedPresentingThePinOncePerPass) {
    testing_support::ExpLogHome home;
    FakeModule fake;
    Signing s({FAKE_PKCS11_MODULE, "fake card", ""});
    ASSERT_EQ(s.Sign("a message"), 0) << home.ExpLog();
    ASSERT_EQ(s.Sign("another"), 0) << home.ExpLog();
    EXPECT_EQ(s.length, s.text.size());
    EXPECT_FALSE(s.text.empty());
    EXPECT_EQ(fake.Count("login"), 1u) << "one session for the pass, the PIN presented once";
    EXPECT_EQ(fake.Count("sign"), 2u);
    EXPECT_EQ(home.ExpLog(), "");
}

TEST(Pkcs11Card, ModulesThatCannotBeUsedAreToldByPath) {
    const struct {
        const char* name;
        std::string module;
        std::string log;
    } cases[] = {
        {"not a PKCS#11 module", NOT_PKCS11_MODULE,
         "卡初始化错[不是PKCS#11模块：" NOT_PKCS11_MODULE ": no C_GetFunctionList]"},
        {"no module there", STATION_BIN_DIR "/no-such-pkcs11-module.dll",
         "卡初始化错[找不到PKCS#11模块：" STATION_BIN_DIR "/no-such-pkcs11-module.dll: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ExpLogHome home;
        Signing s({c.module, "fake card", ""});
        EXPECT_EQ(s.Sign("a message"), transport::kSignEnvFailed);
        EXPECT_TRUE(s.text.empty());
        EXPECT_FALSE(s.signer.EnvironmentOpen());
        EXPECT_NE(home.ExpLog().find(c.log), std::string::npos) << home.ExpLog();
    }
}

TEST(Pkcs11Card, LockedAndExpiredPinsAreRefusedWithAdviceAndArePresentedOnce) {
    const struct {
        CK_RV rv;
        std::string log;
    } cases[] = {
        {CKR_PIN_LOCKED,
         "卡口令验证错[卡口令已锁定：请用令牌的管理员口令(SO PIN)解锁或重设用户口令，再以stationctl "
         "settings set-pin存入新口令：CKR_PIN_LOCKED]"},
        {CKR_PIN_EXPIRED,
         "卡口令验证错[卡口令已过期：请用令牌的管理工具更改用户口令，再以stationctl settings "
         "set-pin存入新口令：CKR_PIN_EXPIRED]"},
    };
    for (const auto& c : cases) {
        testing_support::ExpLogHome home;
        FakeModule fake;
        fake.Set("login_rv", c.rv);
        Signing s({FAKE_PKCS11_MODULE, "fake card", ""});
        EXPECT_EQ(s.Sign("a message"), transport::kSignPinRefused);
        EXPECT_EQ(fake.Count("login"), 1u);
        EXPECT_EQ(fake.Count("sign"), 0u);
        EXPECT_EQ(home.ExpLog(), home.Lines({c.log}));
    }
}

TEST(Pkcs11Card, ATokenPulledOutBetweenPassesIsToldAndSignsAgainOnceItIsBack) {
    testing_support::ExpLogHome home;
    FakeModule fake;
    Signing s({FAKE_PKCS11_MODULE, "fake card", ""});
    ASSERT_EQ(s.Sign("first pass"), 0) << home.ExpLog();
    s.signer.ClearSignEnv();

    fake.Set("token", 0);
    EXPECT_EQ(s.Sign("second pass"), transport::kSignEnvFailed);
    EXPECT_NE(home.ExpLog().find("卡初始化错[找不到令牌(卡未插入或已拔出)：" FAKE_PKCS11_MODULE
                                 "中没有标签为[fake card]的令牌]"),
              std::string::npos)
        << home.ExpLog();
    EXPECT_EQ(fake.Count("initialize"), 2u) << "initialised once more before the token is reported missing";

    // put back, but the module sees it only after it is initialised again
    fake.Set("token", 1);
    fake.Set("stale", 1);
    ASSERT_EQ(s.Sign("third pass"), 0) << home.ExpLog();
    EXPECT_EQ(fake.Count("initialize"), 3u);
    EXPECT_EQ(s.length, s.text.size());
}

TEST(Pkcs11Card, ASessionThatKeepsClosingIsReopenedOnceThenReported) {
    testing_support::ExpLogHome home;
    FakeModule fake;
    Signing s({FAKE_PKCS11_MODULE, "", ""});
    ASSERT_EQ(s.Sign("first"), 0);
    fake.Set("sign_rv", CKR_DEVICE_REMOVED);
    fake.Set("sign_failures", 2);
    EXPECT_EQ(s.Sign("second"), transport::kSignFailed);
    EXPECT_EQ(fake.Count("login"), 2u) << "one reopening, with the PIN presented again";
    EXPECT_EQ(fake.Count("sign"), 3u);
    EXPECT_EQ(home.ExpLog(),
              home.Lines({"卡会话中断[令牌会话已断开：C_Sign: CKR_DEVICE_REMOVED]，重新打开",
                          "签名失败,err_code is 2579!!SpcSignData返回的错误信息为[令牌会话已断开：C_Sign: "
                          "CKR_DEVICE_REMOVED]"}));
}

}  // namespace
