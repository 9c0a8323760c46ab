// A shared library that exports something, but not C_GetFunctionList: what a wrong Module= loads.
extern "C" __attribute__((visibility("default"))) int not_a_pkcs11_module() {
    return 0;
}
