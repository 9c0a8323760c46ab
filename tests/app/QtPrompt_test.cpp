// The message boxes behind the operator prompt, the wait cursor, and the GBK texts of the windows.
#include "app/QtPrompt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <thread>

#include "app/ConsoleHome.h"
#include "gui/GuiText.h"

namespace {

// Opens real Qt message boxes, reads what they show and presses a button on them. Each prompt test
// arms AnswerNextBox before it calls Notify or Ask, because the box has to be answered while that
// call is showing it; the values copied into Seen are compared afterwards, when the box is gone.
// The last two tests need no box: one follows the application's override cursor, the other
// converts between GBK bytes and QString.
struct Seen {
    QString title, text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Looks at the next message box and presses `press` on it.
void AnswerNextBox(Seen& seen, QMessageBox::StandardButton press) {
    // The handler runs later, when the box is up: seen is held by reference and must outlive the
    // box, press is copied because this function has returned by then.
    apptest::OnNextModal([&seen, press](QDialog& dialog) {
        // The cast is unchecked, so the next modal dialog has to be a QMessageBox.
        auto& box = static_cast<QMessageBox&>(dialog);
        seen.title = box.windowTitle();
        seen.text = box.text();
        seen.format = box.textFormat();
        seen.icon = box.icon();
        seen.buttons = box.standardButtons();
        seen.defaultButton =
            box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::NoButton;
        // Pressed last, since the click ends the box. The box must offer press: button() returns
        // null for one it does not have.
        box.button(press)->click();
    });
}

TEST(QtPrompt, NotifyShowsCaptionIconAndOk) {
    struct Case {
        const char* caption;
        platform::PromptIcon icon;
        const char16_t* title;
        QMessageBox::Icon shown;
    };
    // The third case has an empty caption and expects the title HarvoComMQPutGet in its place.
    const Case cases[] = {
        {"提示", platform::PromptIcon::None, u"提示", QMessageBox::NoIcon},
        {"警告", platform::PromptIcon::Warning, u"警告", QMessageBox::Warning},
        {"", platform::PromptIcon::Error, u"HarvoComMQPutGet", QMessageBox::Critical},
        {"ZezodeVE", platform::PromptIcon::Information, u"ZezodeVE", QMessageBox::Information},
    };
    app::QtPrompt prompt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        Seen seen;
        AnswerNextBox(seen, QMessageBox::Ok);
        prompt.Notify("系统正在运行...\n系统暂时不能退出，请稍后再试", c.caption, c.icon);
        EXPECT_EQ(seen.title, QString::fromUtf16(c.title));
        EXPECT_EQ(seen.text, QStringLiteral(u"系统正在运行...\n系统暂时不能退出，请稍后再试"));
        EXPECT_EQ(seen.icon, c.shown);
        EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    }
}

// A file name like "<H1>X.mft" would show as a heading in a box that takes rich text.
TEST(QtPrompt, TextsAreShownAsPlainTextNeverAsMarkup) {
    app::QtPrompt prompt;
    Seen seen;
    AnswerNextBox(seen, QMessageBox::Ok);
    prompt.Notify("文件<H1>X</H1>.mft上载失败", "提示", platform::PromptIcon::Warning);
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.text, QStringLiteral(u"文件<H1>X</H1>.mft上载失败"));
}

TEST(QtPrompt, AskOffersYesAndNoWithTheDefaultAsked) {
    struct Case {
        bool defaultYes;
        QMessageBox::StandardButton press;
        bool answer;
    };
    // The second and third cases press the button that is not the default, so the answer must come
    // from the press: default No, Yes pressed, gives true.
    const Case cases[] = {
        {true, QMessageBox::Yes, true}, {true, QMessageBox::No, false}, {false, QMessageBox::Yes, true}};
    app::QtPrompt prompt;
    for (const Case& c : cases) {
        Seen seen;
        AnswerNextBox(seen, c.press);
        EXPECT_EQ(prompt.Ask("是否要停止上载（下载）", "提示", platform::PromptIcon::Warning, c.defaultYes),
                  c.answer);
        EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(seen.defaultButton, c.defaultYes ? QMessageBox::Yes : QMessageBox::No);
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
    }
}

TEST(QtPrompt, ANoticeFromAnotherThreadIsShownOnTheWindowThreadWithoutHoldingTheCaller) {
    app::QtPrompt prompt;
    Seen seen;
    AnswerNextBox(seen, QMessageBox::Ok);
    std::thread monitor([&] { prompt.Notify("未找到要监控的队列管理器。", "", platform::PromptIcon::None); });
    monitor.join();  // returns although nobody has pressed OK yet
    // The box can open only once this thread handles events, which the macro does while it retries
    // for up to 2000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(seen.text, QStringLiteral(u"未找到要监控的队列管理器。"), 2000);
}

TEST(WaitCursor, ShownOnceAndRemovedAgain) {
    {
        app::WaitCursor cursor;
        cursor.Show(true);
        // Qt stacks override cursors: if the second call pushed another, the single Show(false)
        // below would leave one behind.
        cursor.Show(true);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        cursor.Show(false);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        cursor.Show(true);
    }  // an end without removing it removes it
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(GuiText, GbkTextsRoundTripAndCutOnlyAtWholeCharacters) {
    EXPECT_EQ(gui::FromGbk("上载成功"), QStringLiteral(u"上载成功"));
    EXPECT_EQ(gui::ToGbk(QStringLiteral(u"下载目录")), "下载目录");
    EXPECT_EQ(gui::FromGbk("\xFF\xFF"
                           "A"),
              QStringLiteral(u"\uFFFD\uFFFDA"));
    // Each of these characters takes two GBK bytes, so a limit of 7 keeps three characters (6
    // bytes) and a limit of 1 keeps none.
    const std::pair<std::size_t, const char*> cuts[] = {
        {8, "上载目录"}, {7, "上载目"}, {6, "上载目"}, {1, ""}, {0, ""}};
    for (auto [bytes, expected] : cuts)
        EXPECT_EQ(gui::ToGbk(QStringLiteral(u"上载目录"), bytes), expected) << bytes;
    // One byte for A and two for the next character fill the limit of 3 exactly.
    EXPECT_EQ(gui::ToGbk(QStringLiteral(u"A上B"), 3), "A上");
}

}  // namespace
