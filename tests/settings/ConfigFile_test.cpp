#include "settings/ConfigFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <set>

#include "StationHome.h"
#include "settings/SecretStore.h"
#include "support/PosixOnly.h"

using namespace settings;
using settings_test::kConfig;

namespace {

class ConfigFileTest : public ::testing::Test {
  protected:
    ConfigFileTest() { s.station.LogModuleName = "OLD"; }
    // Writes the text as the config file and loads it into emptied Settings, so nothing from an
    // earlier read can pass for a result. DownloadItemIndex lies outside Settings and is not
    // reset.
    int Read(std::string_view text) {
        s.WriteConfig(text);
        s.station.Settings = {};
        return ReadConfigFile(s.station);
    }
    // Gives the permission bits as a decimal number, so 0600 reads 384, or none if the store file
    // cannot be found.
    std::string StoreMode() const {
        struct stat st {};
        if (::stat(SecretStore::PathForHome(s.home.Path()).c_str(), &st) != 0) return "none";
        return std::to_string(st.st_mode & 0777);
    }
    settings_test::StationHome s;
};

// Changes only the first match. Without a match the text comes back unchanged, so from must be
// spelled exactly as in kConfig for a case to test anything.
std::string Replace(std::string_view text, std::string_view from, std::string_view to) {
    std::string out(text);
    auto at = out.find(from);
    if (at != std::string::npos) out.replace(at, from.size(), to);
    return out;
}

// Put in place of the opening [SYS] line, the 1100 filler characters push the block past the 1024
// at which it is refused.
const std::string kSysPad = "[SYS]\r\nPad=" + std::string(1100, 'x') + "\r\n";
// Takes the place of [/ITEMS] and therefore ends with it. After the three entries of kConfig these
// are the fourth, which still fits, and the fifth, which is refused.
const std::string kTwoMore =
    "[UPDIR]\r\nName=a\r\nDealMode=0\r\nUpdownloadPath=p\r\nErrDir=e\r\nBackupDir=b\r\nNote=n\r\n"
    "[EXTRA]\r\nName=a\r\nDealMode=0\r\nUpdownloadPath=p\r\nErrDir=e\r\nBackupDir=b\r\nNote=n\r\n[/ITEMS]";

}  // namespace

// Byte equality holds only while kConfig has the key order and line ends that WriteConfigFile
// produces, so a change to the written form needs the same change in kConfig.
TEST_F(ConfigFileTest, AWrittenFileReadsBackToTheSameRecordAndTheSameBytes) {
    ASSERT_EQ(Read(kConfig), 0);
    const SystemSettings loaded = s.station.Settings;
    EXPECT_EQ(loaded.ItemCount, 3);
    EXPECT_EQ(loaded.Items[1].UpdownloadPath, "/data/up2/");
    EXPECT_EQ(loaded.Items[2].ItemTag, "DWONDIR");
    EXPECT_EQ(loaded.uGetElapse, 60000);
    EXPECT_EQ(loaded.SystemName, "MFT");
    EXPECT_EQ(loaded.ErrMode, "1");
    EXPECT_EQ(s.station.DownloadItemIndex, 2);

    ASSERT_EQ(WriteConfigFile(s.station, loaded), 0);
    EXPECT_EQ(s.home.Read("config/config.ini"), kConfig);
    s.station.Settings = {};
    ASSERT_EQ(ReadConfigFile(s.station), 0);
    EXPECT_EQ(s.station.Settings, loaded);
}

