/*
 * Shows the operator's message boxes and the wait cursor through Qt. Notify and Ask turn their GBK
 * texts into QStrings, then both end in RunBox: directly on the thread that owns the application
 * object, or through a call queued to it, because Qt allows widgets on that thread only.
 */
#include "app/QtPrompt.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QThread>

#include "gui/GuiText.h"

namespace app {
namespace {

QMessageBox::Icon BoxIcon(platform::PromptIcon icon) {
    switch (icon) {
        case platform::PromptIcon::Information:
            return QMessageBox::Information;
        case platform::PromptIcon::Warning:
            return QMessageBox::Warning;
        case platform::PromptIcon::Error:
            return QMessageBox::Critical;
        case platform::PromptIcon::Question:
            return QMessageBox::Question;
        case platform::PromptIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// The null test has to come first, since the second operand dereferences the application object.
bool OnWindowThread() {
    return QCoreApplication::instance() == nullptr ||
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs one box and gives back the button pressed.
QMessageBox::StandardButton RunBox(const QString& text, const QString& caption, platform::PromptIcon icon,
                                   bool question, bool defaultYes) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption.isEmpty() ? ProgramTitle() : caption);
    // the texts name flat files and receipts that came from outside: shown as they are, never as markup
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(BoxIcon(icon));
    if (question) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
        // Closing the box or pressing Esc counts as No, even where Yes is the default button.
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

QString ProgramTitle() {
    return QStringLiteral(u"HarvoComMQPutGet");
}

void QtPrompt::Notify(std::string_view text, std::string_view caption, platform::PromptIcon icon) {
    QString t = gui::FromGbk(text), c = gui::FromGbk(caption);
    if (OnWindowThread()) {
        RunBox(t, c, icon, false, true);
        return;
    }
    // The lambda runs after the caller has gone on, so it captures copies: t and c own their text,
    // while the string_views could dangle by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [t, c, icon] { RunBox(t, c, icon, false, true); },
        Qt::QueuedConnection);
}

bool QtPrompt::Ask(std::string_view text, std::string_view caption, platform::PromptIcon icon,
                   bool defaultYes) {
    QString t = gui::FromGbk(text), c = gui::FromGbk(caption);
    if (OnWindowThread()) return RunBox(t, c, icon, true, defaultYes) == QMessageBox::Yes;
    bool yes = false;
    // Capturing by reference works here because the blocked caller keeps its locals alive until
    // the answer is stored. On the window thread itself this connection type would deadlock, hence
    // the direct path above.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { yes = RunBox(t, c, icon, true, defaultYes) == QMessageBox::Yes; },
        Qt::BlockingQueuedConnection);
    return yes;
}

void WaitCursor::Show(bool shown) {
    // Qt stacks override cursors, so each one set needs one restore: Show(true) twice pushes a
    // single cursor and one Show(false) removes it. The destructor also comes through here,
    // possibly after the application object is gone.
    if (shown == shown_ || QCoreApplication::instance() == nullptr) return;
    shown_ = shown;
    if (shown)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::restoreOverrideCursor();
}

}  // namespace app
