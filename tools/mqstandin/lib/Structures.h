#pragma once
// How the stand-in takes the caller's MQI structures: each is checked for its identifier and for a
// version from 1 to IBM's current one before any other field is read, and only the fields of the
// version the caller gave are read or written, so a version 1 structure in a smaller buffer is
// never touched past its end.
#include <cstring>

#include "mqstandin/MqApi.h"

namespace mqstandin::lib {

inline bool HasStrucId(const MQCHAR (&id)[4], const char* expected) {
    return std::memcmp(id, expected, 4) == 0;
}

// MQRC_NONE, or the structure's own reason (2139, 2044, 2026, 2173, 2186) for a missing structure,
// a wrong StrucId or an unknown Version. The identifier is read first, alone: a caller's block that
// is not the structure at all may be shorter than its version 1.
inline MQLONG CheckCno(const void* p) {
    if (!p) return MQRC_CNO_ERROR;
    auto* cno = static_cast<const MQCNO*>(p);
    if (!HasStrucId(cno->StrucId, MQCNO_STRUC_ID)) return MQRC_CNO_ERROR;
    if (cno->Version < MQCNO_VERSION_1 || cno->Version > MQCNO_CURRENT_VERSION) return MQRC_CNO_ERROR;
    return MQRC_NONE;
}
inline MQLONG CheckOd(const void* p) {
    if (!p) return MQRC_OD_ERROR;
    auto* od = static_cast<const MQOD*>(p);
    if (!HasStrucId(od->StrucId, MQOD_STRUC_ID)) return MQRC_OD_ERROR;
    if (od->Version < MQOD_VERSION_1 || od->Version > MQOD_CURRENT_VERSION) return MQRC_OD_ERROR;
    return MQRC_NONE;
}
inline MQLONG CheckMd(const void* p) {
    if (!p) return MQRC_MD_ERROR;
    auto* md = static_cast<const MQMD*>(p);
    if (!HasStrucId(md->StrucId, MQMD_STRUC_ID)) return MQRC_MD_ERROR;
    if (md->Version < MQMD_VERSION_1 || md->Version > MQMD_CURRENT_VERSION) return MQRC_MD_ERROR;
    return MQRC_NONE;
}
inline MQLONG CheckPmo(const void* p) {
    if (!p) return MQRC_PMO_ERROR;
    auto* pmo = static_cast<const MQPMO*>(p);
    if (!HasStrucId(pmo->StrucId, MQPMO_STRUC_ID)) return MQRC_PMO_ERROR;
    if (pmo->Version < MQPMO_VERSION_1 || pmo->Version > MQPMO_CURRENT_VERSION) return MQRC_PMO_ERROR;
    return MQRC_NONE;
}
inline MQLONG CheckGmo(const void* p) {
    if (!p) return MQRC_GMO_ERROR;
    auto* gmo = static_cast<const MQGMO*>(p);
    if (!HasStrucId(gmo->StrucId, MQGMO_STRUC_ID)) return MQRC_GMO_ERROR;
    if (gmo->Version < MQGMO_VERSION_1 || gmo->Version > MQGMO_CURRENT_VERSION) return MQRC_GMO_ERROR;
    return MQRC_NONE;
}

}  // namespace mqstandin::lib