TEST_F(ConfigFileTest, EachFaultOfTheFileHasItsOwnCode) {
    const std::string longPath = std::string(257, 'p');
    struct Case {
        const char* what;
        std::string text;
        int code;
        const char* logged;  // what the log line names, for faults beyond a missing key or block
    };
    // The cases that remove a key from an entry alter the last entry. A key is searched from the
    // tag onwards, so one removed from an earlier entry would be found in the next entry and give
    // no error.
    const Case cases[] = {
        {"no [ITEMS]", Replace(kConfig, "[ITEMS]", ""), kConfigNoItemsStart, nullptr},
        {"no [/ITEMS]", Replace(kConfig, "[/ITEMS]", ""), kConfigNoItemsEnd, nullptr},
        {"[/ITEMS] only before [ITEMS]", "[/ITEMS]" + Replace(kConfig, "[/ITEMS]", ""), kConfigNoItemsEnd,
         nullptr},
        {"no [SYS]", Replace(kConfig, "[SYS]", ""), kConfigNoSysStart, nullptr},
        {"no [/SYS]", Replace(kConfig, "[/SYS]", ""), kConfigNoSysEnd, nullptr},
        {"Name missing", Replace(kConfig, "Name=下载目录", "Nam=下载目录"), kConfigNoName, nullptr},
        {"DealMode missing", Replace(kConfig, "DealMode=1", ""), kConfigNoDealMode, nullptr},
        {"UpdownloadPath missing", Replace(kConfig, "UpdownloadPath=/data/down/", ""),
         kConfigNoUpdownloadPath, nullptr},
        {"ErrDir missing", Replace(kConfig, "ErrDir=/data/derr/", ""), kConfigNoErrDir, nullptr},
        {"BackupDir missing", Replace(kConfig, "BackupDir=/data/dbak/", ""), kConfigNoBackupDir, nullptr},
        {"Note missing", Replace(kConfig, "Note=回执", ""), kConfigNoNote, nullptr},
        {"uLogElapse missing", Replace(kConfig, "uLogElapse=", "uLogElapsed="), kConfigNoLogElapse, nullptr},
        {"uPutElapse missing", Replace(kConfig, "uPutElapse=", "uPut="), kConfigNoPutElapse, nullptr},
        {"uGetElapse missing", Replace(kConfig, "uGetElapse=", "uGet="), kConfigNoGetElapse, nullptr},
        {"SystemName missing", Replace(kConfig, "SystemName=", "Name ="), kConfigNoSystemName, nullptr},
        {"UpDownMode missing", Replace(kConfig, "UpDownMode=", "Mode="), kConfigNoUpDownMode, nullptr},
        {"ErrMode missing", Replace(kConfig, "ErrMode=", "Err="), kConfigNoErrMode, nullptr},
        {"no entry",
         "[ITEMS]\r\n[/ITEMS]\r\n[SYS]\r\nuLogElapse=1\r\nuPutElapse=1\r\nuGetElapse=1\r\n"
         "SystemName=M\r\nUpDownMode=0\r\nErrMode=0\r\n[/SYS]\r\n",
         kConfigNoItems, nullptr},
        {"Name too long", Replace(kConfig, "Name=下载目录", "Name=" + std::string(31, 'n')),
         kConfigNameTooLong, "第3项[DWONDIR]的Name值"},
        {"DealMode too long", Replace(kConfig, "DealMode=1", "DealMode=10"), kConfigDealModeTooLong,
         "DealMode"},
        {"UpdownloadPath too long", Replace(kConfig, "/data/down/", longPath), kConfigUpdownloadPathTooLong,
         "UpdownloadPath"},
        {"ErrDir too long", Replace(kConfig, "/data/derr/", longPath), kConfigErrDirTooLong, "ErrDir"},
        {"BackupDir too long", Replace(kConfig, "/data/dbak/", longPath), kConfigBackupDirTooLong,
         "BackupDir"},
        {"Note too long", Replace(kConfig, "Note=回执", "Note=" + longPath), kConfigNoteTooLong, "Note"},
        {"SystemName too long", Replace(kConfig, "SystemName=MFT", "SystemName=MFTMFTMFTMF"),
         kConfigSystemNameTooLong, "SystemName"},
        {"UpDownMode too long", Replace(kConfig, "UpDownMode=0", "UpDownMode=01"), kConfigUpDownModeTooLong,
         "UpDownMode"},
        {"ErrMode too long", Replace(kConfig, "ErrMode=1", "ErrMode=12"), kConfigErrModeTooLong, "ErrMode"},
        {"tag of 16", Replace(kConfig, "[DWONDIR]", "[DWONDIR_DWONDIRS]"), kConfigTagTooLong,
         "[DWONDIR_DWONDIRS]"},
        {"fifth entry", Replace(kConfig, "[/ITEMS]", kTwoMore), kConfigTooManyItems, "[EXTRA]"},
        {"PIN of 21", Replace(kConfig, "[/SYS]", "IcCodePwd=" + std::string(21, '7') + "\r\n[/SYS]"),
         kConfigPinTooLong, "IcCodePwd"},
        {"system block of 1024", Replace(kConfig, "[SYS]\r\n", kSysPad), kConfigSysBlockTooLong, "[SYS]"},
        {"file of 131072", std::string(kConfig) + std::string(kConfigFileCapacity - kConfig.size(), ' '),
         kConfigFileTooLarge, "131072"},
    };
    for (const Case& c : cases) {
        // The day log grows with the reads, so only the part beyond its old length belongs to this
        // case.
        std::string before = s.DayLog("OLD");
        EXPECT_EQ(Read(c.text), c.code) << c.what;
        std::string logged = s.DayLog("OLD").substr(before.size());
        if (c.logged) {
            EXPECT_NE(logged.find(c.logged), std::string::npos) << c.what << ": " << logged;
        }
    }
    EXPECT_EQ(s.station.DownloadItemIndex, 2);  // set by the entries read before the fault
    EXPECT_EQ(Read(std::string(kConfig) + std::string(kConfigFileCapacity - 1 - kConfig.size(), ' ')), 0);
    EXPECT_EQ(Read(Replace(kConfig, "[DWONDIR]", "[DWONDIR_DWONDIR]")), 0);  // 15 characters fit

    platform::RemoveFile(s.home.File("config/config.ini"));
    EXPECT_EQ(ReadConfigFile(s.station), kConfigCannotOpen);
    EXPECT_NE(s.DayLog("OLD").find("不能打开配置文件"), std::string::npos);
}

