#include "Descriptor.h"

#ifdef _WIN32
#include <stdlib.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

namespace mqstandin::lib {
namespace {

void Blank(MQCHAR* field, std::size_t width, const std::string& text = {}) {
    std::memset(field, ' ', width);
    std::memcpy(field, text.data(), std::min(text.size(), width));
}

// Looked up once: the user database is read from disk at every lookup, and a put needs the name.
const std::string& UserName() {
    static const std::string name = [] {
#ifdef _WIN32
        // the logon name Windows gives every process
        const char* user = std::getenv("USERNAME");
        return std::string(user ? user : "");
#else
        if (const passwd* pw = ::getpwuid(::geteuid())) return std::string(pw->pw_name);
        return std::to_string(::geteuid());
#endif
    }();
    return name;
}

// MQ names the putting program by the last characters of its path that fit the field.
std::string LookUpProgramName() {
    std::string name;
#ifdef _WIN32
    // the C runtime's copy of the program's full path
    if (const char* path = _pgmptr) {
        std::string full(path);
        name = full.substr(full.find_last_of("/\\") + 1);
    }
#else
    std::ifstream("/proc/self/comm") >> name;
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        std::string full(path, static_cast<std::size_t>(n));
        name = full.substr(full.find_last_of('/') + 1);
    }
#endif
    if (name.size() > MQ_PUT_APPL_NAME_LENGTH) name = name.substr(name.size() - MQ_PUT_APPL_NAME_LENGTH);
    return name;
}

const std::string& ProgramName() {
    // a program does not change under a running process
    static const std::string name = LookUpProgramName();
    return name;
}

bool Has(MQLONG options, MQLONG option) {
    return (options & option) != 0;
}

}  // namespace

MQLONG TakeDescriptor(const MQMD& md, MQLONG putOptions, std::int64_t nowMs, StoredMessage& m) {
    if (md.Priority < MQPRI_PRIORITY_AS_Q_DEF) return MQRC_PRIORITY_ERROR;
    if (md.Persistence != MQPER_NOT_PERSISTENT && md.Persistence != MQPER_PERSISTENT &&
        md.Persistence != MQPER_PERSISTENCE_AS_Q_DEF)
        return MQRC_PERSISTENCE_ERROR;
    if (md.Expiry <= 0 && md.Expiry != MQEI_UNLIMITED) return MQRC_EXPIRY_ERROR;
    // The queue definitions' DEFPRTY and DEFPSIST are MQ's defaults: 0 and not persistent.
    m.priority = md.Priority == MQPRI_PRIORITY_AS_Q_DEF ? 0 : std::min(md.Priority, kMaxPriority);
    m.persistence = md.Persistence == MQPER_PERSISTENCE_AS_Q_DEF ? MQPER_NOT_PERSISTENT : md.Persistence;
    m.expiresAt = md.Expiry == MQEI_UNLIMITED ? 0 : nowMs + std::int64_t{md.Expiry} * 100;
    std::memcpy(m.msgId.data(), md.MsgId, MQ_MSG_ID_LENGTH);
    std::memcpy(m.correlId.data(), md.CorrelId, MQ_CORREL_ID_LENGTH);
    m.format.assign(md.Format, MQ_FORMAT_LENGTH);

    // Version 1 of the descriptor is kept whole; version 2's group fields are not offered.
    MQMD kept = {MQMD_DEFAULT};
    std::memcpy(&kept, &md, MQMD_LENGTH_1);
    kept.Version = MQMD_VERSION_1;
    kept.Priority = md.Priority == MQPRI_PRIORITY_AS_Q_DEF ? 0 : md.Priority;
    kept.Persistence = m.persistence;
    if (kept.CodedCharSetId == MQCCSI_Q_MGR) kept.CodedCharSetId = kQueueManagerCcsid;
    if (Has(putOptions, MQPMO_NO_CONTEXT)) {
        Blank(kept.UserIdentifier, MQ_USER_ID_LENGTH);
        std::memset(kept.AccountingToken, 0, MQ_ACCOUNTING_TOKEN_LENGTH);
        Blank(kept.ApplIdentityData, MQ_APPL_IDENTITY_DATA_LENGTH);
        kept.PutApplType = MQAT_NO_CONTEXT;
        Blank(kept.PutApplName, MQ_PUT_APPL_NAME_LENGTH);
        Blank(kept.ApplOriginData, MQ_APPL_ORIGIN_DATA_LENGTH);
        m.putDate.assign(MQ_PUT_DATE_LENGTH, ' ');
        m.putTime.assign(MQ_PUT_TIME_LENGTH, ' ');
    } else {
        if (!Has(putOptions, MQPMO_SET_ALL_CONTEXT | MQPMO_SET_IDENTITY_CONTEXT)) {
            Blank(kept.UserIdentifier, MQ_USER_ID_LENGTH, UserName());
            std::memset(kept.AccountingToken, 0, MQ_ACCOUNTING_TOKEN_LENGTH);
            Blank(kept.ApplIdentityData, MQ_APPL_IDENTITY_DATA_LENGTH);
        }
        if (Has(putOptions, MQPMO_SET_ALL_CONTEXT)) {
            m.putDate.assign(md.PutDate, MQ_PUT_DATE_LENGTH);
            m.putTime.assign(md.PutTime, MQ_PUT_TIME_LENGTH);
        } else {
            kept.PutApplType = MQAT_UNIX;
            Blank(kept.PutApplName, MQ_PUT_APPL_NAME_LENGTH, ProgramName());
            Blank(kept.ApplOriginData, MQ_APPL_ORIGIN_DATA_LENGTH);
        }
    }
    m.descriptor.assign(reinterpret_cast<const char*>(&kept), MQMD_LENGTH_1);
    return MQRC_NONE;
}

