/*
 * Declares the C entry points of the MQI and MQAI and, for C++, pointer types for those looked up
 * at run time. The functions return void and report through pCompCode and pReason, so a caller has
 * to look at these after a call. A connection handle from MQCONN or MQCONNX goes into the later
 * MQI calls, and MQOPEN adds the object handle that MQPUT, MQGET and MQINQ work on. The MQAI calls
 * fill a bag, mqExecute sends it as a command, and the inquire calls read the answer out of the
 * response bag.
 */
#pragma once
// IBM MQ's programming interface (MQI) and administration interface (MQAI) as the station and the
// stand-in use them: IBM's names, signatures, structure layouts and constant values, written from
// IBM MQ's public documentation. This is the one declaration of the MQI in the project. The station
// never links against it: it loads the library that exports these entry points at run time (IBM's
// libmqm_r.so / libmqic_r.so, mqm.dll / mqic.dll, or the stand-in).
#include "mqstandin/MqiConstants.h"
#include "mqstandin/MqiStructures.h"

#if defined(_WIN32) && !defined(_WIN64)
// 64-bit Windows defines _WIN32 too, hence the second test. With __stdcall the called function
// takes the arguments off the stack, so a mismatch with the library's convention would corrupt the
// caller's stack.
#define MQENTRY __stdcall
#else
#define MQENTRY
#endif

