#pragma once
// One PKCS#11 module loaded at run time: the library opened by path (dlopen, LoadLibrary), its function list
// from C_GetFunctionList, and Cryptoki initialised for this process. The declarations are the OASIS
// PKCS#11 ones as p11-kit ships them, so any vendor's module, OpenSC's or SoftHSM2's drops in.
#include <p11-kit/pkcs11.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace transport {

// The PKCS#11 name of a return value ("CKR_PIN_INCORRECT"), or its number in hex when it has none here.
std::string CkrName(CK_RV rv);

class Pkcs11Module {
  public:
    Pkcs11Module() = default;
    ~Pkcs11Module();
    Pkcs11Module(const Pkcs11Module&) = delete;
    Pkcs11Module& operator=(const Pkcs11Module&) = delete;

    // Results of Load.
    static constexpr int kLoadOk = 0;
    static constexpr int kNoLibrary = -1;   // the library could not be loaded (Error() tells why)
    static constexpr int kNotPkcs11 = -2;   // no C_GetFunctionList, or it gives no usable list
    static constexpr int kInitFailed = -3;  // C_Initialize refused (Error() names its CKR)

    // Opens the library at `path` and initialises it (with the operating system's locking), unless it
    // is open already. Returns kLoadOk or one of the codes above.
    int Load(const std::string& path);
    // Finalises Cryptoki (when this object initialised it) and closes the library.
    void Unload();
    // Finalises and initialises again, as a module needs before it sees a token put back in. Returns
    // kLoadOk or kInitFailed.
    int Reinitialise();

    bool Loaded() const { return functions_ != nullptr; }
    CK_FUNCTION_LIST* operator->() const { return functions_; }
    const std::string& Path() const { return path_; }
    const std::string& Error() const { return error_; }

    // The slot whose token carries `label` (blanks padding the token's label do not count), or, with
    // an empty label, the first slot with a token. Nothing when there is none; `rv` then holds the
    // failing call's result (CKR_OK when the list was read but held no such token).
    std::optional<CK_SLOT_ID> FindTokenSlot(std::string_view label, CK_RV& rv) const;
    // The token's label without its padding.
    static std::string TokenLabel(const CK_TOKEN_INFO& info);

  private:
    void* handle_ = nullptr;
    CK_FUNCTION_LIST* functions_ = nullptr;
    bool initialised_ = false;  // by this object: only then is C_Finalize ours to call
    std::string path_, error_;
};

// The bytes of one attribute of an object, read in the two calls PKCS#11 asks for; nothing when the
// object has no such attribute or it cannot be read.
std::optional<std::string> ReadAttribute(const Pkcs11Module& module, CK_SESSION_HANDLE session,
                                         CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type);

// Every object of the session's view matching `templ` (at most `most`); `rv` is the first failure.
std::vector<CK_OBJECT_HANDLE> FindObjects(const Pkcs11Module& module, CK_SESSION_HANDLE session,
                                          std::vector<CK_ATTRIBUTE> templ, CK_RV& rv, std::size_t most = 16);

}  // namespace transport
