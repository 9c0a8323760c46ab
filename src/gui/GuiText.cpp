/*
 * Converts between GBK and QString by way of UTF-8; the width-limited ToGbk encodes first and cuts
 * afterwards, because its limit counts GBK bytes, not characters.
 */
#include "gui/GuiText.h"

#include <QByteArray>

#include "platform/Gbk.h"

namespace gui {

QString FromGbk(std::string_view gbk) {
    std::string utf8 = platform::GbkToUtf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToGbk(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return platform::Utf8ToGbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::string ToGbk(const QString& text, std::size_t maxBytes) {
    std::string gbk = ToGbk(text);
    if (gbk.size() <= maxBytes) return gbk;
    // a lead byte (0x81..0xFE) and its trail byte stay together
    std::size_t cut = 0;
    // With three two-byte characters and a limit of 5, `cut` goes to 2 and 4, then stops: 4 bytes
    // are kept.
    while (cut < maxBytes) {
        std::size_t step = static_cast<unsigned char>(gbk[cut]) >= 0x81 ? 2 : 1;
        if (cut + step > maxBytes) break;
        cut += step;
    }
    gbk.resize(cut);
    return gbk;
}

}  // namespace gui
