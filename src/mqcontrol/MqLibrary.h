#pragma once
// The IBM MQ library, bound at run time. The station names no MQ library at build time: it loads the
// one the machine has (IBM MQ's in production, the project's stand-in elsewhere) and looks up every
// entry point before any call, so nothing ever calls into a missing one.
#include <string>
#include <vector>

#include "mqstandin/MqApi.h"

namespace mqcontrol {

// Result of Load when the library or one of its entry points cannot be found.
inline constexpr int kMqLoadFailed = 10;

// The setting that lets the stand-in serve where IBM MQ is not found.
inline constexpr const char* kStandInSection = "MQ";
inline constexpr const char* kStandInKey = "StandIn";

// The library's name as the operator sees it in messages.
inline constexpr const char* kMqLibraryDisplayName = "mqm.dll";

// Entry points looked up by name.
struct MqEntryPoints {
    MQCONN_FN MQCONN = nullptr;
    // A table handed to Adopt may leave out MQCONNX (MQCONN is used then) and mqAddInquiry (the
    // channel inquiry then asks for no instance attributes); a loaded library must have both.
    MQCONNX_FN MQCONNX = nullptr;
    MQDISC_FN MQDISC = nullptr;
    MQOPEN_FN MQOPEN = nullptr;
    MQCLOSE_FN MQCLOSE = nullptr;
    MQPUT_FN MQPUT = nullptr;
    MQGET_FN MQGET = nullptr;
    // Units of work of the receive side; a table handed to Adopt may leave them out (the channel
    // monitor needs neither), a loaded library must have them.
    MQCMIT_FN MQCMIT = nullptr;
    MQBACK_FN MQBACK = nullptr;
    MQCREATEBAG_FN mqCreateBag = nullptr;
    MQADDSTRING_FN mqAddString = nullptr;
    MQADDINTEGER_FN mqAddInteger = nullptr;
    MQADDINQUIRY_FN mqAddInquiry = nullptr;
    MQEXECUTE_FN mqExecute = nullptr;
    MQCOUNTITEMS_FN mqCountItems = nullptr;
    MQINQUIREBAG_FN mqInquireBag = nullptr;
    MQINQUIRESTRING_FN mqInquireString = nullptr;
    MQINQUIREINTEGER_FN mqInquireInteger = nullptr;
    MQDELETEBAG_FN mqDeleteBag = nullptr;
};

// How the station reaches the queue manager: in-process bindings (IBM's server library) or as an
// MQ client over a channel (IBM's client library, with MQSERVER or a client channel table).
enum class MqConnectionMode { Bindings, Client };

class MqLibrary {
  public:
    MqLibrary() = default;
    MqLibrary(const MqLibrary&) = delete;
    MqLibrary& operator=(const MqLibrary&) = delete;
    ~MqLibrary();

    // The mode from $STATION_MQ_MODE: "client" for Client, anything else (or unset) Bindings.
    static MqConnectionMode ModeSetting();
    // IBM's file name of the library for a mode: libmqm_r.so / libmqic_r.so (mqm.dll / mqic.dll on
    // Windows).
    static std::string LibraryName(MqConnectionMode mode);
    // The files Load() tries, in order: $STATION_MQ_LIBRARY alone when it is set; otherwise IBM's
    // library of the mode by name (found through LD_LIBRARY_PATH as setmqenv sets it, and the
    // system's library path), then in IBM's installation directory /opt/mqm/lib64, then, only where
    // StandInAllowed(), the project's stand-in. A demo home allows it; elsewhere the stand-in is
    // loaded only where STATION_MQ_LIBRARY names it.
    static std::vector<std::string> Candidates(MqConnectionMode mode = ModeSetting());
    // [MQ] StandIn=1 in the module directory's config/VOZUririv.ini (demo init writes it).
    static bool StandInAllowed();
    // The project's stand-in in the station's helper directory (beside the program in the build tree).
    static std::string StandInPath();

    // Loads a library and looks up every entry point: `path` alone, or with an empty path the first
    // of Candidates() that loads. Returns 0 (also when already loaded), or kMqLoadFailed when no
    // file can be loaded or an entry point is missing (nothing stays loaded then); LastError() names
    // every file tried and why it failed, and how the stand-in would be chosen.
    int Load(const std::string& path = {});
    // Uses entry points the caller provides (a table of its own, a library linked in) as if they had
    // been loaded; Unload forgets them. Replaces nothing that is already loaded: returns 0, or
    // kMqLoadFailed when a library is loaded or an entry point is missing.
    int Adopt(const MqEntryPoints& api);
    // Releases the library; the entry points are cleared first.
    void Unload();
    bool Loaded() const { return handle_ != nullptr || adopted_; }
    const MqEntryPoints& Api() const { return api_; }
    const std::string& LastError() const { return error_; }
    // The file that was loaded; empty when none (or entry points were adopted).
    const std::string& Path() const { return path_; }

  private:
    int LoadFile(const std::string& path, std::string& why);

    void* handle_ = nullptr;
    std::string path_;
    bool adopted_ = false;
    MqEntryPoints api_;
    std::string error_;
};

}  // namespace mqcontrol