void ReturnPutFields(StoredMessage& m, MQLONG putOptions, MQMD& md) {
    MQMD kept = {MQMD_DEFAULT};
    std::memcpy(&kept, m.descriptor.data(), std::min<std::size_t>(m.descriptor.size(), MQMD_LENGTH_1));
    std::memcpy(kept.MsgId, m.msgId.data(), MQ_MSG_ID_LENGTH);
    if (Has(putOptions, MQPMO_NEW_CORREL_ID))
        std::memcpy(kept.CorrelId, m.correlId.data(), MQ_CORREL_ID_LENGTH);
    // The caller's date and time with MQPMO_SET_ALL_CONTEXT, otherwise MQ's in GMT: as the store keeps them.
    Blank(kept.PutDate, MQ_PUT_DATE_LENGTH, m.putDate);
    Blank(kept.PutTime, MQ_PUT_TIME_LENGTH, m.putTime);
    m.descriptor.assign(reinterpret_cast<const char*>(&kept), MQMD_LENGTH_1);

    std::memcpy(md.MsgId, kept.MsgId, MQ_MSG_ID_LENGTH);
    std::memcpy(md.CorrelId, kept.CorrelId, MQ_CORREL_ID_LENGTH);
    std::memcpy(md.UserIdentifier, kept.UserIdentifier, MQ_USER_ID_LENGTH);
    std::memcpy(md.AccountingToken, kept.AccountingToken, MQ_ACCOUNTING_TOKEN_LENGTH);
    std::memcpy(md.ApplIdentityData, kept.ApplIdentityData, MQ_APPL_IDENTITY_DATA_LENGTH);
    md.PutApplType = kept.PutApplType;
    std::memcpy(md.PutApplName, kept.PutApplName, MQ_PUT_APPL_NAME_LENGTH);
    std::memcpy(md.PutDate, kept.PutDate, MQ_PUT_DATE_LENGTH);
    std::memcpy(md.PutTime, kept.PutTime, MQ_PUT_TIME_LENGTH);
    std::memcpy(md.ApplOriginData, kept.ApplOriginData, MQ_APPL_ORIGIN_DATA_LENGTH);
}

void GiveDescriptor(const StoredMessage& m, std::int64_t nowMs, MQMD& md) {
    MQMD kept = {MQMD_DEFAULT};
    if (m.descriptor.size() >= MQMD_LENGTH_1) std::memcpy(&kept, m.descriptor.data(), MQMD_LENGTH_1);
    // What the store holds apart from the descriptor is what counts.
    std::memcpy(kept.MsgId, m.msgId.data(), MQ_MSG_ID_LENGTH);
    std::memcpy(kept.CorrelId, m.correlId.data(), MQ_CORREL_ID_LENGTH);
    Blank(kept.Format, MQ_FORMAT_LENGTH, m.format);
    kept.Persistence = m.persistence;
    if (m.descriptor.empty()) kept.Priority = m.priority;
    Blank(kept.PutDate, MQ_PUT_DATE_LENGTH, m.putDate);
    Blank(kept.PutTime, MQ_PUT_TIME_LENGTH, m.putTime);
    kept.BackoutCount = m.backoutCount;
    // The expiry goes down by the time spent on the queue, in tenths of a second.
    if (m.expiresAt > 0)
        kept.Expiry = static_cast<MQLONG>(std::max<std::int64_t>((m.expiresAt - nowMs) / 100, 1));

    MQLONG version = md.Version;
    std::memcpy(reinterpret_cast<char*>(&md) + 8, reinterpret_cast<const char*>(&kept) + 8,
                MQMD_LENGTH_1 - 8);
    if (version >= MQMD_VERSION_2) {
        std::memset(md.GroupId, 0, MQ_GROUP_ID_LENGTH);
        md.MsgSeqNumber = 1;
        md.Offset = 0;
        md.MsgFlags = MQMF_NONE;
        md.OriginalLength = MQOL_UNDEFINED;
    }
}

}  // namespace mqstandin::lib
