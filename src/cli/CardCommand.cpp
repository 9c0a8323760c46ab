// stationctl card: shows the card the station signs with (the software card or a PKCS#11 token, as
// config/card.ini says), read without the PIN. stationctl card init: makes the software card, a P-256
// key sealed with the card's PIN and its self-signed certificate. The PIN comes from a file (or
// standard input), never from the command line, where other users of the machine could read it, and it
// is never printed.
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Home.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/OutsideText.h"
#include "settings/CardSettings.h"
#include "transport/OpenSsl.h"
#include "transport/Pkcs11Card.h"
#include "transport/SoftwareCard.h"

namespace cli {
namespace {

// Ten times 365, leap days not counted; the "ten years" in the help text of init has to change
// with it.
constexpr int kValidDays = 3650;

constexpr const char* kDescription =
    "Without a subcommand: shows the card the station in the current directory signs with, as\n"
    "config/card.ini chooses: the software card's files, or the PKCS#11 module, the token's label, model\n"
    "and serial number, the key's type; then the certificate's subject, issuer, validity and SHA-256\n"
    "fingerprint. The PIN is not asked for and not shown.\n";

constexpr const char* kInitDescription =
    "init makes a software IC card: a new P-256 key sealed with the card's PIN (DIR/card.key, readable by\n"
    "its owner only) and its self-signed certificate (DIR/card.cer, valid for ten years), which the\n"
    "data centre checks the station's signatures against.\n"
    "usage: stationctl card init --pin-file FILE [--out DIR] [--subject CN] [--force]\n";

constexpr const char* kFooter =
    "Exit status: 0 card shown / written, 1 the card could not be opened, 2 usage error, the card\n"
    "settings are wrong or the card could not be written.\n";

// Returns the exit status so that callers can write return Fail(...). It serves the failures of
// init and wrong card settings; a token that cannot be opened ends with kExitFaults instead.
int Fail(const std::string& text) {
    std::fprintf(stderr, "stationctl card: %s\n", text.c_str());
    return kExitUsage;
}

// The parser writes into these fields through references bound in Define. An empty outDir means
// the station's own card directory, filled in by Init; the subject keeps its default when the
// option is not given.
struct Options {
    std::string pinFile, outDir, subject = "station";
    bool force = false;
};

// The first line of the PIN file without its line end; 0 or the error.
int ReadPin(const std::string& file, std::string& pin) {
    std::string content;
    if (file == "-") {
        // Standard input is read to its end, not just to the first line, so at a terminal the
        // operator has to close it.
        content.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else if (int e = platform::ReadWholeFile(file, content)) {
        return e;
    }
    // Without a newline find gives npos and substr takes the whole content. "1234\r\nnote" gives
    // "1234": the cut at the newline leaves "1234\r", and the next line drops the one carriage
    // return.
    pin = content.substr(0, content.find('\n'));
    if (!pin.empty() && pin.back() == '\r') pin.pop_back();
    // The buffer still holds the PIN. OPENSSL_cleanse is used because the compiler may drop an
    // ordinary overwrite of memory that is not read again.
    OPENSSL_cleanse(content.data(), content.size());
    return 0;
}

// Takes the options by value because it fills in outDir. The steps run from harmless to lasting:
// look for an existing card, read the PIN, make the directory, write the card. A refusal or an
// unreadable PIN file therefore leaves the disk as it was.
int Init(Options opt) {
    if (opt.outDir.empty()) opt.outDir = Home().CardDir();
    transport::CardFiles files = transport::CardFiles::InDirectory(opt.outDir);
    // One of the two files is enough to refuse, so a key whose certificate has been lost is not
    // overwritten without --force.
    if (!opt.force && (platform::FileExists(files.keyFile) || platform::FileExists(files.certFile)))
        return Fail("a card is already in " + opt.outDir + "; use --force to replace it (its key is lost)");
    std::string pin;
    if (int e = ReadPin(opt.pinFile, pin))
        return Fail("cannot read " + opt.pinFile + ": " + platform::ErrorText(e));
    if (int e = platform::CreateDirectories(opt.outDir))
        return Fail("cannot create " + opt.outDir + ": " + platform::ErrorText(e));
    std::string error;
    int r =
        transport::CreateSoftwareCard(files, pin, opt.subject, platform::DefaultClock(), kValidDays, error);
    // Wiped before the result is looked at, so success and failure of the card's creation both
    // pass through here.
    OPENSSL_cleanse(pin.data(), pin.size());
    if (r != 0) return Fail(error);
    // The certificate is read back from the disk, so the fingerprint shown is that of the file the
    // data centre will be given.
    std::string cert;
    platform::ReadWholeFile(files.certFile, cert);
    std::printf("card key:         %s (sealed with the PIN, owner only)\n", files.keyFile.c_str());
    std::printf("card certificate: %s (CN=%s, %d days)\n", files.certFile.c_str(), opt.subject.c_str(),
                kValidDays);
    std::printf("SHA-256 fingerprint: %s\n", transport::CertificateFingerprint(cert).c_str());
    return kExitOk;
}

// Prints the name into a memory BIO and copies it out; empty on failure. Taking
// ASN1_STRFLGS_ESC_MSB out of the one-line format keeps bytes from 0x80 up as they are, so a
// Chinese name stays readable instead of becoming backslash escapes. Control characters are left
// to the caller.
std::string NameText(const X509_NAME* name) {
    transport::ossl::Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB) < 0)
        return {};
    // The pointer leads into the BIO's own memory, which has no terminating NUL and goes away with
    // the BIO, so the text is copied by its length.
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

// Gives OpenSSL's readable form, such as "May  6 09:00:00 2026 GMT", or an empty string on
// failure.
std::string TimeText(const ASN1_TIME* time) {
    transport::ossl::Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || ASN1_TIME_print(bio.get(), time) != 1) return {};
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

// Empty or unparsable bytes give the "none" line, so callers pass on whatever they have read.
// Nothing is returned: a missing certificate does not change the exit status.
void PrintCertificate(const std::string& bytes, const std::string& where) {
    transport::ossl::Cert cert = transport::ossl::ParseCertificate(bytes);
    // A failed parse can leave entries in OpenSSL's error queue for this thread, where a later
    // check could take them for its own.
    ERR_clear_error();
    if (!cert) {
        std::printf("certificate:      none (%s)\n", where.c_str());
        return;
    }
    std::printf("certificate:      %s\n", where.c_str());
    std::printf("  subject:        %s\n",
                platform::EscapeControlsForTerminal(NameText(X509_get_subject_name(cert.get()))).c_str());
    std::printf("  issuer:         %s\n",
                platform::EscapeControlsForTerminal(NameText(X509_get_issuer_name(cert.get()))).c_str());
    std::printf("  valid:          %s to %s\n", TimeText(X509_get0_notBefore(cert.get())).c_str(),
                TimeText(X509_get0_notAfter(cert.get())).c_str());
    std::printf("  SHA-256:        %s\n", transport::CertificateFingerprint(bytes).c_str());
}

// Describes the card in one of two ways, by the kind the settings name. Lines are printed as facts
// become known, so a token that fails to open still leaves its module path on the screen.
int Show() {
    std::string home = Home().Dir();
    settings::CardSettings card;
    std::string error;
    if (settings::ReadCardSettings(home, card, error) != 0) return Fail(error);
    if (card.kind == settings::CardSettings::Kind::Software) {
        // The same directory Init uses by default; a card written elsewhere with --out is not
        // looked for there.
        transport::CardFiles files = transport::CardFiles::InDirectory(Home().CardDir());
        std::printf("card:             software (%s)\n", files.keyFile.c_str());
        // Only the file's existence is tested, as opening the key would take the PIN. A missing
        // key is reported in the text and the status stays kExitOk.
        std::printf("key:              %s\n", platform::FileExists(files.keyFile)
                                                  ? "EC P-256, sealed with the PIN"
                                                  : "missing (stationctl card init makes one)");
        std::string cert;
        platform::ReadWholeFile(files.certFile, cert);
        PrintCertificate(cert, files.certFile);
        return kExitOk;
    }
    transport::Pkcs11Card token({card.module, card.tokenLabel, card.keyLabel, card.keyId});
    transport::Pkcs11CardView view;
    std::printf("card:             PKCS#11 token\n");
    std::printf("module:           %s\n", card.module.c_str());
    if (int code = token.Describe(view)) {
        // The card's error texts are GBK, the command's output is UTF-8.
        std::fprintf(stderr, "stationctl card: %s\n", platform::GbkToUtf8(token.SpcGetErrMsg(code)).c_str());
        return kExitFaults;
    }
    // the token's texts are the token maker's: shown, never obeyed by the terminal
    auto shown = [](const std::string& s) { return platform::EscapeControlsForTerminal(s); };
    std::printf("token:            %s (%s, serial %s)\n", shown(view.tokenLabel).c_str(),
                shown(view.tokenModel).c_str(), shown(view.tokenSerial).c_str());
    if (!view.ambiguousIds.empty()) {
        std::string ids;
        // Each id brings its own leading space, so the format has none after the colon: ids 01 and
        // 02 print as "(CKA_ID: 01 02)".
        for (const auto& id : view.ambiguousIds) ids += " " + id;
        std::printf(
            "key:              %zu keys answer the card settings (CKA_ID:%s): the station refuses to "
            "choose; name one with KeyId= in config/card.ini\n",
            view.ambiguousIds.size(), ids.c_str());
        return kExitFaults;
    }
    // The label comes from the settings, not from the token, and is left out when none is set. The
    // temporary strings behind the c_str() calls live until the whole printf call has ended.
    std::printf("key:              %s%s\n",
                card.keyLabel.empty() ? "" : ("\"" + shown(card.keyLabel) + "\" ").c_str(),
                view.keyKind.empty() ? "(type shown after login only)" : view.keyKind.c_str());
    PrintCertificate(view.certificate, "on the token, the key's by its CKA_ID");
    return kExitOk;
}

// In CLI11 the text a validator returns is the error, and an empty one means accepted. required()
// only asks that the option is present, so --pin-file "" would pass without this check.
CLI::Validator NotEmpty() {
    return CLI::Validator([](std::string& v) { return v.empty() ? std::string("must not be empty") : ""; },
                          "");
}

// Declares the options and returns the function that runs the command once parsing is done. The
// options are held by a shared_ptr because the parser writes to them after Define has returned;
// the returned lambda's copy keeps them alive.
RunFn Define(CLI::App& app) {
    auto opt = std::make_shared<Options>();
    app.description(kDescription);
    app.footer(kFooter);
    // None or one: the bare command is valid and shows the card.
    app.require_subcommand(0, 1);
    CLI::App* init = app.add_subcommand("init", kInitDescription);
    init->add_option(
            "--pin-file", opt->pinFile,
            "the PIN is the first line of FILE ('-': standard input); 1 to 20 characters, the same PIN "
            "the station's settings hold")
        ->type_name("FILE")
        ->required()
        ->check(NotEmpty());
    init->add_option(
            "--out", opt->outDir,
            "where the card is written (default: card/ in the current directory, the station's home); "
            "created when missing")
        ->type_name("DIR");
    init->add_option("--subject", opt->subject, "common name of the certificate (default: station)")
        ->type_name("CN")
        ->check(NotEmpty());
    init->add_flag("--force", opt->force, "replace a card already in DIR (its key is lost)");
    // not offered, only answered: a PIN typed on the command line is seen by every user of the machine
    init->add_option("--pin,--password")
        ->expected(0, 1)
        ->group("")
        ->check(CLI::Validator(
            [](std::string&) {
                // The fixed text leaves out the value that was typed, so this message does not
                // repeat a PIN on the screen.
                return std::string(
                    "the PIN is never taken on the command line: write it to a file and use "
                    "--pin-file");
            },
            ""));
    // parsed() is asked when the lambda runs, as it is still false while Define is building the
    // command. The init pointer belongs to app, so the lambda must not be called after app is
    // gone.
    return [opt, init] { return init->parsed() ? Init(*opt) : Show(); };
}

// Constructing this object at program start hands over the name, the summary and Define. Define is
// local to this file, so this pointer is the way the rest of the program reaches it.
const CommandRegistrar kRegistrar("card",
                                  "shows the card in use; card init: creates the software IC card and its "
                                  "certificate",
                                  &Define);

}  // namespace
}  // namespace cli