TEST_F(ConfigFileTest, KeysAreSearchedFromTheTagOnwardsAndValuesAreSingleTokens) {
    ASSERT_EQ(Read(Replace(kConfig, "Note=舱单\r\n", "")), 0);
    EXPECT_EQ(s.station.Settings.Items[0].Note, "报关单");  // the next entry's value, no error

    // The blanks skipped before a value include line ends, so an empty Name takes the next token.
    // The load still succeeds, as DealMode is searched from the tag again and is found in the line
    // just used as the name.
    ASSERT_EQ(Read(Replace(kConfig, "Name=上载目录", "Name=")), 0);
    EXPECT_EQ(s.station.Settings.Items[0].Name, "DealMode=0");  // the whole next line

    // A value ends at the first blank: /data/my dir/ is cut to /data/my without an error.
    ASSERT_EQ(Read(Replace(kConfig, "/data/up/", "/data/my dir/")), 0);
    EXPECT_EQ(s.station.Settings.Items[0].UpdownloadPath, "/data/my");

    // Leading blanks and tabs are skipped, the sign counts and reading stops at the x, giving -20.
    // Without digits the result is 0, and 99999999999 ends at the largest int; none of these is an
    // error.
    ASSERT_EQ(Read(Replace(kConfig, "uLogElapse=5000", "uLogElapse=  \t-20x")), 0);
    EXPECT_EQ(s.station.Settings.uLogElapse, -20);
    ASSERT_EQ(Read(Replace(kConfig, "uLogElapse=5000", "uLogElapse=abc")), 0);
    EXPECT_EQ(s.station.Settings.uLogElapse, 0);
    ASSERT_EQ(Read(Replace(kConfig, "uLogElapse=5000", "uLogElapse=99999999999")), 0);
    EXPECT_EQ(s.station.Settings.uLogElapse, 2147483647);
}

TEST_F(ConfigFileTest, EitherBlockOrderAnyKeyOrderAndLfLineEndsLoadAlike) {
    ASSERT_EQ(Read(kConfig), 0);
    const SystemSettings expected = s.station.Settings;
    // Splitting at [SYS] works because kConfig has its items block first.
    std::string items(kConfig.substr(0, kConfig.find("[SYS]")));
    std::string sys(kConfig.substr(kConfig.find("[SYS]")));
    std::string lf = sys + items;
    // Drops the carriage return of each pair and leaves the line feed; every pass removes one
    // pair, so the loop ends.
    for (auto at = lf.find("\r\n"); at != std::string::npos; at = lf.find("\r\n")) lf.erase(at, 1);
    const std::string variants[] = {
        sys + items,
        Replace(kConfig, "Name=上载目录\r\nDealMode=0", "DealMode=0\r\nName=上载目录"),
        lf,
    };
    for (const auto& v : variants) {
        ASSERT_EQ(Read(v), 0) << v;
        EXPECT_EQ(s.station.Settings, expected) << v;
    }
}

