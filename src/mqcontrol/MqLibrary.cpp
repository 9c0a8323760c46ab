#include "mqcontrol/MqLibrary.h"

#include <type_traits>

#include "platform/Environment.h"
#include "platform/ProgramPath.h"
#include "platform/SharedLibrary.h"

namespace mqcontrol {

MqLibrary::~MqLibrary() {
    Unload();
}

std::string MqLibrary::DefaultPath() {
    if (auto env = platform::GetEnv("STATION_MQ_LIBRARY"); env && !env->empty()) return *env;
    return platform::ProgramDirectory() + platform::SharedLibraryFileName("mqstandin");
}

int MqLibrary::Load(const std::string& path) {
    if (Loaded()) return 0;
    void* h = platform::LoadSharedLibrary(path, error_);
    if (!h) return kMqLoadFailed;
    MqEntryPoints api;
    std::string missing;
    auto bind = [&](auto& slot, const char* name) {
        slot =
            reinterpret_cast<std::remove_reference_t<decltype(slot)>>(platform::SharedLibrarySymbol(h, name));
        if (!slot) missing += missing.empty() ? name : std::string(", ") + name;
    };
    bind(api.MQCONN, "MQCONN");
    bind(api.MQDISC, "MQDISC");
    bind(api.MQOPEN, "MQOPEN");
    bind(api.MQCLOSE, "MQCLOSE");
    bind(api.MQPUT, "MQPUT");
    bind(api.MQGET, "MQGET");
    bind(api.MQCMIT, "MQCMIT");
    bind(api.MQBACK, "MQBACK");
    bind(api.mqCreateBag, "mqCreateBag");
    bind(api.mqAddString, "mqAddString");
    bind(api.mqAddInteger, "mqAddInteger");
    bind(api.mqExecute, "mqExecute");
    bind(api.mqCountItems, "mqCountItems");
    bind(api.mqInquireBag, "mqInquireBag");
    bind(api.mqInquireString, "mqInquireString");
    bind(api.mqInquireInteger, "mqInquireInteger");
    bind(api.mqDeleteBag, "mqDeleteBag");
    if (!missing.empty()) {
        platform::UnloadSharedLibrary(h);
        error_ = path + ": missing entry points: " + missing;
        return kMqLoadFailed;
    }
    handle_ = h;
    api_ = api;
    error_.clear();
    return 0;
}

int MqLibrary::Adopt(const MqEntryPoints& api) {
    if (Loaded()) return kMqLoadFailed;
    const void* const slots[] = {
        reinterpret_cast<const void*>(api.MQCONN),
        reinterpret_cast<const void*>(api.MQDISC),
        reinterpret_cast<const void*>(api.MQOPEN),
        reinterpret_cast<const void*>(api.MQCLOSE),
        reinterpret_cast<const void*>(api.MQPUT),
        reinterpret_cast<const void*>(api.MQGET),
        reinterpret_cast<const void*>(api.mqCreateBag),
        reinterpret_cast<const void*>(api.mqAddString),
        reinterpret_cast<const void*>(api.mqAddInteger),
        reinterpret_cast<const void*>(api.mqExecute),
        reinterpret_cast<const void*>(api.mqCountItems),
        reinterpret_cast<const void*>(api.mqInquireBag),
        reinterpret_cast<const void*>(api.mqInquireString),
        reinterpret_cast<const void*>(api.mqInquireInteger),
        reinterpret_cast<const void*>(api.mqDeleteBag),
    };
    for (const void* slot : slots) {
        if (!slot) {
            error_ = "missing entry points in the table given";
            return kMqLoadFailed;
        }
    }
    api_ = api;
    adopted_ = true;
    error_.clear();
    return 0;
}

void MqLibrary::Unload() {
    adopted_ = false;
    api_ = MqEntryPoints{};
    if (!handle_) return;
    platform::UnloadSharedLibrary(handle_);
    handle_ = nullptr;
}

}  // namespace mqcontrol
