// Windows has no systemd: a service tells the service control manager how it stands through its
// handler (cli's ServiceCommand), so there is never a socket to tell here.
#include "platform/ServiceNotify.h"

namespace platform {

int NotifyServiceManager(std::string_view) {
    return 0;
}

}  // namespace platform