TEST_F(ConfigFileTest, TheLastDownloadEntryGivesTheIndexAndNoneKeepsThePreviousOne) {
    // Two entries now carry the download tag, and the later one, at index 2, wins.
    ASSERT_EQ(Read(Replace(kConfig, "[UPDIR]", "[DWONDIR]")), 0);
    EXPECT_EQ(s.station.DownloadItemIndex, 2);
    // A value other than 2, so an index left alone can be told from one set by the read.
    s.station.DownloadItemIndex = 1;
    ASSERT_EQ(Read(Replace(kConfig, "[DWONDIR]", "[dwondir]")), 0);  // compared exactly
    EXPECT_EQ(s.station.DownloadItemIndex, 1);
}

TEST_F(ConfigFileTest, AnOldPinLineIsReadAndMovedIntoTheStoreAtTheNextSave) {
    POSIX_ONLY("mode 0600 of the store");
    ASSERT_EQ(Read(Replace(kConfig, "[/SYS]", "IcCodePwd=135790\r\n[/SYS]")), 0);
    EXPECT_EQ(s.station.Settings.IcCodePwd, "135790");
    EXPECT_EQ(StoreMode(), "none");
    ASSERT_EQ(WriteConfigFile(s.station, s.station.Settings), 0);
    EXPECT_EQ(s.home.Read("config/config.ini"), kConfig);
    EXPECT_EQ(StoreMode(), "384");  // 0600

    ASSERT_EQ(Read(s.home.Read("config/config.ini")), 0);
    EXPECT_EQ(s.station.Settings.IcCodePwd, "135790");
    EXPECT_EQ(s.DayLog("OLD").find("135790"), std::string::npos);

    s.station.Settings.IcCodePwd.Assign("");  // an emptied PIN leaves the store
    ASSERT_EQ(WriteConfigFile(s.station, s.station.Settings), 0);
    ASSERT_EQ(Read(kConfig), 0);
    EXPECT_EQ(s.station.Settings.IcCodePwd, "");
}

TEST_F(ConfigFileTest, AStoreOthersCanReadIsRefused) {
    POSIX_ONLY("chmod; PrivateFileWin_test refuses a file others may read");
    SecretStore store = SecretStore::ForHome(s.home.Path(), "OLD");
    // The store must exist before its mode can be loosened. After that Read returns a code and
    // leaves the PIN empty.
    ASSERT_EQ(store.Put(kPinSecret, "2468"), 0);
    ::chmod(store.Path().c_str(), 0644);
    EXPECT_EQ(Read(kConfig), kConfigPinStoreRefused);
    EXPECT_EQ(s.station.Settings.IcCodePwd, "");
    // This code concerns the PIN alone: the config file is written all the same, so a caller must
    // not take it to mean that nothing was saved.
    EXPECT_EQ(WriteConfigFile(s.station, s.station.Settings), kConfigPinNotStored);
    EXPECT_EQ(s.home.Read("config/config.ini"), kConfig);  // the settings themselves are saved
    EXPECT_EQ(s.DayLog("OLD").find("2468"), std::string::npos);
}

// WriteConfigFile refuses what ReadConfigFile could not give back, such as /data/my dir/, which
// would read as /data/my. A refusal leaves the bytes of the existing file as they were.
TEST_F(ConfigFileTest, AValueThatWouldNotReadBackIsNotWritten) {
    ASSERT_EQ(Read(kConfig), 0);
    const SystemSettings good = s.station.Settings;
    struct Case {
        const char* what;
        void (*spoil)(SystemSettings&);
        const char* logged;
    };
    const Case cases[] = {
        {"blank in a path", [](SystemSettings& x) { x.Items[1].ErrDir = "/data/my dir/"; },
         "第2项[UPDIR]的ErrDir"},
        {"line end in a note", [](SystemSettings& x) { x.Items[0].Note = "a\r\nb"; }, "Note"},
        {"name too long", [](SystemSettings& x) { x.Items[2].Name = std::string(31, 'n'); }, "Name"},
        {"bracket in a tag", [](SystemSettings& x) { x.Items[0].ItemTag = "UP]DIR"; }, "UP]DIR"},
        {"system name too long", [](SystemSettings& x) { x.SystemName = "ABCDEFGHIJK"; }, "SystemName"},
    };
    for (const Case& c : cases) {
        SystemSettings bad = good;
        c.spoil(bad);
        EXPECT_EQ(WriteConfigFile(s.station, bad), kConfigValueNotWritable) << c.what;
        EXPECT_EQ(s.home.Read("config/config.ini"), kConfig) << c.what;
        EXPECT_NE(s.DayLog("OLD").find(c.logged), std::string::npos) << c.what;
    }
    // The record is good here, so the missing directory alone causes the failure, and it gives
    // another code than a refused value.
    s.station.HomeDir = s.home.File("nowhere");
    EXPECT_EQ(WriteConfigFile(s.station, good), kConfigCannotWrite);
    EXPECT_NE(s.DayLog("OLD").find("写配置文件失败"), std::string::npos);
}

