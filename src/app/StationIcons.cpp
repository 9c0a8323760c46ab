/*
 * Paints the station's pictures with QPainter at whatever pixel size is asked for. StationPixmap
 * turns a resource number into the program picture or a lamp in one of two colour pairs, and
 * ProgramIcon gathers the program picture at several sizes. Nothing is cached, so each call paints
 * anew.
 */
#include "app/StationIcons.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "mqcontrol/MqConsole.h"

namespace app {
namespace {

QPixmap Lamp(QColor light, QColor dark, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel short of half the size, so the thin outline, which straddles the circle's edge, is
    // not cut off: at size 32 the radius is 15 and the disc spans 1 to 31.
    const qreal r = size / 2.0 - 1;
    QRadialGradient glow(QPointF(size * 0.38, size * 0.35), r * 1.3);
    glow.setColorAt(0, Qt::white);
    glow.setColorAt(0.25, light);
    glow.setColorAt(1, dark);
    p.setPen(QPen(dark.darker(140), 1));
    p.setBrush(glow);
    p.drawEllipse(QPointF(size / 2.0, size / 2.0), r, r);
    return pixmap;
}

// Two arrows crossing between two boxes: messages going out and receipts coming in.
QPixmap Program(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below are laid out on a 32 by 32 grid. At size 48 the scale is 1.5, so the
    // panel's 30 units become 45 pixels.
    const qreal s = size / 32.0;
    QLinearGradient face(0, 0, 0, size);
    face.setColorAt(0, QColor(70, 130, 200));
    face.setColorAt(1, QColor(20, 60, 130));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawRoundedRect(QRectF(1 * s, 1 * s, 30 * s, 30 * s), 5 * s, 5 * s);
    p.setBrush(Qt::white);
    QPainterPath out;
    out.moveTo(6 * s, 11 * s);
    out.lineTo(20 * s, 11 * s);
    out.lineTo(20 * s, 6 * s);
    out.lineTo(27 * s, 13 * s);
    out.lineTo(20 * s, 20 * s);
    out.lineTo(20 * s, 15 * s);
    out.lineTo(6 * s, 15 * s);
    out.closeSubpath();
    p.drawPath(out);
    p.setBrush(QColor(250, 210, 60));
    QPainterPath in;
    in.moveTo(26 * s, 21 * s);
    in.lineTo(12 * s, 21 * s);
    in.lineTo(12 * s, 16.5 * s);
    in.lineTo(5 * s, 23 * s);
    in.lineTo(12 * s, 29.5 * s);
    in.lineTo(12 * s, 25 * s);
    in.lineTo(26 * s, 25 * s);
    in.closeSubpath();
    p.drawPath(in);
    return pixmap;
}

}  // namespace

QPixmap StationPixmap(int id, int size) {
    if (id == kProgramIconId) return Program(size);
    if (id == mqcontrol::kIconGreen) return Lamp(QColor(60, 220, 60), QColor(0, 110, 0), size);
    return Lamp(QColor(240, 60, 50), QColor(130, 0, 0), size);
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) icon.addPixmap(Program(size));
    return icon;
}

}  // namespace app