#ifdef __cplusplus
extern "C" {
#endif

// MQI
void MQENTRY MQCONN(PMQCHAR pQMgrName, PMQHCONN pHconn, PMQLONG pCompCode, PMQLONG pReason);
void MQENTRY MQCONNX(PMQCHAR pQMgrName, PMQCNO pConnectOpts, PMQHCONN pHconn, PMQLONG pCompCode,
                     PMQLONG pReason);
// Takes the handle by address because the call also resets it to an unusable value; copies the
// caller kept elsewhere are not reset.
void MQENTRY MQDISC(PMQHCONN pHconn, PMQLONG pCompCode, PMQLONG pReason);
// pObjDesc is an untyped pointer, as are the descriptors and options of many calls below, so the
// compiler does not notice a wrong structure. Options decides which later calls the handle allows:
// one opened for input only cannot be used to put.
void MQENTRY MQOPEN(MQHCONN Hconn, PMQVOID pObjDesc, MQLONG Options, PMQHOBJ pHobj, PMQLONG pCompCode,
                    PMQLONG pReason);
void MQENTRY MQCLOSE(MQHCONN Hconn, PMQHOBJ pHobj, MQLONG Options, PMQLONG pCompCode, PMQLONG pReason);
// The descriptor is input and output: MQ writes the message id it generated into it. Reusing the
// descriptor unchanged for another put sends the same id again, unless the options ask for a new
// one.
void MQENTRY MQPUT(MQHCONN Hconn, MQHOBJ Hobj, PMQVOID pMsgDesc, PMQVOID pPutMsgOpts, MQLONG BufferLength,
                   PMQVOID pBuffer, PMQLONG pCompCode, PMQLONG pReason);
// Opens, puts and closes in one call, so it takes an object descriptor where MQPUT takes a handle.
void MQENTRY MQPUT1(MQHCONN Hconn, PMQVOID pObjDesc, PMQVOID pMsgDesc, PMQVOID pPutMsgOpts,
                    MQLONG BufferLength, PMQVOID pBuffer, PMQLONG pCompCode, PMQLONG pReason);
// pDataLength receives the length of the message, not of the part copied: a 250-byte message with
// a 100-byte buffer gives 250. Unless the options accept truncation, that message stays on the
// queue and can be got again with a larger buffer. The ids in the descriptor select by default and
// are then overwritten, so a loop has to reset them before the next get.
void MQENTRY MQGET(MQHCONN Hconn, MQHOBJ Hobj, PMQVOID pMsgDesc, PMQVOID pGetMsgOpts, MQLONG BufferLength,
                   PMQVOID pBuffer, PMQLONG pDataLength, PMQLONG pCompCode, PMQLONG pReason);
// Integer and character values come back in separate arrays, each in selector order. Character
// values are packed at their fixed widths without terminators: one integer attribute and two
// 48-character names need IntAttrCount 1 and CharAttrLength 96.
void MQENTRY MQINQ(MQHCONN Hconn, MQHOBJ Hobj, MQLONG SelectorCount, PMQLONG pSelectors, MQLONG IntAttrCount,
                   PMQLONG pIntAttrs, MQLONG CharAttrLength, PMQCHAR pCharAttrs, PMQLONG pCompCode,
                   PMQLONG pReason);
void MQENTRY MQSET(MQHCONN Hconn, MQHOBJ Hobj, MQLONG SelectorCount, PMQLONG pSelectors, MQLONG IntAttrCount,
                   PMQLONG pIntAttrs, MQLONG CharAttrLength, PMQCHAR pCharAttrs, PMQLONG pCompCode,
                   PMQLONG pReason);
// Takes no object handle: the commit covers the connection's whole unit of work, whichever queues
// it touched.
void MQENTRY MQCMIT(MQHCONN Hconn, PMQLONG pCompCode, PMQLONG pReason);
void MQENTRY MQBACK(MQHCONN Hconn, PMQLONG pCompCode, PMQLONG pReason);
void MQENTRY MQBEGIN(MQHCONN Hconn, PMQVOID pBeginOptions, PMQLONG pCompCode, PMQLONG pReason);
void MQENTRY MQSTAT(MQHCONN Hconn, MQLONG Type, PMQVOID pStatus, PMQLONG pCompCode, PMQLONG pReason);
// Gives back two handles: pHobj for getting the publications and pHsub for the subscription
// itself.
void MQENTRY MQSUB(MQHCONN Hconn, PMQVOID pSubDesc, PMQHOBJ pHobj, PMQHOBJ pHsub, PMQLONG pCompCode,
                   PMQLONG pReason);
void MQENTRY MQSUBRQ(MQHCONN Hconn, MQHOBJ Hsub, MQLONG Action, PMQVOID pSubRqOpts, PMQLONG pCompCode,
                     PMQLONG pReason);
// Registers a consumer; messages are delivered to it once MQCTL starts the connection's callbacks.
void MQENTRY MQCB(MQHCONN Hconn, MQLONG Operation, PMQVOID pCallbackDesc, MQHOBJ Hobj, PMQVOID pMsgDesc,
                  PMQVOID pGetMsgOpts, PMQLONG pCompCode, PMQLONG pReason);
void MQENTRY MQCTL(MQHCONN Hconn, MQLONG Operation, PMQVOID pControlOpts, PMQLONG pCompCode, PMQLONG pReason);
void MQENTRY MQCRTMH(MQHCONN Hconn, PMQVOID pCrtMsgHOpts, PMQHMSG pHmsg, PMQLONG pCompCode, PMQLONG pReason);
void MQENTRY MQDLTMH(MQHCONN Hconn, PMQHMSG pHmsg, PMQVOID pDltMsgHOpts, PMQLONG pCompCode, PMQLONG pReason);
void MQENTRY MQSETMP(MQHCONN Hconn, MQHMSG Hmsg, PMQVOID pSetPropOpts, PMQCHARV pName, PMQVOID pPropDesc,
                     MQLONG Type, MQLONG ValueLength, PMQVOID pValue, PMQLONG pCompCode, PMQLONG pReason);
void MQENTRY MQINQMP(MQHCONN Hconn, MQHMSG Hmsg, PMQVOID pInqPropOpts, PMQCHARV pName, PMQVOID pPropDesc,
                     PMQLONG pType, MQLONG ValueLength, PMQVOID pValue, PMQLONG pDataLength,
                     PMQLONG pCompCode, PMQLONG pReason);
void MQENTRY MQDLTMP(MQHCONN Hconn, MQHMSG Hmsg, PMQVOID pDltPropOpts, PMQCHARV pName, PMQLONG pCompCode,
                     PMQLONG pReason);
void MQENTRY MQMHBUF(MQHCONN Hconn, MQHMSG Hmsg, PMQVOID pMsgHBufOpts, PMQCHARV pName, PMQVOID pMsgDesc,
                     MQLONG BufferLength, PMQVOID pBuffer, PMQLONG pDataLength, PMQLONG pCompCode,
                     PMQLONG pReason);
void MQENTRY MQBUFMH(MQHCONN Hconn, MQHMSG Hmsg, PMQVOID pBufMsgHOpts, PMQVOID pMsgDesc, MQLONG BufferLength,
                     PMQVOID pBuffer, PMQLONG pDataLength, PMQLONG pCompCode, PMQLONG pReason);
void MQENTRY MQXCNVC(MQHCONN Hconn, MQLONG Options, MQLONG SourceCCSID, MQLONG SourceLength,
                     PMQCHAR pSourceBuffer, MQLONG TargetCCSID, MQLONG TargetLength, PMQCHAR pTargetBuffer,
                     PMQLONG pDataLength, PMQLONG pCompCode, PMQLONG pReason);

// MQAI
void MQENTRY mqCreateBag(MQLONG Options, PMQHBAG pBag, PMQLONG pCompCode, PMQLONG pReason);
// Takes the bag by address to reset the handle, whereas mqClearBag takes it by value because the
// emptied bag stays usable.
void MQENTRY mqDeleteBag(PMQHBAG pBag, PMQLONG pCompCode, PMQLONG pReason);
void MQENTRY mqClearBag(MQHBAG Bag, PMQLONG pCompCode, PMQLONG pReason);
void MQENTRY mqAddString(MQHBAG Bag, MQLONG Selector, MQLONG BufferLength, PMQCHAR pBuffer, PMQLONG pCompCode,
                         PMQLONG pReason);
void MQENTRY mqAddInteger(MQHBAG Bag, MQLONG Selector, MQLONG ItemValue, PMQLONG pCompCode, PMQLONG pReason);
// Asks an inquire command for one more attribute; for Inquire Channel Status the selectors travel as
// the command's MQIACH_CHANNEL_INSTANCE_ATTRS list.
void MQENTRY mqAddInquiry(MQHBAG Bag, MQLONG Selector, PMQLONG pCompCode, PMQLONG pReason);
// The replies arrive in ResponseBag as nested bags, one per reply message. A caller counts them
// with mqCountItems, fetches each with mqInquireBag and reads its attributes with mqInquireString
// or mqInquireInteger.
void MQENTRY mqExecute(MQHCONN Hconn, MQLONG Command, MQHBAG OptionsBag, MQHBAG AdminBag, MQHBAG ResponseBag,
                       MQHOBJ AdminQ, MQHOBJ ResponseQ, PMQLONG pCompCode, PMQLONG pReason);
void MQENTRY mqCountItems(MQHBAG Bag, MQLONG Selector, PMQLONG pItemCount, PMQLONG pCompCode,
                          PMQLONG pReason);
// ItemIndex counts from zero among the items with the same selector, so three items are 0, 1 and
// 2.
void MQENTRY mqInquireBag(MQHBAG Bag, MQLONG Selector, MQLONG ItemIndex, PMQHBAG pItemValue,
                          PMQLONG pCompCode, PMQLONG pReason);
void MQENTRY mqInquireString(MQHBAG Bag, MQLONG Selector, MQLONG ItemIndex, MQLONG BufferLength,
                             PMQCHAR pBuffer, PMQLONG pStringLength, PMQLONG pCodedCharSetId,
                             PMQLONG pCompCode, PMQLONG pReason);
void MQENTRY mqInquireInteger(MQHBAG Bag, MQLONG Selector, MQLONG ItemIndex, PMQLONG pItemValue,
                              PMQLONG pCompCode, PMQLONG pReason);

#ifdef __cplusplus
}  // extern "C"

