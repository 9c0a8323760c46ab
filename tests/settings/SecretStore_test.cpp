#include "settings/SecretStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "StationHome.h"
#include "platform/Environment.h"
#include "platform/PrivateFile.h"
#include "support/PosixOnly.h"

using namespace settings;

namespace {

// Gives the permission bits alone, or -1 when stat fails, so a missing file never matches an
// expected mode.
int Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

}  // namespace

// A store another user owns could be read or replaced by that user whatever its mode; and a service
// may be given the PIN as a systemd credential, which then comes before the file.
TEST(SecretStore, AStoreOfAnotherUserIsRefusedAndACredentialComesFirst) {
    POSIX_ONLY("file owners; systemd credentials");
    settings_test::StationHome s;
    SecretStore store = SecretStore::ForHome(s.home.Path(), "MFT");
    ASSERT_EQ(store.Put(kPinSecret, "5678"), 0);
    std::string value;

    s.home.Write("credentials/IcCodePwd", "24680\n");
    platform::SetEnv("CREDENTIALS_DIRECTORY", s.home.File("credentials").c_str());
    EXPECT_EQ(store.Get(kPinSecret, value), 0);
    EXPECT_EQ(value, "24680") << "the credential, its line end cut";
    EXPECT_EQ(store.Get(kSecurePasswordSecret, value), kSecretMissing) << "no credential, no entry";
    platform::UnsetEnv("CREDENTIALS_DIRECTORY");
    EXPECT_EQ(store.Get(kPinSecret, value), 0);
    EXPECT_EQ(value, "5678");

#ifndef _WIN32
    if (::geteuid() != 0) GTEST_SKIP() << "giving the store to another user needs root";
    ASSERT_EQ(::chown(store.Path().c_str(), 65534, 65534), 0);
    EXPECT_EQ(store.Get(kPinSecret, value), kSecretStoreExposed);
    EXPECT_EQ(value, "");
    EXPECT_NE(s.DayLog("MFT").find("不属于本用户"), std::string::npos);
#endif
}

TEST(SecretStore, KeepsEachSecretExactlyInAFileOnlyItsOwnerCanReach) {
    POSIX_ONLY("mode 0600; PrivateFileWin_test checks the owner-only ACL");
    settings_test::StationHome s;
    SecretStore store = SecretStore::ForHome(s.home.Path(), "MFT");
    EXPECT_EQ(store.Path(), s.home.File("config/secret.ini"));
    std::string value = "left over";
    EXPECT_EQ(store.Get(kPinSecret, value), kSecretMissing);  // nothing stored, nothing built in
    EXPECT_EQ(value, "");

    ASSERT_EQ(store.Put(kPinSecret, " 12=34 "), 0);
    ASSERT_EQ(store.Put(kSecurePasswordSecret, "ab#1"), 0);
    ASSERT_EQ(store.Put(kPinSecret, "5678"), 0);  // replaced, the other one kept
    EXPECT_EQ(Mode(store.Path()), 0600);
    EXPECT_EQ(store.Get(kPinSecret, value), 0);
    EXPECT_EQ(value, "5678");
    EXPECT_EQ(store.Get(kSecurePasswordSecret, value), 0);
    EXPECT_EQ(value, "ab#1");

    ASSERT_EQ(store.Put(kSecurePasswordSecret, " 12=34 "), 0);
    EXPECT_EQ(SecretStore::ForHome(s.home.Dir(), "MFT").Get(kSecurePasswordSecret, value), 0);
    EXPECT_EQ(value, " 12=34 ");  // blanks and '=' inside a value stay as they are
    ASSERT_EQ(store.Put(kPinSecret, ""), 0);
    EXPECT_EQ(store.Get(kPinSecret, value), kSecretMissing);

    // a comment line is no secret, not even one that reads like the mark of sealed text: kept, it
    // would come first once the secret before it is replaced, and the store could not be read again
    ASSERT_EQ(platform::WritePrivateFileAtomically(store.Path(), "IcCodePwd=1\r\n#sealed=dpapi\r\n"), 0);
    ASSERT_EQ(store.Put(kPinSecret, "482913"), 0);
    EXPECT_EQ(store.Get(kPinSecret, value), 0);
    EXPECT_EQ(value, "482913");

    EXPECT_EQ(store.Put(kPinSecret, "12\r\n34"), kSecretInvalid);
    EXPECT_EQ(store.Put("a=b", "1"), kSecretInvalid);
    EXPECT_EQ(store.Put("", "1"), kSecretInvalid);
}

TEST(SecretStore, RefusesAStoreThatOthersCanReachAndNeverLogsASecret) {
    POSIX_ONLY("chmod; PrivateFileWin_test refuses a file others may read");
    settings_test::StationHome s;
    SecretStore store = SecretStore::ForHome(s.home.Path(), "MFT");
    ASSERT_EQ(store.Put(kPinSecret, "864213"), 0);
    // Group read, others read, then group read and write; the last mode, 0660, is what the check
    // after the loop expects.
    for (int mode : {0640, 0604, 0660}) {
        ::chmod(store.Path().c_str(), mode);
        std::string value;
        EXPECT_EQ(store.Get(kPinSecret, value), kSecretStoreExposed) << mode;
        EXPECT_EQ(value, "");
        EXPECT_EQ(store.Put(kPinSecret, "1111"), kSecretStoreExposed) << mode;
    }
    EXPECT_EQ(Mode(store.Path()), 0660);  // an exposed store is not quietly overwritten
    std::string log = s.DayLog("MFT");
    EXPECT_NE(log.find("已拒绝使用"), std::string::npos);
    EXPECT_NE(log.find("chmod 600 " + store.Path()), std::string::npos);
    // Neither the stored secret nor the one refused in the loop may appear.
    EXPECT_EQ(log.find("864213"), std::string::npos);
    EXPECT_EQ(log.find("1111"), std::string::npos);

    ::chmod(store.Path().c_str(), 0600);
    std::string value;
    // With 0600 back, the first value returns, so the refused Puts changed nothing.
    EXPECT_EQ(store.Get(kPinSecret, value), 0);
    EXPECT_EQ(value, "864213");
}
