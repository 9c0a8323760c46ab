// What signing costs the send pass: raw OpenSSL signing with the card's key as the baseline, then
// ChangeSign with the environment kept open (as within a pattern run), ChangeSign reopening the card
// for every message (PIN decryption each time), and ChangeSign followed by the receiving side's check
// (reading port.cer and writing its day-log line each time) against a raw OpenSSL verification.
#include <benchmark/benchmark.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "log/HVLog.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "transport/CardSigner.h"
#include "transport/Signature.h"
#include "transport/SoftwareCard.h"
#include "transport/Transport.h"

namespace {

constexpr const char* kPin = "246813";

// A card, a transport configuration and a message in a temporary home, made once.
struct BenchHome {
    BenchHome() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "station-bench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        logs::HVLogConfigure(dir + "/", platform::DefaultClock());
        files = transport::CardFiles::InDirectory(dir);
        std::string error;
        if (transport::CreateSoftwareCard(files, kPin, "bench", platform::DefaultClock(), 30, error) != 0)
            std::abort();
        platform::CreateDirectories(dir + "/config");
        platform::WriteWholeFile(dir + "/config/zez2a.ini", "[ENT201]\r\nSignType=1\r\nqName=Q\r\n");
        message.assign(2048, 'M');  // a header block and a long declaration line
    }
    ~BenchHome() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir, message;
    transport::CardFiles files;
};

BenchHome& Home() {
    static BenchHome home;
    return home;
}

void RawOpenSslSign(benchmark::State& state) {
    std::string pem;
    platform::ReadWholeFile(Home().files.keyFile, pem);
    transport::ossl::Bio bio = transport::ossl::MemoryBio(pem);
    transport::ossl::Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>(kPin)));
    std::string why;
    for (auto _ : state) benchmark::DoNotOptimize(transport::SignSha256(key.get(), Home().message, why));
}

void RawOpenSslVerify(benchmark::State& state) {
    std::string pem, cert, why;
    platform::ReadWholeFile(Home().files.keyFile, pem);
    platform::ReadWholeFile(Home().files.certFile, cert);
    transport::ossl::Bio bio = transport::ossl::MemoryBio(pem);
    transport::ossl::Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>(kPin)));
    std::string signature = *transport::SignSha256(key.get(), Home().message, why);
    for (auto _ : state)
        if (transport::VerifyWithCertificate(cert, Home().message, signature, why) != transport::kVerifyOk)
            state.SkipWithError("verify failed");
}

void ChangeSignOpenEnvironment(benchmark::State& state) {
    transport::SoftwareCard card(Home().files);
    transport::CardSigner signer(card);
    std::string text;
    for (auto _ : state) {
        std::size_t length = 200;
        if (signer.ChangeSign(Home().message, text, length, kPin) != 0)
            state.SkipWithError("ChangeSign failed");
    }
}

void ChangeSignReopeningTheCard(benchmark::State& state) {
    transport::SoftwareCard card(Home().files);
    transport::CardSigner signer(card);
    std::string text;
    for (auto _ : state) {
        std::size_t length = 200;
        if (signer.ChangeSign(Home().message, text, length, kPin) != 0)
            state.SkipWithError("ChangeSign failed");
        signer.ClearSignEnv();
    }
}

void ChangeSignThenExpVerifySign(benchmark::State& state) {
    transport::SoftwareCard card(Home().files);
    transport::CardSigner signer(card);
    mqcontrol::MqEntryPoints noMq;  // the check never reaches a queue
    transport::HvLibrary lib(noMq);
    transport::TransportOptions options;
    options.transportHome = [] { return std::optional<std::string>(Home().dir); };
    options.certificateFile = Home().files.certFile;
    options.securePassword = "b3n4";
    transport::Transport transport(lib, options);
    std::string text;
    for (auto _ : state) {
        std::size_t length = 200;
        if (signer.ChangeSign(Home().message, text, length, kPin) != 0 ||
            transport.ExpVerifySign(text, Home().message) != 0)
            state.SkipWithError("sign or verify failed");
    }
}

BENCHMARK(RawOpenSslSign);
BENCHMARK(RawOpenSslVerify);
BENCHMARK(ChangeSignOpenEnvironment);
BENCHMARK(ChangeSignReopeningTheCard);
BENCHMARK(ChangeSignThenExpVerifySign);

}  // namespace

BENCHMARK_MAIN();
