#include "gui/DialogUnits.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>
#include <QWidget>

namespace gui {

QFont DialogFont() {
    QFont font;
    font.setFamilies(QStringList{QStringLiteral(u"宋体"), QStringLiteral(u"SimSun"),
                                 QStringLiteral(u"WenQuanYi Zen Hei"), QStringLiteral(u"Noto Sans CJK SC")});
    font.setPointSize(9);
    return font;
}

DialogUnits::DialogUnits(const QFont& font) {
    // The average width as dialog templates measure it: the 52 letters of the alphabet, rounded.
    // The height is the font's character height; a CJK fallback font adds a line gap of its own
    // below that, which would stretch every template it stands in for.
    QFontMetrics metrics(font);
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    charWidth_ = std::max(1, (alphabet / 26 + 1) / 2);
    // A font the font database cannot name (Wine's, for one) has no pixel size: its metrics' height
    // then, which is the same for a font that has one, rather than a layout one pixel to the line.
    const int pixels = QFontInfo(font).pixelSize();
    charHeight_ = std::max(1, pixels > 0 ? pixels : metrics.height());
}

int DialogUnits::X(int units) const {
    return units * charWidth_ / 4;
}

int DialogUnits::Y(int units) const {
    return units * charHeight_ / 8;
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
}

void Place(QWidget* widget, const DialogUnits& du, int x, int y, int width, int height) {
    widget->setGeometry(du.Rect(x, y, width, height));
}

void PlaceAt(QWidget* widget, const DialogUnits& du, int x, int y) {
    widget->adjustSize();
    widget->move(du.X(x), du.Y(y));
}

}  // namespace gui
