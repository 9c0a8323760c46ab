#pragma once
// Libraries loaded at run time by path (MQ's library, the transport's): dlopen on POSIX, LoadLibrary
// on Windows.
#include <string>
#include <string_view>

namespace platform {

// The file name the system gives a shared library: "lib<name>.so" on POSIX, "<name>.dll" on Windows.
std::string SharedLibraryFileName(std::string_view name);

// Loads the library at `path` with all its references resolved now; its handle, or nullptr with the
// system's reason in `error`.
void* LoadSharedLibrary(std::string_view path, std::string& error);
// The address of an exported function or variable, or nullptr when the library has none of that name.
// A null handle looks in the running program (and, on POSIX, in every library it loaded).
void* SharedLibrarySymbol(void* handle, const char* name);
void UnloadSharedLibrary(void* handle);

}  // namespace platform
