/*
 * Wires one station's MQ library, card, signer and transport together and hands them to the passes
 * as one bundle. Both constructors differ only in who owns the MQ library. Members are built in
 * declaration order, each from earlier ones: the transport needs library_, the signer needs card_,
 * and send_ needs both results, so reordering the declarations would bind to objects not yet
 * built.
 */
#include "upload/PassServices.h"

#include "log/HVLog.h"
#include "platform/HomeLayout.h"
#include "settings/CardSettings.h"
#include "settings/SecretStore.h"
#include "transport/Pkcs11Card.h"

namespace upload {
namespace {

transport::TransportOptions OptionsFor(const settings::Station& station) {
    transport::TransportOptions options;
    options.certificateFile = platform::HomeLayout(station.HomeDir).PortCertificate();
    // The secret store logs under the station's module, or under the exp module when the station
    // names none.
    std::string module = station.LogModuleName.empty() ? transport::kExpLogModule : station.LogModuleName;
    settings::SecretStore store = settings::SecretStore::ForHome(station.HomeDir, module);
    int r = store.Get(settings::kSecurePasswordSecret, options.securePassword);
    if (r == settings::kSecretMissing)
        HVLog(transport::kExpLogModule,
              "安全对象口令未设置（stationctl settings set-password），回执验签将失败");
    return options;
}

}  // namespace

transport::CardFiles StationCard(const settings::Station& station) {
    return transport::CardFiles::InDirectory(platform::HomeLayout(station.HomeDir).CardDir());
}

std::unique_ptr<transport::CardInterface> MakeStationCard(const settings::Station& station) {
    settings::CardSettings card;
    std::string error;
    if (settings::ReadCardSettings(station.HomeDir, card, error) != 0) {
        HVLog(transport::kExpLogModule, "卡设置错误[%s]", error.c_str());
        // Forcing this kind keeps unreadable settings from selecting the software card below.
        card.kind = settings::CardSettings::Kind::Pkcs11;
    }
    if (card.kind == settings::CardSettings::Kind::Software)
        return std::make_unique<transport::SoftwareCard>(StationCard(station));
    return std::make_unique<transport::Pkcs11Card>(
        transport::Pkcs11CardConfig{card.module, card.tokenLabel, card.keyLabel, card.keyId});
}

PassServices::PassServices(const settings::Station& station, mqcontrol::MqLibrary& mq,
                           const platform::Clock& clock)
    : mq_(mq),
      clock_(clock),
      library_(mq_),
      card_(MakeStationCard(station)),
      signer_(*card_),
      transport_(std::make_unique<transport::Transport>(library_, OptionsFor(station))),
      send_{*transport_, signer_, clock_, {}} {}

// ownMq_ is declared before mq_, so the library exists when the reference binds; in the other
// constructor ownMq_ stays null.
PassServices::PassServices(const settings::Station& station, const platform::Clock& clock)
    : ownMq_(std::make_unique<mqcontrol::MqLibrary>()),
      mq_(*ownMq_),
      clock_(clock),
      library_(mq_),
      card_(MakeStationCard(station)),
      signer_(*card_),
      transport_(std::make_unique<transport::Transport>(library_, OptionsFor(station))),
      send_{*transport_, signer_, clock_, {}} {}

PassServices::~PassServices() {
    // The transport disconnects from MQ before the library it calls goes away.
    transport_.reset();
    // The destructor body runs before members are destroyed, so the signer and the card it refers
    // to still exist here.
    signer_.ClearSignEnv();
}

}  // namespace upload
