// The demo road with the station's card on a SoftHSM2 token inside the home (`stationctl demo init
// --card softhsm`), through the built programs as a user runs them after sourcing station.env: the
// token signs, the data-centre stand-in verifies every signature against the station's certificate,
// each card fault keeps the files for the pass after it is mended, and the PIN shows up nowhere.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "settings/SecretStore.h"
#include "support/RunStationctl.h"
#include "support/TempHome.h"
#include "transport/Pkcs11Provision.h"

namespace {

using testing_support::Outcome;
using testing_support::U8;

class SoftHsmDemo {
  public:
    SoftHsmDemo() {
        platform::ProcessSpec spec;
        spec.argv = {testing_support::kStationctl, "demo",   "init",   home_, "--from",
                     STATION_SOURCE_DIR "/demo",   "--card", "softhsm"};
        spec.outputFile = base_.File("init.txt");
        int exitCode = -1;
        EXPECT_EQ(platform::RunAndWait(spec, 60000, exitCode), 0);
        platform::ReadWholeFile(spec.outputFile, outputs_);
        EXPECT_EQ(exitCode, 0) << outputs_;
        settings::SecretStore(home_ + "/config/secret.ini", "exp").Get(settings::kPinSecret, pin);
        EXPECT_EQ(pin.size(), 8u);
    }

    // Runs `stationctl args...` in the home with only what station.env sets (SoftHSM2's configuration
    // too); the output is kept for the PIN check.
    Outcome Run(std::vector<std::string> args) {
        platform::ProcessSpec spec;
        spec.argv = {"/bin/sh", "-c", ". ./station.env && exec stationctl \"$@\"", "stationctl"};
        spec.argv.insert(spec.argv.end(), args.begin(), args.end());
        spec.workingDirectory = home_;
        spec.environment = {{"HVT_HOME", ""},           {"STATION_MODULE_DIR", ""}, {"MQSTANDIN_DATA", ""},
                            {"STATION_MQ_LIBRARY", ""}, {"STATION_REGISTRY", ""},   {"SOFTHSM2_CONF", ""},
                            {"PATH", "/usr/bin:/bin"}};
        spec.outputFile = base_.File("out.txt");
        platform::RemoveFile(spec.outputFile);
        Outcome run;
        EXPECT_EQ(platform::RunAndWait(spec, 120000, run.exitCode), 0);
        platform::ReadWholeFile(spec.outputFile, run.output);
        outputs_ += run.output;
        return run;
    }

    // Stores `pin` as the station's PIN the way an operator does: from a file only the test reads.
    void SetPin(const std::string& newPin) {
        base_.Write("pin.txt", newPin + "\n");
        auto set = Run({"settings", "set-pin", "--pin-file", base_.File("pin.txt")});
        EXPECT_EQ(set.exitCode, 0) << set.output;
        platform::RemoveFile(base_.File("pin.txt"));
    }

    std::string File(const std::string& rel) const { return home_ + "/" + rel; }
    std::string Read(const std::string& rel) const {
        std::string text;
        platform::ReadWholeFile(File(rel), text);
        return text;
    }
    std::size_t FilesIn(const std::string& rel) const {
        std::error_code ec;
        auto it = std::filesystem::directory_iterator(File(rel), ec);
        return ec ? 0 : static_cast<std::size_t>(std::distance(it, std::filesystem::directory_iterator()));
    }
    // Every log file of the home, every command's output, the environment and the settings but the
    // secret store itself.
    std::string EverythingShown() const {
        std::string all = outputs_ + Read("station.env");
        for (const char* dir : {"log", "config"})
            for (const auto& entry : std::filesystem::recursive_directory_iterator(File(dir))) {
                if (!entry.is_regular_file() || entry.path().filename() == "secret.ini") continue;
                std::string text;
                platform::ReadWholeFile(entry.path().string(), text);
                all += text;
            }
        return all;
    }

    std::string pin;

