/*
 * Checks the path layout of a home: each getter of HomeLayout is compared, as exact text, with the
 * place its file must have below the root. The first test runs one table of getters over two
 * spellings of the same root, and the next ones cover absolute settings, the root directory as a
 * home, and the directories derived from a date or a backup directory. Only the last test touches
 * the disk: it moves the process into a temporary home and back, to show that a layout keeps the
 * directory it was taken in.
 */
#include "platform/HomeLayout.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/FileSystem.h"
#include "support/TempHome.h"

using platform::HomeLayout;
using platform::PassKind;

namespace {

// Month 5 and day 6 have one digit each, so the expected 20260506 also proves the zero padding.
// The hour 23 turns up in no expected name: the names depend on the date alone.
platform::LocalTime Day() {
    platform::LocalTime t;
    t.year = 2026;
    t.month = 5;
    t.day = 6;
    t.hour = 23;
    return t;
}

}  // namespace

TEST(HomeLayout, EveryFileOfAHomeHasItsPlace) {
    struct Case {
        const char* what;
        // Wrapping every getter in the same signature lets those that need a module name, a day or
        // a PassKind share one table with the plain ones.
        std::function<std::string(const HomeLayout&)> path;
        const char* expected;  // below the home
    };
    // The directories end in a separator, except card/softhsm. The dated names differ by kind:
    // DayLog repeats the module (MFT20260506.log), RecordFile adds _file, AuxLog has the date
    // alone, and CheckLog lies directly in log/.
    const Case cases[] = {
        {"config dir", [](const HomeLayout& h) { return h.ConfigDir(); }, "config/"},
        {"config.ini", [](const HomeLayout& h) { return h.ConfigFile(); }, "config/config.ini"},
        {"port.ini", [](const HomeLayout& h) { return h.PortFile(); }, "config/port.ini"},
        {"card.ini", [](const HomeLayout& h) { return h.CardSettings(); }, "config/card.ini"},
        {"upload.ini", [](const HomeLayout& h) { return h.UploadOptions(); }, "config/upload.ini"},
        {"secret.ini", [](const HomeLayout& h) { return h.SecretFile(); }, "config/secret.ini"},
        {"registry.ini", [](const HomeLayout& h) { return h.RegistryFile(); }, "config/registry.ini"},
        {"VOZUririv.ini", [](const HomeLayout& h) { return h.AssistFile(); }, "config/VOZUririv.ini"},
        {"card dir", [](const HomeLayout& h) { return h.CardDir(); }, "card/"},
        {"softhsm", [](const HomeLayout& h) { return h.SoftHsmDir(); }, "card/softhsm"},
        {"port.cer", [](const HomeLayout& h) { return h.PortCertificate(); }, "port.cer"},
        {"log dir", [](const HomeLayout& h) { return h.LogDir(); }, "log/"},
        {"module log dir", [](const HomeLayout& h) { return h.ModuleLogDir("MFT"); }, "log/MFT/"},
        {"day log", [](const HomeLayout& h) { return h.DayLog("MFT", Day()); }, "log/MFT/MFT20260506.log"},
        {"record file", [](const HomeLayout& h) { return h.RecordFile("exp", Day()); },
         "log/exp/exp20260506_file.log"},
        {"aux log", [](const HomeLayout& h) { return h.AuxLog("cfg", Day()); }, "log/cfg/20260506.log"},
        {"check log", [](const HomeLayout& h) { return h.CheckLog(Day()); }, "log/chklog20260506.log"},
        {"sent journal", [](const HomeLayout& h) { return h.SentJournal(); }, "log/upload-sent.log"},
        {"receive journal", [](const HomeLayout& h) { return h.ReceiveJournal(); }, "log/receive-batch.log"},
        {"mq scripts log", [](const HomeLayout& h) { return h.MqScriptsLog(); }, "log/mqscripts.log"},
        {"run dir", [](const HomeLayout& h) { return h.RunDir(); }, "run/"},
        {"send lock", [](const HomeLayout& h) { return h.PassLockFile(PassKind::Send); }, "run/send.lock"},
        {"receive lock", [](const HomeLayout& h) { return h.PassLockFile(PassKind::Receive); },
         "run/receive.lock"},
        {"send outcome", [](const HomeLayout& h) { return h.LastOutcome(PassKind::Send); }, "run/send.last"},
        {"receive outcome", [](const HomeLayout& h) { return h.LastOutcome(PassKind::Receive); },
         "run/receive.last"},
        {"mqrunning socket", [](const HomeLayout& h) { return h.MqRunningSocket(); }, "mqrunning.sock"},
        {"relative setting", [](const HomeLayout& h) { return h.Resolve("lib/token.so"); }, "lib/token.so"},
    };
    // the home given with and without its separator names the same files
    for (const char* root : {"/srv/station", "/srv/station/"}) {
        const HomeLayout home(root);
        // Root() has the separator and Dir() lacks it, whichever way the home was given; the paths
        // below are Root() plus the relative part.
        EXPECT_EQ(home.Root(), "/srv/station/");
        EXPECT_EQ(home.Dir(), "/srv/station");
        for (const Case& c : cases)
            EXPECT_EQ(c.path(home), std::string("/srv/station/") + c.expected) << c.what << " of " << root;
    }
}

TEST(HomeLayout, AbsoluteSettingsStayAndTheRootHomeKeepsOneSeparator) {
    EXPECT_EQ(HomeLayout("/srv/station").Resolve("/usr/lib/token.so"), "/usr/lib/token.so");
    // Dropping the separator here would leave an empty text, so Dir() keeps "/", and ConfigFile()
    // must not begin with two of them.
    const HomeLayout root("/");
    EXPECT_EQ(root.Dir(), "/");
    EXPECT_EQ(root.ConfigFile(), "/config/config.ini");
}

TEST(HomeLayout, DayAndQuarantineDirectoriesOfTheSettingsDirectories) {
    EXPECT_EQ(platform::DayDirectory("/data/bak/", Day()), "/data/bak/20260506/");
    struct Case {
        const char* backupDir;
        const char* quarantine;
    };
    // The quarantine is a sibling of the backup directory: the last component is replaced, so
    // /data/receipt-backup gives /data/quarantine/. A relative name without a parent stays
    // relative, and "/" has nothing to replace, so the name is put below it.
    const Case cases[] = {
        {"/data/receipt-backup/", "/data/quarantine/"},
        {"/data/receipt-backup", "/data/quarantine/"},
        {"receipt-backup/", "quarantine/"},
        {"/", "/quarantine/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::QuarantineDirectory(c.backupDir), c.quarantine) << c.backupDir;
}

TEST(HomeLayout, TheCurrentDirectoryBecomesAHomeOnlyWhenAsked) {
    testing_support::TempHome home;
    const std::string previous = platform::GetCurrentDirectory();
    ASSERT_EQ(platform::SetCurrentDirectory(home.Path()), 0);
    const HomeLayout taken = HomeLayout::CurrentDirectory();
    // The working directory belongs to the whole process, so it is put back before the layout is
    // checked. This order also makes the checks mean something: a layout that looked the directory
    // up late would now answer with the previous one.
    ASSERT_EQ(platform::SetCurrentDirectory(previous), 0);
    EXPECT_EQ(taken.Dir(), home.Path());
    EXPECT_EQ(taken.ConfigFile(), home.File("config/config.ini")) << "the home stays where it was taken";
}