// Pointer types for run-time binding.
typedef decltype(&MQCONN) MQCONN_FN;
// The operand of decltype is not evaluated, so naming a function here does not make the program
// need the library at link time. The type follows the declaration above, including MQENTRY, so a
// changed signature carries over to the pointer.
typedef decltype(&MQCONNX) MQCONNX_FN;
typedef decltype(&MQDISC) MQDISC_FN;
typedef decltype(&MQOPEN) MQOPEN_FN;
typedef decltype(&MQCLOSE) MQCLOSE_FN;
typedef decltype(&MQPUT) MQPUT_FN;
typedef decltype(&MQPUT1) MQPUT1_FN;
typedef decltype(&MQGET) MQGET_FN;
typedef decltype(&MQINQ) MQINQ_FN;
typedef decltype(&MQCMIT) MQCMIT_FN;
typedef decltype(&MQBACK) MQBACK_FN;
typedef decltype(&mqCreateBag) MQCREATEBAG_FN;
typedef decltype(&mqDeleteBag) MQDELETEBAG_FN;
typedef decltype(&mqAddString) MQADDSTRING_FN;
typedef decltype(&mqAddInteger) MQADDINTEGER_FN;
typedef decltype(&mqAddInquiry) MQADDINQUIRY_FN;
typedef decltype(&mqExecute) MQEXECUTE_FN;
typedef decltype(&mqCountItems) MQCOUNTITEMS_FN;
typedef decltype(&mqInquireBag) MQINQUIREBAG_FN;
typedef decltype(&mqInquireString) MQINQUIRESTRING_FN;
typedef decltype(&mqInquireInteger) MQINQUIREINTEGER_FN;
#endif