// Feeds 3000 random texts to the reader. Each must return 0 or a code from the set; a new code for
// faulty content has to be added there, or this test fails when a text hits it.
TEST_F(ConfigFileTest, AnyContentLoadsOrIsRefusedWithACode) {
    // The file is written before each read and no store is created, so kConfigCannotOpen and
    // kConfigPinStoreRefused are left out and would count as failures. kConfigFileTooLarge is
    // absent too: 79 parts of 300 characters make only 23700.
    const std::set<int> known = {0,
                                 kConfigNoItemsStart,
                                 kConfigNoItemsEnd,
                                 kConfigNoSysStart,
                                 kConfigNoSysEnd,
                                 kConfigNoName,
                                 kConfigNameTooLong,
                                 kConfigNoDealMode,
                                 kConfigDealModeTooLong,
                                 kConfigNoUpdownloadPath,
                                 kConfigUpdownloadPathTooLong,
                                 kConfigNoErrDir,
                                 kConfigErrDirTooLong,
                                 kConfigNoBackupDir,
                                 kConfigBackupDirTooLong,
                                 kConfigNoNote,
                                 kConfigNoteTooLong,
                                 kConfigNoLogElapse,
                                 kConfigTagTooLong,
                                 kConfigNoPutElapse,
                                 kConfigTooManyItems,
                                 kConfigNoGetElapse,
                                 kConfigPinTooLong,
                                 kConfigNoSystemName,
                                 kConfigSystemNameTooLong,
                                 kConfigNoUpDownMode,
                                 kConfigUpDownModeTooLong,
                                 kConfigNoErrMode,
                                 kConfigErrModeTooLong,
                                 kConfigSysBlockTooLong,
                                 kConfigNoItems};
    // fragments of the grammar, so that random texts get past the block search now and then
    const std::string pieces[] = {"[ITEMS]",
                                  "[/ITEMS]",
                                  "[SYS]",
                                  "[/SYS]",
                                  "[",
                                  "]",
                                  "Name=",
                                  "DealMode=",
                                  "UpdownloadPath=",
                                  "ErrDir=",
                                  "BackupDir=",
                                  "Note=",
                                  "uLogElapse=",
                                  "uPutElapse=",
                                  "uGetElapse=",
                                  "SystemName=",
                                  "UpDownMode=",
                                  "ErrMode=",
                                  "IcCodePwd=",
                                  " ",
                                  "\r\n",
                                  "\t",
                                  std::string(1, '\0'),
                                  "DWONDIR",
                                  "12",
                                  std::string(300, 'x')};
    // The fixed seed gives the same texts on every run of a build, so a failing round can be
    // repeated.
    std::mt19937 rng(20260506);
    std::set<int> seen;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int parts = static_cast<int>(rng() % 80);
        for (int i = 0; i < parts; ++i) {
            // About one part in three is a random byte, which may be zero; the others are
            // fragments.
            if (rng() % 3 == 0) {
                text += static_cast<char>(rng() % 256);
            } else {
                text += pieces[rng() % std::size(pieces)];
            }
        }
        // Even rounds splice the text into the good file in place of a random piece of 0 to 39
        // characters, so that later checks are reached; odd rounds use it alone. Replace takes the
        // first match, so an empty piece puts the text at the very front.
        if (round % 2 == 0) text = Replace(kConfig, kConfig.substr(rng() % kConfig.size(), rng() % 40), text);
        int r = Read(text);
        EXPECT_TRUE(known.count(r)) << "code " << r;
        seen.insert(r);
    }
    EXPECT_GT(seen.size(), 10u);  // the texts reached deep into the grammar, not only the block search
}