  private:
    testing_support::TempHome base_;
    std::string home_ = base_.File("home");
    std::string outputs_;
};

TEST(SoftHsmRoad, TheTokenSignsAndTheDataCentreVerifiesEverySignature) {
    SoftHsmDemo demo;
    EXPECT_FALSE(platform::FileExists(demo.File("card/card.key"))) << "no software key file";
    EXPECT_NE(demo.Read("config/card.ini").find("Type=pkcs11"), std::string::npos);

    auto card = demo.Run({"card"});
    EXPECT_EQ(card.exitCode, 0) << card.output;
    for (const char* shown : {"PKCS#11 token", "libsofthsm2.so", "token:            station (SoftHSM",
                              "EC P-256", "subject:        CN = demo station"})
        EXPECT_NE(card.output.find(shown), std::string::npos) << shown << "\n" << card.output;

    // OpenSC's tool, with the home's SoftHSM2 configuration, sees what the station put on the token
    platform::ProcessSpec list;
    list.argv = {"/usr/bin/pkcs11-tool", "--module", transport::SoftHsmModulePath(),
                 "--token-label",        "station",  "--list-objects"};
    list.environment = {{"SOFTHSM2_CONF", demo.File("card/softhsm/softhsm2.conf")}};
    list.outputFile = demo.File("../objects.txt");
    int listed = -1;
    ASSERT_EQ(platform::RunAndWait(list, 60000, listed), 0) << "pkcs11-tool (opensc) is installed by setup";
    std::string objects = demo.Read("../objects.txt");
    EXPECT_EQ(listed, 0) << objects;
    for (const char* object : {"Public Key Object; EC  EC_POINT 256 bits", "EC_PARAMS:  06082a8648ce3d030107",
                               "Certificate Object; type = X.509 cert", "subject:    DN: CN=demo station",
                               "label:      station key"})
        EXPECT_NE(objects.find(object), std::string::npos) << object << "\n" << objects;

    auto send = demo.Run({"send"});
    EXPECT_EQ(send.exitCode, 1) << "the faulty manifest is a fault found\n" << send.output;
    EXPECT_NE(send.output.find(U8(u8"4个文件上载成功，1个文件失败，12条报文已发送")), std::string::npos)
        << send.output;
    auto peer = demo.Run({"peer", "--once"});
    EXPECT_EQ(peer.exitCode, 0) << peer.output;
    EXPECT_NE(peer.output.find(U8(u8"取走12条报文，受理12条，退单0条，发出20条回执")), std::string::npos)
        << "every signature verified against card/card.cer\n"
        << peer.output;
    auto receive = demo.Run({"receive"});
    EXPECT_NE(receive.output.find(U8(u8"收到20条回执消息，保存20条，隔离0条")), std::string::npos)
        << receive.output;

    EXPECT_EQ(demo.EverythingShown().find(demo.pin), std::string::npos) << "the PIN is never shown or logged";
}

TEST(SoftHsmRoad, EachCardFaultKeepsTheFilesAndThePassAfterTheMendSendsThemOnce) {
    SoftHsmDemo demo;
    const std::string pin = demo.pin;
    ASSERT_EQ(demo.FilesIn("upload"), 5u);
    // two more tokens beside the station's, in the home's SoftHSM2: one with an RSA key only, one empty
    ::setenv("SOFTHSM2_CONF", demo.File("card/softhsm/softhsm2.conf").c_str(), 1);
    for (auto [label, key] : {std::pair{"rsa", transport::TokenRequest::Key::Rsa2048},
                              std::pair{"empty", transport::TokenRequest::Key::None}}) {
        std::string cert, error;
        transport::TokenRequest request{transport::SoftHsmModulePath(), label, "station key", "x", key, 30};
        ASSERT_EQ(transport::MakeToken(request, "1234567890", pin, cert, error), 0) << error;
    }
    ::unsetenv("SOFTHSM2_CONF");
    const std::string settings = demo.Read("config/card.ini");
    auto cardIni = [&](const std::string& from, const std::string& to) {
        std::string text = settings;
        text.replace(text.find(from), from.size(), to);
        platform::WriteWholeFile(demo.File("config/card.ini"), text);
    };
    auto restore = [&] { platform::WriteWholeFile(demo.File("config/card.ini"), settings); };
    const std::filesystem::path tokens = demo.File("card/softhsm/tokens"), aside = demo.File("card/pulled");

    const struct {
        const char* name;
        std::function<void()> make, mend;
        std::string log;
    } faults[] = {
        {"wrong PIN", [&] { demo.SetPin(pin == "00000000" ? "11111111" : "00000000"); },
         [&] { demo.SetPin(pin); }, "卡口令验证错[卡口令错误：CKR_PIN_INCORRECT]"},
        {"token pulled out",
         [&] {
             std::filesystem::rename(tokens, aside);
             std::filesystem::create_directory(tokens);
         },
         [&] {
             std::filesystem::remove(tokens);
             std::filesystem::rename(aside, tokens);
         },
         "卡初始化错[找不到令牌(卡未插入或已拔出)：" + transport::SoftHsmModulePath() +
             "中没有标签为[station]的令牌]"},
        {"RSA key only", [&] { cardIni("TokenLabel=station", "TokenLabel=rsa"); }, restore,
         "卡初始化错[私钥类型不符：卡内私钥为RSA-2048，其签名有344个字符"},
        {"no private key", [&] { cardIni("TokenLabel=station", "TokenLabel=empty"); }, restore,
         "卡初始化错[找不到私钥："},
        {"not a PKCS#11 module", [&] { cardIni(transport::SoftHsmModulePath(), NOT_PKCS11_MODULE); }, restore,
         "卡初始化错[不是PKCS#11模块：" NOT_PKCS11_MODULE ": no C_GetFunctionList]"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        fault.make();
        auto send = demo.Run({"send"});
        EXPECT_EQ(send.exitCode, 1);
        EXPECT_EQ(demo.FilesIn("upload"), 5u) << "no file moved to error/ for the card's fault\n"
                                              << send.output;
        EXPECT_EQ(demo.FilesIn("error"), 0u);
        EXPECT_NE(demo.EverythingShown().find(fault.log), std::string::npos);
        EXPECT_NE(demo.Run({"peer", "--once"}).output.find(U8(u8"取走0条报文")), std::string::npos)
            << "nothing went out unsigned";
        fault.mend();
    }

    auto mended = demo.Run({"send"});
    EXPECT_NE(mended.output.find(U8(u8"4个文件上载成功，1个文件失败，12条报文已发送")), std::string::npos)
        << mended.output;
    EXPECT_NE(demo.Run({"peer", "--once"}).output.find(U8(u8"取走12条报文，受理12条，退单0条")),
              std::string::npos)
        << "each message sent once, every signature good";

    EXPECT_EQ(demo.EverythingShown().find(pin), std::string::npos) << "the PIN is never shown or logged";
}

}  // namespace
