/*
 * Signs data with a card and turns the raw signature into PEM text. ChangeSign opens the card when
 * needed, then either uses what SignAhead fetched earlier or calls the card itself; both routes
 * run SpcSignData into a raw buffer and SpcEncodePEM over the bytes it reported. open_ links the
 * methods: ChangeSign sets it through Open, ClearSignEnv resets it, and SignAhead neither checks
 * nor changes it.
 */
#include "transport/CardSigner.h"

#include "log/HVLog.h"
#include "transport/Transport.h"

namespace transport {

int CardSigner::Open(std::string_view pin) {
    if (int code = card_.SpcInitEnvEx()) {
        HVLog(kExpLogModule, "卡初始化错[%s]", card_.SpcGetErrMsg(code).c_str());
        return kSignEnvFailed;
    }
    if (int code = card_.SpcVerifyPIN(pin)) {
        // a token without a usable key, or one taken out during the login, is no fault of the PIN
        bool cardFault = IsCardFault(code);
        HVLog(kExpLogModule, cardFault ? "卡初始化错[%s]" : "卡口令验证错[%s]",
              card_.SpcGetErrMsg(code).c_str());
        // open_ is still false here, so only the card's side has to be closed.
        card_.SpcClearEnv();
        return cardFault ? kSignEnvFailed : kSignPinRefused;
    }
    open_ = true;
    return 0;
}

CardAnswer CardSigner::SignAhead(std::string_view data, std::size_t capacity) {
    CardAnswer a;
    a.raw.assign(kRawSignatureCapacity, '\0');
    a.rawLength = kRawSignatureCapacity;
    a.capacity = capacity;
    a.code = card_.SpcSignData(data.substr(0, data.find('\0')), a.raw, a.rawLength);
    if (a.code == kSpcOk) {
        // textLength goes in as the field's room and comes back as the text's length.
        a.textLength = capacity;
        a.encodeCode =
            card_.SpcEncodePEM(std::string_view(a.raw).substr(0, a.rawLength), a.text, a.textLength);
    }
    return a;
}

int CardSigner::ChangeSign(std::string_view data, std::string& text, std::size_t& length,
                           std::string_view pin, const CardAnswer* answered) {
    if (!open_) {
        answered = nullptr;  // asked of a card that was not open: it stands for nothing
        if (int r = Open(pin)) return r;
    }
    // The text was encoded for one field size. With another length the raw signature is kept and
    // only encoded again below, without a second signing.
    if (answered && answered->code == kSpcOk && answered->capacity == length) {
        if (answered->encodeCode) {
            HVLog(kExpLogModule, "PEM编码失败,错误代码%d!!", answered->encodeCode);
            return kSignEncodeFailed;
        }
        text = answered->text;
        length = answered->textLength;
        return 0;
    }
    std::string_view signedData = data.substr(0, data.find('\0'));
    std::string raw;
    std::size_t rawLength = kRawSignatureCapacity;
    int code = kSpcOk;
    if (answered) {
        raw = answered->raw;
        rawLength = answered->rawLength;
        code = answered->code;
    } else {
        raw.assign(kRawSignatureCapacity, '\0');
        code = card_.SpcSignData(signedData, raw, rawLength);
    }
    if (code == kSpcSessionLost) {
        // the token was taken out and put back, or its session closed: opened again once, then told
        HVLog(kExpLogModule, "卡会话中断[%s]，重新打开", card_.SpcGetErrMsg(code).c_str());
        // Resets open_ too, so if Open fails now, the next ChangeSign starts by opening the card.
        ClearSignEnv();
        if (int r = Open(pin)) return r;
        // The failed call may have changed buffer and length, so both return to full capacity.
        raw.assign(kRawSignatureCapacity, '\0');
        rawLength = kRawSignatureCapacity;
        code = card_.SpcSignData(signedData, raw, rawLength);
    }
    if (code) {
        HVLog(kExpLogModule, "签名失败,err_code is %d!!SpcSignData返回的错误信息为[%s]", code,
              card_.SpcGetErrMsg(code).c_str());
        return kSignFailed;
    }
    if (int code = card_.SpcEncodePEM(std::string_view(raw).substr(0, rawLength), text, length)) {
        HVLog(kExpLogModule, "PEM编码失败,错误代码%d!!", code);
        return kSignEncodeFailed;
    }
    return 0;
}

int CardSigner::ClearSignEnv() {
    card_.SpcClearEnv();
    open_ = false;
    return 0;
}

}  // namespace transport
