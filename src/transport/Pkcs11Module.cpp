/*
 * Brings a PKCS#11 library from a path to a callable function list and offers the lookups that
 * callers build on it. Load must succeed before anything goes through functions_: Reinitialise,
 * FindTokenSlot and the two free functions call it without a check. Load ends in Reinitialise and
 * Unload undoes both, so handle_, functions_ and initialised_ belong together. Load and
 * Reinitialise leave the reason of a failure in error_, while the lookups answer with a CK_RV or
 * with nothing.
 */
#include "transport/Pkcs11Module.h"

#include <array>
#include <utility>

#include "log/HVLog.h"
#include "platform/SharedLibrary.h"
#include "platform/StringFormat.h"

namespace transport {
namespace {

// Searched from front to back, so the order is free. The count in the type must grow with each
// entry added, or the initialiser no longer compiles.
constexpr std::array<std::pair<CK_RV, const char*>, 38> kCkrNames{{
    {CKR_OK, "CKR_OK"},
    {CKR_CANCEL, "CKR_CANCEL"},
    {CKR_HOST_MEMORY, "CKR_HOST_MEMORY"},
    {CKR_SLOT_ID_INVALID, "CKR_SLOT_ID_INVALID"},
    {CKR_GENERAL_ERROR, "CKR_GENERAL_ERROR"},
    {CKR_FUNCTION_FAILED, "CKR_FUNCTION_FAILED"},
    {CKR_ARGUMENTS_BAD, "CKR_ARGUMENTS_BAD"},
    {CKR_CANT_LOCK, "CKR_CANT_LOCK"},
    {CKR_ATTRIBUTE_TYPE_INVALID, "CKR_ATTRIBUTE_TYPE_INVALID"},
    {CKR_DEVICE_ERROR, "CKR_DEVICE_ERROR"},
    {CKR_DEVICE_MEMORY, "CKR_DEVICE_MEMORY"},
    {CKR_DEVICE_REMOVED, "CKR_DEVICE_REMOVED"},
    {CKR_FUNCTION_NOT_SUPPORTED, "CKR_FUNCTION_NOT_SUPPORTED"},
    {CKR_KEY_HANDLE_INVALID, "CKR_KEY_HANDLE_INVALID"},
    {CKR_KEY_TYPE_INCONSISTENT, "CKR_KEY_TYPE_INCONSISTENT"},
    {CKR_KEY_FUNCTION_NOT_PERMITTED, "CKR_KEY_FUNCTION_NOT_PERMITTED"},
    {CKR_MECHANISM_INVALID, "CKR_MECHANISM_INVALID"},
    {CKR_OBJECT_HANDLE_INVALID, "CKR_OBJECT_HANDLE_INVALID"},
    {CKR_OPERATION_ACTIVE, "CKR_OPERATION_ACTIVE"},
    {CKR_PIN_INCORRECT, "CKR_PIN_INCORRECT"},
    {CKR_PIN_LEN_RANGE, "CKR_PIN_LEN_RANGE"},
    {CKR_PIN_EXPIRED, "CKR_PIN_EXPIRED"},
    {CKR_PIN_LOCKED, "CKR_PIN_LOCKED"},
    {CKR_SESSION_CLOSED, "CKR_SESSION_CLOSED"},
    {CKR_SESSION_COUNT, "CKR_SESSION_COUNT"},
    {CKR_SESSION_HANDLE_INVALID, "CKR_SESSION_HANDLE_INVALID"},
    {CKR_TOKEN_NOT_PRESENT, "CKR_TOKEN_NOT_PRESENT"},
    {CKR_TOKEN_NOT_RECOGNIZED, "CKR_TOKEN_NOT_RECOGNIZED"},
    {CKR_USER_ALREADY_LOGGED_IN, "CKR_USER_ALREADY_LOGGED_IN"},
    {CKR_USER_NOT_LOGGED_IN, "CKR_USER_NOT_LOGGED_IN"},
    {CKR_USER_PIN_NOT_INITIALIZED, "CKR_USER_PIN_NOT_INITIALIZED"},
    {CKR_USER_TYPE_INVALID, "CKR_USER_TYPE_INVALID"},
    {CKR_BUFFER_TOO_SMALL, "CKR_BUFFER_TOO_SMALL"},
    {CKR_CRYPTOKI_NOT_INITIALIZED, "CKR_CRYPTOKI_NOT_INITIALIZED"},
    {CKR_CRYPTOKI_ALREADY_INITIALIZED, "CKR_CRYPTOKI_ALREADY_INITIALIZED"},
    {CKR_DATA_LEN_RANGE, "CKR_DATA_LEN_RANGE"},
    {CKR_TEMPLATE_INCOMPLETE, "CKR_TEMPLATE_INCOMPLETE"},
    {CKR_TEMPLATE_INCONSISTENT, "CKR_TEMPLATE_INCONSISTENT"},
}};

}  // namespace

std::string CkrName(CK_RV rv) {
    for (const auto& [value, name] : kCkrNames)
        if (value == rv) return name;
    // A vendor's code such as 0x80000001 is not in the table and comes out as "CKR 0x80000001";
    // shorter values are padded to eight digits.
    return Format("CKR 0x%08lX", static_cast<unsigned long>(rv));
}

Pkcs11Module::~Pkcs11Module() {
    Unload();
}

int Pkcs11Module::Load(const std::string& path) {
    // A second call keeps the library already open even when `path` names another one; Unload has
    // to come first to change modules.
    if (Loaded()) return kLoadOk;
    path_ = path;
    error_.clear();
    void* h = platform::LoadSharedLibrary(path, error_);
    if (!h) return kNoLibrary;
    auto getList =
        reinterpret_cast<CK_C_GetFunctionList>(platform::SharedLibrarySymbol(h, "C_GetFunctionList"));
    // A null list is the one sign of failure tested below, so both error branches meet in the same
    // exit, which closes the library.
    CK_FUNCTION_LIST* list = nullptr;
    if (!getList) {
        error_ = path + ": no C_GetFunctionList";
    } else if (CK_RV rv = getList(&list); rv != CKR_OK || !list || !list->C_Initialize) {
        error_ = path + ": C_GetFunctionList gives no function list (" + CkrName(rv) + ")";
        list = nullptr;
    }
    if (!list) {
        platform::UnloadSharedLibrary(h);
        return kNotPkcs11;
    }
    // Set before Reinitialise, which calls through functions_, and so that Unload can release both
    // when C_Initialize refuses. Unload leaves error_ alone, so the reason is still there for
    // Error().
    handle_ = h;
    functions_ = list;
    if (Reinitialise() != kLoadOk) {
        Unload();
        return kInitFailed;
    }
    return kLoadOk;
}

int Pkcs11Module::Reinitialise() {
    // Finalising ends the sessions this process has open in the module, so a caller must drop its
    // session and object handles and open again.
    if (initialised_) functions_->C_Finalize(nullptr);
    initialised_ = false;
    // the station may sign from more than one thread over its life; the module locks with the OS's
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    CK_RV rv = functions_->C_Initialize(&args);
    // initialised_ stays false here, so neither Unload nor a later Reinitialise finalises the
    // module under its other user.
    if (rv == CKR_CRYPTOKI_ALREADY_INITIALIZED) return kLoadOk;  // someone else in the process owns it
    if (rv != CKR_OK) {
        error_ = "C_Initialize: " + CkrName(rv);
        return kInitFailed;
    }
    initialised_ = true;
    return kLoadOk;
}

void Pkcs11Module::Unload() {
    // C_Finalize is code inside the library, so it has to run before the library is closed. The
    // fields are cleared on the way, which makes a second call, such as the destructor's after an
    // explicit Unload, do nothing.
    if (functions_ && initialised_) functions_->C_Finalize(nullptr);
    initialised_ = false;
    functions_ = nullptr;
    if (handle_) platform::UnloadSharedLibrary(handle_);
    handle_ = nullptr;
}

std::string Pkcs11Module::TokenLabel(const CK_TOKEN_INFO& info) {
    // The field is 32 bytes with no terminator, hence the explicit size. "demo" followed by 28
    // blanks comes back as "demo"; blanks inside a label stay.
    std::string label(reinterpret_cast<const char*>(info.label), sizeof info.label);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
    return label;
}

std::optional<CK_SLOT_ID> Pkcs11Module::FindTokenSlot(std::string_view label, CK_RV& rv) const {
    CK_ULONG count = 0;
    rv = functions_->C_GetSlotList(CK_TRUE, nullptr, &count);
    if (rv != CKR_OK) return std::nullopt;
    std::vector<CK_SLOT_ID> slots(count);
    // The first call only counted the slots. The count can be lower by now if a token was pulled
    // in between, and the resize below then drops the unused tail.
    rv = count ? functions_->C_GetSlotList(CK_TRUE, slots.data(), &count) : CKR_OK;
    if (rv != CKR_OK) return std::nullopt;
    slots.resize(count);
    for (CK_SLOT_ID slot : slots) {
        CK_TOKEN_INFO info{};
        // A token that cannot be read is passed over without touching `rv`, so one bad reader does
        // not hide a good card in a later slot.
        if (functions_->C_GetTokenInfo(slot, &info) != CKR_OK) continue;
        // a slot of a module that offers a fresh token to initialise holds no usable card
        if (!(info.flags & CKF_TOKEN_INITIALIZED)) continue;
        if (label.empty() || TokenLabel(info) == label) return slot;
    }
    return std::nullopt;
}

std::optional<std::string> ReadAttribute(const Pkcs11Module& module, CK_SESSION_HANDLE session,
                                         CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
    CK_ATTRIBUTE attribute{type, nullptr, 0};
    // With a null pValue the module reports just the length. The unavailable mark is the largest
    // CK_ULONG and must not reach the allocation below.
    if (module->C_GetAttributeValue(session, object, &attribute, 1) != CKR_OK ||
        attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return std::nullopt;
    std::string value(attribute.ulValueLen, '\0');
    attribute.pValue = value.data();
    if (module->C_GetAttributeValue(session, object, &attribute, 1) != CKR_OK) return std::nullopt;
    value.resize(attribute.ulValueLen);
    return value;
}

std::vector<CK_OBJECT_HANDLE> FindObjects(const Pkcs11Module& module, CK_SESSION_HANDLE session,
                                          std::vector<CK_ATTRIBUTE> templ, CK_RV& rv, std::size_t most) {
    std::vector<CK_OBJECT_HANDLE> found(most);
    CK_ULONG count = 0;
    rv = module->C_FindObjectsInit(session, templ.data(), static_cast<CK_ULONG>(templ.size()));
    if (rv != CKR_OK) return {};
    rv = module->C_FindObjects(session, found.data(), static_cast<CK_ULONG>(found.size()), &count);
    // Called even when C_FindObjects failed, since a search left open makes the session's next
    // C_FindObjectsInit fail with CKR_OPERATION_ACTIVE. The search's own failure takes precedence
    // in `rv`.
    CK_RV finalRv = module->C_FindObjectsFinal(session);
    if (rv == CKR_OK) rv = finalRv;
    if (rv != CKR_OK) return {};
    found.resize(count);
    return found;
}

}  // namespace transport
