/*
 * Lays out a small box of fixed size whose positions are all in dialog units measured from the
 * dialog's own font, so the font is set before the units are made. OK accepts the dialog and ends
 * it.
 */
#include "app/AboutDialog.h"

#include <QLabel>
#include <QPushButton>

#include "app/QtPrompt.h"
#include "app/StationIcons.h"
#include "gui/DialogUnits.h"

namespace app {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("100"));
    setFont(gui::DialogFont());
    const gui::DialogUnits du(font());
    setWindowTitle(QStringLiteral(u"关于 ") + ProgramTitle());
    setFixedSize(du.X(235), du.Y(55));

    auto* icon = new QLabel(this);
    gui::Place(icon, du, 11, 17, 20, 20);
    // Dialog units scale separately across and down, so 20 by 20 units need not be square in
    // pixels; the shorter side is used.
    icon->setPixmap(StationPixmap(kProgramIconId, std::min(du.X(20), du.Y(20))));

    auto* name = new QLabel(ProgramTitle() + QStringLiteral(u" 快件报关收发站 1.0 版"), this);
    gui::Place(name, du, 40, 10, 119, 8);
    auto* line = new QLabel(QStringLiteral(u"平文件上载、回执下载与MQ队列管理"), this);
    gui::Place(line, du, 40, 25, 119, 8);

    auto* ok = new QPushButton(QStringLiteral(u"确定"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    gui::Place(ok, du, 178, 7, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace app
