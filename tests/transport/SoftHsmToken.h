#pragma once
// SoftHSM2 tokens made by a test in its own temporary home: its own softhsm2.conf and token directory,
// named by SOFTHSM2_CONF for this process only while the test runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "ExpLogHome.h"
#include "TokenSigning.h"
#include "transport/Pkcs11Card.h"
#include "transport/Pkcs11Provision.h"

namespace testing_support {

inline constexpr std::string_view kTokenSoPin = "86420975";

class SoftHsmHome : public ExpLogHome {
  public:
    SoftHsmHome() {
        std::string error;
        conf = transport::WriteSoftHsmConfig(File("softhsm"), error);
        EXPECT_FALSE(conf.empty()) << error;
        ::setenv("SOFTHSM2_CONF", conf.c_str(), 1);
        module = transport::SoftHsmModulePath();
        EXPECT_FALSE(module.empty()) << "SoftHSM2 is not installed (scripts/setup.sh installs softhsm2)";
    }
    ~SoftHsmHome() { ::unsetenv("SOFTHSM2_CONF"); }

    // A new token labelled `label` holding `key`; returns the certificate (PEM) of an EC key.
    std::string MakeToken(const std::string& label,
                          transport::TokenRequest::Key key = transport::TokenRequest::Key::EcP256) const {
        transport::TokenRequest request{module, label, "station key", "test station", key, 30};
        std::string cert, error;
        EXPECT_EQ(transport::MakeToken(request, kTokenSoPin, kTokenPin, cert, error), 0) << error;
        return cert;
    }
    transport::Pkcs11CardConfig Card(const std::string& label) const { return {module, label, ""}; }

    std::string conf, module;
};

}  // namespace testing_support
