#pragma once
// SQLite looked up at run time for the baselines: the station's programs are not linked against it
// (only the MQ stand-in is), and the baselines must do the plain work the stand-in comes down to.
#include <dlfcn.h>

namespace bench {

struct PlainSqlite {
    void* lib = ::dlopen("libsqlite3.so.0", RTLD_NOW);
    int (*open)(const char*, void**, int, const char*) = nullptr;
    int (*exec)(void*, const char*, void*, void*, char**) = nullptr;
    int (*close)(void*) = nullptr;
    PlainSqlite() {
        if (!lib) return;
        open = reinterpret_cast<decltype(open)>(::dlsym(lib, "sqlite3_open_v2"));
        exec = reinterpret_cast<decltype(exec)>(::dlsym(lib, "sqlite3_exec"));
        close = reinterpret_cast<decltype(close)>(::dlsym(lib, "sqlite3_close"));
    }
    bool Ok() const { return open && exec && close; }
};

}  // namespace bench
