#pragma once
// Result codes of the transport library's operations: 0 or positive for success, one negative code per
// cause. HVGetLastErrorMessage gives the details of the most recent failure.
namespace transport {

inline constexpr int kHvOk = 0;
inline constexpr int kHvNoMessage = 1;  // HVReceiveData: nothing waiting on the queue

inline constexpr int kHvBadHandle = -1;           // handle unknown or already freed
inline constexpr int kHvBadArgument = -2;         // an argument the operation cannot take
inline constexpr int kHvNoConfigPath = -3;        // empty configuration path (HVT_HOME not set)
inline constexpr int kHvConfigUnreadable = -4;    // zez2a.ini missing or unreadable
inline constexpr int kHvNoConfigSet = -5;         // profile chosen before a configuration file was set
inline constexpr int kHvNoProfile = -6;           // no section of that name in zez2a.ini
inline constexpr int kHvProfileIncomplete = -7;   // the section names no queue, or a name MQ cannot take
inline constexpr int kHvNoProfileSet = -8;        // send or receive before its profile was chosen
inline constexpr int kHvMqUnavailable = -9;       // MQ library not loaded or an entry point missing
inline constexpr int kHvMqConnectFailed = -10;    // MQCONN failed (queue manager missing or stopped)
inline constexpr int kHvMqOpenFailed = -11;       // MQOPEN failed (queue missing)
inline constexpr int kHvMqPutFailed = -12;        // MQPUT failed: the message is not on the queue
inline constexpr int kHvMqGetFailed = -13;        // MQGET failed
inline constexpr int kHvMessageTooLarge = -14;    // waiting message larger than the buffer; it stays queued
inline constexpr int kHvUnknownOption = -15;      // HVSetOptionValue with an option the object lacks
inline constexpr int kHvBadOptionValue = -16;     // an option value of the wrong form
inline constexpr int kHvNoPassword = -17;         // HVVerifySign before the password option was set
inline constexpr int kHvBadCertificate = -18;     // the certificate record holds no X.509 certificate
inline constexpr int kHvBadSignatureText = -19;   // the signature text is not base64
inline constexpr int kHvSignatureMismatch = -20;  // the signature does not belong to data and certificate
inline constexpr int kHvNoSuchKey = -21;          // GetKeyValueEx: section or key missing
inline constexpr int kHvUnknownFactory = -22;     // HVGetDynamicLoadHVFactory with a name it does not make
inline constexpr int kHvMqCommitFailed = -23;     // MQCMIT failed: the received message is back on its queue
inline constexpr int kHvMqBackoutFailed = -24;    // MQBACK failed
inline constexpr int kHvNoProgressQueue = -25;    // the send profile names no progressQName

}  // namespace transport
