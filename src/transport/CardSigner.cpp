#include "transport/CardSigner.h"

#include "log/HVLog.h"
#include "transport/Transport.h"

namespace transport {

int CardSigner::ChangeSign(std::string_view data, std::string& text, std::size_t& length,
                           std::string_view pin) {
    if (!open_) {
        if (int code = card_.SpcInitEnvEx()) {
            HVLog(kExpLogModule, "卡初始化错[%s]", card_.SpcGetErrMsg(code).c_str());
            return kSignEnvFailed;
        }
        if (int code = card_.SpcVerifyPIN(pin)) {
            HVLog(kExpLogModule, "卡口令验证错[%s]", card_.SpcGetErrMsg(code).c_str());
            card_.SpcClearEnv();
            return kSignPinRefused;
        }
        open_ = true;
    }
    std::string raw(kRawSignatureCapacity, '\0');
    std::size_t rawLength = kRawSignatureCapacity;
    if (int code = card_.SpcSignData(data.substr(0, data.find('\0')), raw, rawLength)) {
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
