// queue_lines QM QUEUE: prints what each message waiting on QUEUE carries behind its 402-character
// header, one message per line, oldest first, and leaves every message where it was. The crash trials
// compare these lines with the flat-file lines written and with the receipts delivered.
//
// The queue is browsed (MQOO_BROWSE, MQGMO_BROWSE_NEXT): nothing is taken and no backout count is
// raised, so the receive pass that follows sees the messages exactly as the crash left them. The MQ
// library is $STATION_MQ_LIBRARY, as for the station.
//
// Exit status: 0 printed, 1 an MQ call failed, 2 usage or library missing, 3 a message carries a line
// end of its own (it could not be told from the next one).
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "mqstandin/MqApi.h"

namespace {

constexpr std::size_t kHeadLength = 402;

struct Mq {
    MQCONN_FN conn;
    MQDISC_FN disc;
    MQOPEN_FN open;
    MQGET_FN get;
};

template <typename Fn>
bool Bind(void* lib, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(dlsym(lib, name));
    if (!fn) std::fprintf(stderr, "queue_lines: %s not in the MQ library\n", name);
    return fn != nullptr;
}

void Blank(std::string_view text, MQCHAR* field, std::size_t width) {
    std::memset(field, ' ', width);
    std::memcpy(field, text.data(), std::min(text.size(), width));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: queue_lines QM QUEUE   (library: $STATION_MQ_LIBRARY)\n", stderr);
        return 2;
    }
    const char* path = std::getenv("STATION_MQ_LIBRARY");
    void* lib = path ? dlopen(path, RTLD_NOW) : nullptr;
    if (!lib) {
        std::fprintf(stderr, "queue_lines: cannot load $STATION_MQ_LIBRARY: %s\n",
                     path ? dlerror() : "not set");
        return 2;
    }
    Mq mq{};
    if (!Bind(lib, "MQCONN", mq.conn) || !Bind(lib, "MQDISC", mq.disc) || !Bind(lib, "MQOPEN", mq.open) ||
        !Bind(lib, "MQGET", mq.get))
        return 2;

    MQLONG cc = MQCC_OK, rc = MQRC_NONE;
    MQHCONN hconn = 0;
    MQCHAR name[MQ_Q_MGR_NAME_LENGTH];
    Blank(argv[1], name, sizeof name);
    mq.conn(name, &hconn, &cc, &rc);
    if (cc == MQCC_FAILED) {
        std::fprintf(stderr, "queue_lines: MQCONN %s: reason %d\n", argv[1], static_cast<int>(rc));
        return 1;
    }
    MQOD od = {MQOD_DEFAULT};
    Blank(argv[2], od.ObjectName, MQ_Q_NAME_LENGTH);
    MQHOBJ hobj = 0;
    mq.open(hconn, &od, MQOO_BROWSE, &hobj, &cc, &rc);
    int status = 0;
    if (cc == MQCC_FAILED) {
        std::fprintf(stderr, "queue_lines: MQOPEN %s: reason %d\n", argv[2], static_cast<int>(rc));
        status = 1;
    }
    std::string buffer(1 << 16, '\0');
    while (status == 0) {
        MQMD md = {
            MQMD_DEFAULT};  // a fresh descriptor each time, or the get would match the last message's ids
        MQGMO gmo = {MQGMO_DEFAULT};
        gmo.Options = MQGMO_NO_WAIT | MQGMO_BROWSE_NEXT;
        MQLONG length = 0;
        mq.get(hconn, hobj, &md, &gmo, static_cast<MQLONG>(buffer.size()), buffer.data(), &length, &cc, &rc);
        if (cc == MQCC_WARNING && rc == MQRC_TRUNCATED_MSG_FAILED) {
            // the cursor stays where it was: the next browse copies it again, whole
            buffer.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (cc == MQCC_FAILED && rc == MQRC_NO_MSG_AVAILABLE) break;
        if (cc != MQCC_OK) {
            std::fprintf(stderr, "queue_lines: MQGET %s: reason %d\n", argv[2], static_cast<int>(rc));
            status = 1;
            break;
        }
        std::string_view message(buffer.data(), static_cast<std::size_t>(length));
        message = message.substr(0, message.find('\0'));  // the receive side reads up to the first NUL
        std::string_view line =
            message.size() > kHeadLength ? message.substr(kHeadLength) : std::string_view();
        if (line.find_first_of("\r\n") != std::string_view::npos) {
            std::fputs("queue_lines: a message holds a line end; its line cannot be printed as one\n",
                       stderr);
            status = 3;
            break;
        }
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    mq.disc(&hconn, &cc, &rc);
    if (std::fflush(stdout) != 0) status = 1;
    return status;
}
