// A shared library that exports something, but not C_GetFunctionList: what a wrong Module= loads.
// Exported for the tests to look up by name (a DLL with one name marked exports only the marked ones)
#ifdef _WIN32
#define FAKE_EXPORT __declspec(dllexport)
#else
#define FAKE_EXPORT __attribute__((visibility("default")))
#endif
extern "C" FAKE_EXPORT int not_a_pkcs11_module() {
    return 0;
}
