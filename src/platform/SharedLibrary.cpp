/*
 * Wraps dlopen, dlsym and dlclose, handing the library out as an opaque handle that the caller
 * keeps until unloading it.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

std::string SharedLibraryFileName(std::string_view name) {
    return "lib" + std::string(name) + ".so";
}

void* LoadSharedLibrary(std::string_view path, std::string& error) {
    std::string p(path);
    void* h = ::dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        // dlerror clears its message when read, so it is called once and kept.
        const char* why = ::dlerror();
        error = why ? why : p + ": cannot be loaded";
    }
    return h;
}

void* SharedLibrarySymbol(void* handle, const char* name) {
    return ::dlsym(handle ? handle : RTLD_DEFAULT, name);
}

void UnloadSharedLibrary(void* handle) {
    ::dlclose(handle);
}

}  // namespace platform
