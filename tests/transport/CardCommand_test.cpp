// stationctl card and stationctl card init, run as the operator runs them.
#include <gtest/gtest.h>

#include "CardHome.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/RunStationctl.h"
#include "transport/SoftwareCard.h"

namespace {

using testing_support::TempHome;

// Each Run starts a new stationctl process in the test's own home, so state passes from one run to
// the next only through files there. Tests check the exit code together with the text left in
// `output`.
class CardCommandTest : public ::testing::Test {
  protected:
    // Runs stationctl in the home with `args`; the exit code, with its output in `output`.
    int Run(std::vector<std::string> args) {
        platform::ProcessSpec spec;
        spec.argv = {std::string(STATION_BIN_DIR) + "/stationctl", "card"};
        spec.argv.insert(spec.argv.end(), args.begin(), args.end());
        // The command finds config/card.ini and the default card directory from here, so a test
        // sets up a case by writing files in its home.
        spec.workingDirectory = home.Path();
        // A fresh name for each run keeps one run's output apart from that of the run before.
        spec.outputFile = home.File(testing_support::FreshOutputName());
        // Starts at a value no test expects, so a run that yields no exit code cannot pass for a
        // result.
        int exitCode = -1;
        EXPECT_EQ(platform::RunAndWait(spec, 60000, exitCode), 0);
        platform::ReadWholeFile(spec.outputFile, output);
        return exitCode;
    }
    TempHome home;
    std::string output;
};

// The PIN file ends in CR LF, yet the card opens with the bare digits, so the line end must not
// become part of the PIN. Without --out the card lands in `card` below the working directory. The
// PIN itself must not show up in the output.
TEST_F(CardCommandTest, InitMakesACardThatOpensWithThePinFromTheFile) {
    home.Write("secret/pin.txt", "864209\r\n");
    EXPECT_EQ(Run({"init", "--pin-file", home.File("secret/pin.txt"), "--subject", "station 05"}), 0)
        << output;
    EXPECT_EQ(output.find("864209"), std::string::npos);
    transport::CardFiles files = transport::CardFiles::InDirectory(home.File("card"));
    EXPECT_NE(output.find(files.certFile), std::string::npos);
    transport::SoftwareCard card(files);
    ASSERT_EQ(card.SpcInitEnvEx(), transport::kSpcOk);
    EXPECT_EQ(card.SpcVerifyPIN("864209"), transport::kSpcOk);
}

// Bad use gives exit code 2 and a message naming the reason. The key is read before the refused
// runs and compared after them, so any of them that touched the card would show.
TEST_F(CardCommandTest, RefusesBadUseAndKeepsAnExistingCard) {
    home.Write("pin.txt", "1111");
    ASSERT_EQ(Run({"init", "--pin-file", home.File("pin.txt"), "--out", home.File("keep")}), 0) << output;
    std::string key = home.Read("keep/card.key");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"init", "--pin-file", home.File("pin.txt"), "--out", home.File("keep")}, "a card is already in"},
        {{"init", "--pin", "1111"}, "never taken on the command line"},
        {{"init", "--pin=1111"}, "never taken on the command line"},
        {{"init"}, "--pin-file is required"},
        {{"init", "--pin-file", home.File("missing.txt"), "--out", home.File("new")}, "cannot read"},
        {{"init", "--pin-file"}, "--pin-file needs a value"},
        {{"init", "--colour", "red"}, "unknown argument '--colour'"},
        {{"burn"}, "unknown card command 'burn'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), 2) << c.message;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
    EXPECT_EQ(home.Read("keep/card.key"), key);
    EXPECT_FALSE(home.Exists("new/card.key"));
    // One character over the limit of 20.
    home.Write("long.txt", std::string(21, '9'));
    EXPECT_EQ(Run({"init", "--pin-file", home.File("long.txt"), "--out", home.File("long")}), 2);
    EXPECT_NE(output.find("the PIN must be 1 to 20 characters"), std::string::npos) << output;
    // The same command that was refused above goes through with --force, and the different key
    // shows that a new card was really made.
    EXPECT_EQ(Run({"init", "--pin-file", home.File("pin.txt"), "--out", home.File("keep"), "--force"}), 0)
        << output;
    EXPECT_NE(home.Read("keep/card.key"), key);
}

TEST_F(CardCommandTest, HelpTellsHowToUseIt) {
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(output.find("stationctl card init --pin-file FILE"), std::string::npos) << output;
    EXPECT_NE(output.find("Without a subcommand: shows the card"), std::string::npos) << output;
}

// Run({}) is a plain `stationctl card`. Exit code 1 stands for a card that cannot be opened, 2 for
// settings that make no sense. Each run is a new process, so rewriting card.ini between runs is
// enough to change the card type.
TEST_F(CardCommandTest, ShowsTheCardTheSettingsChooseOrWhyItCannotBeOpened) {
    home.Write("pin.txt", "246813");
    ASSERT_EQ(Run({"init", "--pin-file", home.File("pin.txt"), "--subject", "station 07"}), 0) << output;
    // The expected fingerprint is computed from the certificate file, since the card is made anew
    // for each test and has no fixed value.
    std::string cert = home.Read("card/card.cer");
    EXPECT_EQ(Run({}), 0) << output;
    for (std::string shown : {std::string("card:             software (") + home.File("card/card.key"),
                              std::string("subject:        CN = station 07"),
                              "SHA-256:        " + transport::CertificateFingerprint(cert)})
        EXPECT_NE(output.find(shown), std::string::npos) << shown << "\n" << output;
    EXPECT_EQ(output.find("246813"), std::string::npos);

    // The settings are well formed here and only the module file is absent, hence 1 and not 2.
    home.Write("config/card.ini", "[Card]\r\nType=pkcs11\r\nModule=/nonexistent/libtoken.so\r\n");
    EXPECT_EQ(Run({}), 1);
    EXPECT_NE(output.find(testing_support::U8(u8"找不到PKCS#11模块：/nonexistent/libtoken.so")),
              std::string::npos)
        << output;
    home.Write("config/card.ini", "[Card]\r\nType=smartcard\r\n");
    EXPECT_EQ(Run({}), 2);
    EXPECT_NE(output.find("Type=smartcard is neither software nor pkcs11"), std::string::npos) << output;
    home.Write("config/card.ini", "[Card]\r\nType=pkcs11\r\n");
    EXPECT_EQ(Run({}), 2);
    EXPECT_NE(output.find("Type=pkcs11 needs Module="), std::string::npos) << output;
}

}  // namespace
