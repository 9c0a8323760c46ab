/*
 * Finds a shared library with the MQ calls at run time and fills one table of function pointers,
 * through which MQ is then called. Load tries the candidate files in order and hands each to
 * LoadFile, which stores handle, table and path together only after every name has resolved. Adopt
 * fills the same table from a caller's pointers, with no handle behind it. Unload undoes either,
 * and neither Load nor Adopt replaces what is already there. No lock guards this state, so loading
 * and unloading must not overlap with calls through the table.
 */
#include "mqcontrol/MqLibrary.h"

#include <type_traits>

#include "platform/HomeLayout.h"
#include "platform/Profile.h"
#include "platform/ProgramPath.h"
#include "platform/SharedLibrary.h"
#include "platform/StationEnvironment.h"

namespace mqcontrol {

MqLibrary::~MqLibrary() {
    Unload();
}

MqConnectionMode MqLibrary::ModeSetting() {
    auto mode = platform::StationEnv().mqMode;
    // The match is exact: "Client" or "client " with a blank gives Bindings.
    return mode && *mode == "client" ? MqConnectionMode::Client : MqConnectionMode::Bindings;
}

std::string MqLibrary::LibraryName(MqConnectionMode mode) {
#ifdef _WIN32
    return mode == MqConnectionMode::Client ? "mqic.dll" : "mqm.dll";
#else
    // The threaded libraries: the station calls MQ from its monitor thread too.
    return mode == MqConnectionMode::Client ? "libmqic_r.so" : "libmqm_r.so";
#endif
}

std::vector<std::string> MqLibrary::Candidates(MqConnectionMode mode) {
    // A named file is the whole list, so if it fails nothing else is tried. A variable set to an
    // empty text counts as unset.
    if (auto env = platform::StationEnv().mqLibrary; env && !env->empty()) return {*env};
    const std::string name = LibraryName(mode);
#ifdef _WIN32
    // LoadLibrary looks beside the program and then along PATH, where IBM MQ's setup puts its bin64
    std::vector<std::string> files{name};
#else
    // The bare name goes first, so the loader's search path wins over the fixed directory: Client
    // gives libmqic_r.so, then /opt/mqm/lib64/libmqic_r.so.
    std::vector<std::string> files{name, "/opt/mqm/lib64/" + name};
#endif
    // Never the stand-in unasked: messages "sent" through it on a production machine would only reach
    // a local file while the records said 上载成功.
    if (StandInAllowed()) files.push_back(StandInPath());
    return files;
}

bool MqLibrary::StandInAllowed() {
    std::string assist = platform::HomeLayout(platform::ModuleDirectory()).AssistFile();
    return platform::GetProfileInt(assist, kStandInSection, kStandInKey, 0) == 1;
}

std::string MqLibrary::StandInPath() {
    return platform::HelperDirectory() + platform::SharedLibraryFileName("mqstandin");
}

int MqLibrary::Load(const std::string& path) {
    // A different `path` is ignored here while something is loaded; call Unload first to switch.
    if (Loaded()) return 0;
    const std::vector<std::string> files = path.empty() ? Candidates() : std::vector<std::string>{path};
    std::string tried;
    for (const std::string& file : files) {
        std::string why;
        if (LoadFile(file, why) == 0) {
            error_.clear();
            return 0;
        }
        tried += (tried.empty() ? "" : "; ") + why;
    }
    error_ = tried;
    if (path.empty())
        error_ += "; IBM MQ is not installed here? STATION_MQ_LIBRARY=" + StandInPath() + " or [" +
                  kStandInSection + "] " + kStandInKey + "=1 in VOZUririv.ini uses the project's stand-in";
    return kMqLoadFailed;
}

int MqLibrary::LoadFile(const std::string& path, std::string& why) {
    void* h = platform::LoadSharedLibrary(path, why);
    if (!h) return kMqLoadFailed;
    // Filled locally, so a file that lacks a name leaves api_ untouched and the next candidate
    // starts from nulls.
    MqEntryPoints api;
    std::string missing;
    auto bind = [&](auto& slot, const char* name) {
        // `slot` is deduced as a reference, which must be stripped to get the pointer type to cast
        // to. Missing names are collected, so the error lists them all.
        slot =
            reinterpret_cast<std::remove_reference_t<decltype(slot)>>(platform::SharedLibrarySymbol(h, name));
        if (!slot) missing += missing.empty() ? name : std::string(", ") + name;
    };
    bind(api.MQCONN, "MQCONN");
    bind(api.MQCONNX, "MQCONNX");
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
    bind(api.mqAddInquiry, "mqAddInquiry");
    bind(api.mqExecute, "mqExecute");
    bind(api.mqCountItems, "mqCountItems");
    bind(api.mqInquireBag, "mqInquireBag");
    bind(api.mqInquireString, "mqInquireString");
    bind(api.mqInquireInteger, "mqInquireInteger");
    bind(api.mqDeleteBag, "mqDeleteBag");
    if (!missing.empty()) {
        platform::UnloadSharedLibrary(h);
        why = path + ": missing entry points: " + missing;
        return kMqLoadFailed;
    }
    handle_ = h;
    api_ = api;
    path_ = path;
    return 0;
}

int MqLibrary::Adopt(const MqEntryPoints& api) {
    if (Loaded()) return kMqLoadFailed;
    // MQCONNX, MQCMIT, MQBACK and mqAddInquiry are not checked, so after Adopt Loaded() does not
    // prove that these four can be called.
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
    // handle_ stays null, so Unload never releases a library that belongs to the caller.
    adopted_ = true;
    error_.clear();
    return 0;
}

void MqLibrary::Unload() {
    adopted_ = false;
    api_ = MqEntryPoints{};
    path_.clear();
    // Nothing to release after Adopt, a failed load or an earlier Unload, so the destructor may
    // follow an explicit Unload.
    if (!handle_) return;
    platform::UnloadSharedLibrary(handle_);
    handle_ = nullptr;
}

}  // namespace mqcontrol
