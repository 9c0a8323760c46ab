// The secret store on Windows: sealed with DPAPI for the account that writes it, so the file on disk
// holds no secret in clear; a store written before sealing is still read and is sealed at its next
// write; sealed text that does not open is refused, not taken for plain.
#include <gtest/gtest.h>

#include "StationHome.h"
#include "platform/FileSystem.h"
#include "platform/PrivateFile.h"
#include "platform/SealedText.h"
#include "settings/SecretStore.h"

using namespace settings;

namespace {

TEST(SecretStoreWin, TheFileIsSealedAndAnOldPlainStoreIsSealedAtItsNextWrite) {
    settings_test::StationHome s;
    SecretStore store = SecretStore::ForHome(s.home.Path(), "MFT");
    ASSERT_EQ(store.Put(kPinSecret, "PIN-97531"), 0);
    std::string onDisk, value;
    ASSERT_EQ(platform::ReadWholeFile(store.Path(), onDisk), 0);
    EXPECT_EQ(onDisk.rfind(platform::kSealedMarker, 0), 0u) << onDisk;
    EXPECT_EQ(onDisk.find("PIN-97531"), std::string::npos) << onDisk;
    EXPECT_EQ(onDisk.find("IcCodePwd"), std::string::npos) << "not even the names";
    EXPECT_EQ(store.Get(kPinSecret, value), 0);
    EXPECT_EQ(value, "PIN-97531");

    // as an earlier version left it: plain lines in a private file
    std::string plain = "IcCodePwd=11223\r\nSecurePassword=abcd\r\n";
    ASSERT_EQ(platform::RemoveFile(store.Path()), 0);
    ASSERT_EQ(platform::WritePrivateFileAtomically(store.Path(), plain), 0);
    EXPECT_EQ(store.Get(kPinSecret, value), 0);
    EXPECT_EQ(value, "11223");
    ASSERT_EQ(store.Put(kSecurePasswordSecret, "wxyz"), 0);
    ASSERT_EQ(platform::ReadWholeFile(store.Path(), onDisk), 0);
    EXPECT_EQ(onDisk.rfind(platform::kSealedMarker, 0), 0u) << onDisk;
    EXPECT_EQ(onDisk.find("11223"), std::string::npos) << onDisk;
    EXPECT_EQ(store.Get(kPinSecret, value), 0) << "the other secret kept";
    EXPECT_EQ(value, "11223");
    EXPECT_EQ(store.Get(kSecurePasswordSecret, value), 0);
    EXPECT_EQ(value, "wxyz");
}

TEST(SecretStoreWin, SealedTextThatDoesNotOpenIsRefused) {
    std::string sealed, plain;
    ASSERT_TRUE(platform::SealsText());
    ASSERT_EQ(platform::SealText("IcCodePwd=1234\r\n", sealed), 0);
    bool wasSealed = false;
    ASSERT_EQ(platform::OpenSealedText(sealed, plain, wasSealed), 0);
    EXPECT_TRUE(wasSealed);
    EXPECT_EQ(plain, "IcCodePwd=1234\r\n");

    // a byte changed near the end, where the blob's check value lies; half a file; no base64 at all
    std::string damaged = sealed;
    std::size_t at = damaged.find_last_not_of("=\r\n") - 3;
    damaged[at] = damaged[at] == 'A' ? 'B' : 'A';
    std::string half = sealed.substr(0, (platform::kSealedMarker.size() + sealed.size()) / 2);
    std::string notBase64 = std::string(platform::kSealedMarker) + "***\r\n";
    for (const std::string& text : {damaged, half, notBase64}) {
        EXPECT_NE(platform::OpenSealedText(text, plain, wasSealed), 0);
        EXPECT_TRUE(plain.empty());
    }

    settings_test::StationHome s;
    SecretStore store = SecretStore::ForHome(s.home.Path(), "MFT");
    ASSERT_EQ(store.Put(kPinSecret, "5555"), 0);
    ASSERT_EQ(platform::RemoveFile(store.Path()), 0);
    ASSERT_EQ(platform::WritePrivateFileAtomically(store.Path(), damaged), 0);
    std::string value = "left over";
    EXPECT_EQ(store.Get(kPinSecret, value), kSecretStoreUnreadable);
    EXPECT_TRUE(value.empty());
    EXPECT_EQ(store.Put(kPinSecret, "6666"), kSecretStoreUnreadable)
        << "a store it cannot open is not replaced";
}

}  // namespace
