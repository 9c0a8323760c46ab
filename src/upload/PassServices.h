#pragma once
// What the send and receive passes reach the outside through, built for one station as the console and
// stationctl run it: the MQ library, the transport library and its wrappers with the secure object's
// password from the secret store, and the card the home's card settings choose (the software card in
// card/ unless config/card.ini names a PKCS#11 module). The objects
// live as long as this one, so the transport's handles and MQ connection can outlast one call.
#include <memory>
#include <string>

#include "mqcontrol/MqLibrary.h"
#include "platform/Clock.h"
#include "settings/SystemSettings.h"
#include "transport/CardSigner.h"
#include "transport/HvLibrary.h"
#include "transport/SoftwareCard.h"
#include "transport/Transport.h"
#include "upload/SendPass.h"

namespace upload {

class PassServices {
  public:
    // Over an MQ library the caller keeps (the console shares its own with the channel monitor). The
    // secure password is read from the secret store of the station's home now; a missing one is
    // logged and makes every signature check of received messages fail.
    PassServices(const settings::Station& station, mqcontrol::MqLibrary& mq, const platform::Clock& clock);
    // Over an MQ library of its own, loaded from its default path on first use.
    PassServices(const settings::Station& station, const platform::Clock& clock);
    PassServices(const PassServices&) = delete;
    PassServices& operator=(const PassServices&) = delete;
    ~PassServices();

    transport::Transport& Transport() { return *transport_; }
    transport::CardSigner& Signer() { return signer_; }
    const platform::Clock& Clock() const { return clock_; }
    SendServices& Send() { return send_; }
    // The MQ library file the passes loaded; empty before the first use of MQ, or when the caller's
    // library took entry points it was handed.
    const std::string& MqLibraryPath() const { return mq_.Path(); }

  private:
    std::unique_ptr<mqcontrol::MqLibrary> ownMq_;
    mqcontrol::MqLibrary& mq_;
    const platform::Clock& clock_;
    transport::HvLibrary library_;
    std::unique_ptr<transport::CardInterface> card_;
    transport::CardSigner signer_;
    std::unique_ptr<transport::Transport> transport_;
    SendServices send_;
};

// The software card of a station: card.key and card.cer in HomeDir + "/card/".
transport::CardFiles StationCard(const settings::Station& station);

// The card the station signs with, as config/card.ini of its home says; settings that cannot be read
// are logged (exp) and give a PKCS#11 card that fails to open with that reason.
std::unique_ptr<transport::CardInterface> MakeStationCard(const settings::Station& station);

}  // namespace upload
