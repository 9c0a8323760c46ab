// What the PKCS#11 card costs the send pass, on a SoftHSM2 token made for the run: raw C_SignInit +
// C_Sign calls over a SHA-256 digest on the same token as the baseline, then ChangeSign with the
// session kept open (as within a pattern run: host digest, the token's signature, r||s to DER, base64),
// and ChangeSign opening and closing the session and logging in again for every message (what a
// session per message would cost). Messages per second are the items_per_second counter.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "log/HVLog.h"
#include "platform/Clock.h"
#include "transport/CardSigner.h"
#include "transport/Pkcs11Card.h"
#include "transport/Pkcs11Provision.h"

namespace {

constexpr std::string_view kPin = "246813";

// A SoftHSM2 configuration, a token holding a P-256 key and a message, in a temporary home made once.
struct TokenHome {
    TokenHome() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "station-bench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        logs::HVLogConfigure(dir + "/", platform::DefaultClock());
        std::string error, cert;
        std::string conf = transport::WriteSoftHsmConfig(dir + "/softhsm", error);
        module = transport::SoftHsmModulePath();
        if (conf.empty() || module.empty()) std::abort();
        ::setenv("SOFTHSM2_CONF", conf.c_str(), 1);
        transport::TokenRequest request{
            module, "bench", "bench key", "bench", transport::TokenRequest::Key::EcP256, 30};
        if (transport::MakeToken(request, "97531864", kPin, cert, error) != 0) std::abort();
        message.assign(2048, 'M');  // a header block and a long declaration line
    }
    ~TokenHome() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir, module, message;
};

TokenHome& Home() {
    static TokenHome home;
    return home;
}

void RawCSign(benchmark::State& state) {
    transport::Pkcs11Module module;
    if (module.Load(Home().module) != 0) std::abort();
    CK_RV rv;
    auto slot = module.FindTokenSlot("bench", rv);
    CK_SESSION_HANDLE session;
    std::string pin(kPin);
    if (!slot || module->C_OpenSession(*slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK ||
        module->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size()) != CKR_OK)
        std::abort();
    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    auto keys = transport::FindObjects(module, session, {{CKA_CLASS, &keyClass, sizeof keyClass}}, rv);
    if (keys.empty()) std::abort();
    std::array<unsigned char, 32> digest{};
    std::array<unsigned char, 132> signature{};
    CK_MECHANISM mechanism{CKM_ECDSA, nullptr, 0};
    for (auto _ : state) {
        unsigned int digestLength = 0;
        EVP_Digest(Home().message.data(), Home().message.size(), digest.data(), &digestLength, EVP_sha256(),
                   nullptr);
        CK_ULONG length = signature.size();
        if (module->C_SignInit(session, &mechanism, keys.front()) != CKR_OK ||
            module->C_Sign(session, digest.data(), digestLength, signature.data(), &length) != CKR_OK)
            std::abort();
        benchmark::DoNotOptimize(signature);
    }
    module->C_Logout(session);
    module->C_CloseSession(session);
    state.SetItemsProcessed(state.iterations());
}

void ChangeSignSessionOpen(benchmark::State& state) {
    transport::Pkcs11Card card({Home().module, "bench", ""});
    transport::CardSigner signer(card);
    std::string text;
    for (auto _ : state) {
        std::size_t length = 200;
        if (signer.ChangeSign(Home().message, text, length, kPin) != 0) std::abort();
        benchmark::DoNotOptimize(text);
    }
    signer.ClearSignEnv();
    state.SetItemsProcessed(state.iterations());
}

void ChangeSignSessionPerMessage(benchmark::State& state) {
    transport::Pkcs11Card card({Home().module, "bench", ""});
    transport::CardSigner signer(card);
    std::string text;
    for (auto _ : state) {
        std::size_t length = 200;
        if (signer.ChangeSign(Home().message, text, length, kPin) != 0) std::abort();
        signer.ClearSignEnv();
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(RawCSign);
BENCHMARK(ChangeSignSessionOpen);
BENCHMARK(ChangeSignSessionPerMessage);
BENCHMARK_MAIN();
