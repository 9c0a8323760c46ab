// The console: start-up, layout, run control with its button states and status texts, the timers,
// the queue manager's buttons and status box, the exit guard and the about box.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include "app/ConsoleHome.h"
#include "gui/DialogUnits.h"
#include "gui/GuiText.h"

namespace {

using app::ConsoleDialog;
using apptest::Child;
using apptest::ConsoleHome;
using gui::FromGbk;

// 'E' or 'D' for each button, in the order 自动运行 停止 配置 上载 下载 MQ管理 退出 启动MQ 停止MQ.
std::string States(ConsoleDialog& console) {
    std::string states;
    // One letter per button, so "DDDDDEEED" reads as MQ管理, 退出 and 启动MQ enabled and the other six
    // disabled.
    for (int id : console::kStateButtons) states += Child<QPushButton>(console, id)->isEnabled() ? 'E' : 'D';
    return states;
}

QString StatusLine(ConsoleDialog& console) {
    return Child<QLineEdit>(console, 1000)->text();
}

// Timers are found by object name, "timer" plus the identifier: 0 is start-up, 10000 refresh,
// 20000 send and 30000 receive. An unknown identifier gives null, which the callers do not check.
QTimer* Timer(ConsoleDialog& console, unsigned id) {
    return console.findChild<QTimer*>(QStringLiteral("timer") + QString::number(id));
}

// Sends a real press and release, so a disabled button does nothing, just as it would for a user.
void Click(ConsoleDialog& console, int id) {
    QTest::mouseClick(Child<QPushButton>(console, id), Qt::LeftButton);
}

TEST(ConsoleStartUp, LoadsSettingsAndArmsTheTimersWhateverFileIsMissing) {
    // Each row names one station file to delete before start-up, with the messages, caption,
    // start-up delay in milliseconds and AutoStart value that must follow. The empty name deletes
    // nothing and is the normal case.
    struct Case {
        const char* missing;
        std::vector<std::string> shown;
        const char16_t* caption;
        int startupInterval;
        int autoStart;
    };
    const Case cases[] = {
        {"", {}, u"HarvoComMQPutGet-[MFT]", 5000, 0},
        {"config/config.ini", {"初始化系统失败,请查看系统日志"}, u"HarvoComMQPutGet-[]", 5000, 0},
        {"config/port.ini",
         {"找不到port.ini文件!", "初始化系统失败,请查看系统日志"},
         u"HarvoComMQPutGet-[MFT]",
         5000,
         0},
        {"config/VOZUririv.ini", {}, u"HarvoComMQPutGet-[MFT]", 180000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        // A fresh home per row, so a file deleted for one case is back for the next.
        ConsoleHome h;
        h.WriteStation();
        if (*c.missing) platform::RemoveFile(h.home.File(c.missing));
        ConsoleDialog& console = h.Start();

        // Compares the whole list in order: without port.ini its own message comes first and the
        // general failure second, while without config.ini the general failure stands alone.
        EXPECT_EQ(h.Shown(), c.shown);
        // back() needs at least one prompt, and two of the rows expect none.
        if (!c.shown.empty()) {
            EXPECT_EQ(h.prompt.shown.back().caption, "警告");
            EXPECT_EQ(h.prompt.shown.back().icon, platform::PromptIcon::Warning);
        }
        EXPECT_EQ(console.windowTitle(), QString::fromUtf16(c.caption));
        EXPECT_EQ(console.AutoStart(), c.autoStart);
        // From here on the rows agree: even after a failed load the start-up and refresh timers
        // run, the pass timers rest, and the buttons and texts are those of a normal start.
        EXPECT_TRUE(Timer(console, 0)->isActive());
        EXPECT_EQ(Timer(console, 0)->interval(), c.startupInterval);
        EXPECT_TRUE(Timer(console, 10000)->isActive());
        EXPECT_FALSE(Timer(console, 20000)->isActive());
        EXPECT_FALSE(Timer(console, 30000)->isActive());
        EXPECT_EQ(States(console), "DDDDDEEED");
        EXPECT_EQ(StatusLine(console), gui::FromGbk("系统准备就绪..."));
        EXPECT_EQ(Child<QPlainTextEdit>(console, 1053)->toPlainText(),
                  gui::FromGbk("队列管理器状态未知。\n点击“启动”按钮后才能检查队列管理器状态。"));
    }
}

TEST(ConsoleStartUp, RefreshTimerTakesTheLogIntervalAndNothingFiresFasterThanTenMilliseconds) {
    ConsoleHome h;
    h.WriteStation();
    ConsoleDialog& console = h.Start();
    EXPECT_EQ(Timer(console, 10000)->interval(), 5000);

    ConsoleHome unreadable;  // no config.ini: the interval read is 0
    ConsoleDialog& bare = unreadable.Start();
    // An interval of 0 would make the timer fire on every turn of the event loop; it is raised to
    // 10 ms.
    EXPECT_EQ(Timer(bare, 10000)->interval(), 10);
}

TEST(ConsoleLayout, ControlsStandWhereTheTemplatePutsThem) {
    ConsoleHome h;
    h.WriteStation();
    ConsoleDialog& console = h.Start();
    // The expected pixels are computed from the console's own font, so the comparison holds
    // whatever size that font really has on the machine.
    const gui::DialogUnits du(console.font());
    EXPECT_EQ(console.size(), QSize(du.X(417), du.Y(467)));
    EXPECT_TRUE(console.font().families().contains(QStringLiteral("WenQuanYi Zen Hei")));
    EXPECT_EQ(console.font().families().front(), QStringLiteral(u"宋体"));
    struct Placed {
        int id, x, y, w, h;
    };
    const Placed placed[] = {
        {1017, 7, 6, 403, 65},     {1019, 25, 22, 20, 20},    {1053, 65, 18, 304, 28},
        {1014, 149, 52, 50, 14},   {1015, 238, 52, 50, 14},   {1000, 65, 79, 304, 14},
        {1001, 66, 99, 50, 14},    {1004, 152, 99, 50, 14},   {1003, 238, 99, 50, 14},
        {1002, 66, 117, 50, 14},   {1005, 152, 117, 50, 14},  {1032, 238, 117, 50, 14},
        {2, 316, 107, 50, 14},     {1007, 14, 144, 387, 109}, {1027, 103, 267, 55, 14},
        {1029, 299, 267, 55, 14},  {1024, 103, 281, 55, 14},  {1026, 299, 281, 55, 14},
        {1009, 15, 314, 385, 138},
    };
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.id);
        QWidget* w = Child(console, p.id);
        // Stops the test here, because the next line dereferences the pointer.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), du.Rect(p.x, p.y, p.w, p.h));
    }
    // The console is never shown in this test, so isVisible would be false for every control.
    // isVisibleTo asks whether the control would appear together with the console.
    EXPECT_FALSE(Child(console, 1018)->isVisibleTo(&console));
    EXPECT_TRUE(Child<QPushButton>(console, 2)->isDefault());

    auto* files = Child<QTreeWidget>(console, 1009);
    const std::pair<const char16_t*, int> columns[] = {
        {u"文件名", 200}, {u"处理类型", 60}, {u"创建时间", 100}, {u"处理时间", 60}, {u"处理情况", 80}};
    ASSERT_EQ(files->columnCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(files->headerItem()->text(i), QString::fromUtf16(columns[i].first));
        // Column widths are plain pixels, unlike the dialog units used for the control positions.
        EXPECT_EQ(files->columnWidth(i), columns[i].second);
    }
}

// One road through every row of the button-state table, with the states inside the passes.
TEST(ConsoleRunControl, ButtonStatesFollowTheTable) {
    ConsoleHome h;
    h.WriteStation();
    ConsoleDialog& console = h.Start();
    std::vector<std::string> during;
    // Runs inside each pass and notes the buttons at that moment, which the checks after a click
    // can no longer see.
    h.passes.during = [&](char) { during.push_back(States(console)); };

    struct Step {
        const char* action;
        const char* after;
    };
    const Step steps[] = {
        {"start-up", "DDDDDEEED"},   {"启动MQ", "EEEEEDDDE"},
        {"自动运行", "DEDDDDDDE"},   {"停止 No", "DEDDDDDDE"},
        {"停止 Yes", "EDEEEDEDE"},   {"上载", "EDEEEDEDE"},
        {"下载", "EDEEEDEDE"},       {"配置, reload fails", "DDEEEDEDE"},
        {"停止MQ Yes", "DDDDDEEED"},
    };
    // The steps share one console, so each row starts from the state the row before left behind;
    // moving or removing a row changes what the later ones test. "start-up" matches no branch and
    // just checks the initial state.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.action);
        const std::string a = s.action;
        if (a == "启动MQ") {
            Click(console, 1014);
        } else if (a == "自动运行") {
            Click(console, 1001);
        } else if (a == "停止 No" || a == "停止 Yes") {
            // The answer has to be in place before the click, because the question is asked while
            // the click is being handled.
            h.prompt.answers = {a == "停止 Yes"};
            Click(console, 1002);
        } else if (a == "上载") {
            Click(console, 1004);
        } else if (a == "下载") {
            Click(console, 1005);
        } else if (a == "配置, reload fails") {
            h.prompt.answers = {false};  // "是否要保存新的系统设置？" No: only port.ini is written
            // Registered before the click on 配置: that click does not return until the modal
            // settings dialog has closed, so the handler is what operates the dialog.
            apptest::OnNextModal([&](QDialog& settings) {
                // Deleting config.ini while the settings dialog is open makes the reload after its
                // OK button fail, which leaves 自动运行 disabled in the expected row.
                platform::RemoveFile(h.home.File("config/config.ini"));
                QTest::mouseClick(Child<QPushButton>(settings, 1), Qt::LeftButton);
            });
            Click(console, 1003);
            EXPECT_EQ(h.Shown().back(), "初始化系统失败,请查看系统日志");
        } else if (a == "停止MQ Yes") {
            h.prompt.answers = {true};
            Click(console, 1015);
        }
        EXPECT_EQ(States(console), s.after);
    }
    // 自动运行 (mode "0") sends and receives with 退出 already taken; 上载 and 下载 take it themselves
    EXPECT_EQ(during, (std::vector<std::string>{"DEDDDDDDE", "DEDDDDDDE", "DDDEDDDDE", "DDDDEDDDE"}));
}

TEST(ConsoleRunControl, AutoRunRunsThePassesOfTheRunModeAndArmsTheirTimers) {
    // For each run mode, the expected passes as letters (S sends, R receives), the timers left
    // running and the final status text. "3" and the empty mode select no pass.
    struct Case {
        const char* mode;
        const char* passes;
        bool sendTimer, receiveTimer;
        const char16_t* status;
    };
    const Case cases[] = {
        {"0", "SR", true, true, u"正在等待 ... "},
        {"1", "S", true, false, u"正在等待 ... "},
        {"2", "R", false, true, u"正在等待 ... "},
        {"3", "", false, false, u"系统开始运行,正在等待 ... "},
        {"", "", false, false, u"系统开始运行,正在等待 ... "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ConsoleHome h;
        h.WriteStation();
        ConsoleDialog& console = h.Start();
        Click(console, 1014);
        // Set after Start, since start-up loads the settings from the station's files and would
        // replace the value.
        h.station.Settings.UpDownMode = c.mode;
        std::vector<QString> statusInPass;
        h.passes.during = [&](char) { statusInPass.push_back(StatusLine(console)); };

        Click(console, 1001);

        // Order counts here: mode "0" has to send before it receives.
        EXPECT_EQ(h.passes.Kinds(), c.passes);
        for (const auto& p : h.passes.passes) {
            // Each pass sees its own flag set and the other clear; both are clear again once the
            // click has returned, as checked further down.
            EXPECT_EQ(p.sending, p.kind == 'S');
            EXPECT_EQ(p.receiving, p.kind == 'R');
            EXPECT_EQ(p.settings, h.station.Settings);
        }
        // Pairs the status texts with the passes by index, which relies on the callback running
        // once for each pass.
        for (std::size_t i = 0; i < statusInPass.size(); ++i)
            EXPECT_EQ(statusInPass[i],
                      gui::FromGbk(h.passes.passes[i].kind == 'S' ? "正在发送..." : "正在接收..."));
        EXPECT_EQ(Timer(console, 20000)->isActive(), c.sendTimer);
        EXPECT_EQ(Timer(console, 30000)->isActive(), c.receiveTimer);
        if (c.sendTimer) {
            // The intervals are in milliseconds: sending repeats after 30 seconds and receiving
            // after 60.
            EXPECT_EQ(Timer(console, 20000)->interval(), 30000);
        }
        if (c.receiveTimer) {
            EXPECT_EQ(Timer(console, 30000)->interval(), 60000);
        }
        EXPECT_EQ(StatusLine(console), QString::fromUtf16(c.status));
        EXPECT_FALSE(console.Sending());
        EXPECT_FALSE(console.Receiving());
        // A mode without passes still puts the console into its running state, with a message in
        // place of work. The way out is therefore tested as well.
        if (*c.passes == '\0') {
            ASSERT_FALSE(h.prompt.shown.empty());
            EXPECT_EQ(h.prompt.shown.back().text, "参数设置错误");
            EXPECT_EQ(h.prompt.shown.back().caption, "提示");
            EXPECT_FALSE(h.prompt.shown.back().question);
            // "停止" leads back out of this state
            h.prompt.answers = {true};
            Click(console, 1002);
            EXPECT_TRUE(Child<QPushButton>(console, 1001)->isEnabled());
            EXPECT_EQ(StatusLine(console), gui::FromGbk("系统已经停止，准备就绪..."));
        }
    }
}

TEST(ConsoleRunControl, StopAnsweredNoKeepsTheTimersAndYesStopsThem) {
    ConsoleHome h;
    h.WriteStation();
    ConsoleDialog& console = h.Start();
    Click(console, 1014);
    Click(console, 1001);

    h.prompt.answers = {false};
    Click(console, 1002);
    // This refers to an entry inside the prompt list, so it is read completely before the next
    // click adds another entry.
    const auto& asked = h.prompt.shown.back();
    EXPECT_EQ(asked.text, "是否要停止上载（下载）");
    EXPECT_EQ(asked.caption, "提示");
    EXPECT_EQ(asked.icon, platform::PromptIcon::Warning);
    EXPECT_TRUE(asked.question);
    // A refused stop leaves both timers and the status text as they were.
    EXPECT_TRUE(Timer(console, 20000)->isActive());
    EXPECT_TRUE(Timer(console, 30000)->isActive());
    EXPECT_EQ(StatusLine(console), gui::FromGbk("正在等待 ... "));

    h.prompt.answers = {true};
    Click(console, 1002);
    // The same click answered with yes ends both timers, which shows that the answer decides and
    // not the button.
    EXPECT_FALSE(Timer(console, 20000)->isActive());
    EXPECT_FALSE(Timer(console, 30000)->isActive());
}

TEST(ConsoleRunControl, ManualPassesShowTheirStatusTexts) {
    ConsoleHome h;
    h.WriteStation();
    ConsoleDialog& console = h.Start();
    Click(console, 1014);
    Click(console, 1004);
    // The text is read after the click returns, so this is the closing message of the pass and not
    // the one shown during it.
    EXPECT_EQ(StatusLine(console), gui::FromGbk("发送完毕，正在等待..."));
    Click(console, 1005);
    EXPECT_EQ(StatusLine(console), gui::FromGbk("接收完毕，正在等待..."));
    EXPECT_EQ(h.passes.Kinds(), "SR");
}

TEST(ConsoleRunControl, SettingsSavedWhileStoppedTakeEffectAtTheNextAutoRun) {
    ConsoleHome h;
    h.WriteStation();
    ConsoleDialog& console = h.Start();
    Click(console, 1014);
    // Yes to the question about saving the new settings.
    h.prompt.answers = {true};
    apptest::OnNextModal([&](QDialog& settings) {
        // This 1024 is a field of the settings dialog, not the console's counter with the same
        // number. It takes seconds: 45 is stored as 45000 ms.
        Child<QLineEdit>(settings, 1024)->setText("45");
        QTest::mouseClick(Child<QPushButton>(settings, 1), Qt::LeftButton);
    });
    Click(console, 1003);
    EXPECT_EQ(h.station.Settings.uPutElapse, 45000);
    EXPECT_EQ(States(console), "EEEEEDDDE");  // a good reload changes no button
    Click(console, 1001);
    // The first automatic run after the save already uses 45000 instead of the station's 30000.
    EXPECT_EQ(Timer(console, 20000)->interval(), 45000);
}

TEST(ConsoleRunControl, TimersDispatchByTheirIdentifier) {
    ConsoleHome h;
    h.WriteStation();
    ConsoleDialog& console = h.Start();
    // Calls the handler directly instead of waiting for real ticks. Three ticks give "SR": send
    // and receive each run one pass, and the refresh adds none.
    console.OnTimer(ConsoleDialog::kSendTimerId);
    console.OnTimer(ConsoleDialog::kReceiveTimerId);
    console.OnTimer(ConsoleDialog::kRefreshTimerId);
    EXPECT_EQ(h.passes.Kinds(), "SR");

    // AutoStart 0: the start-up timer's one tick starts nothing
    console.OnTimer(ConsoleDialog::kStartupTimerId);
    // The start-up timer ends itself on its first tick even when there is nothing to start.
    EXPECT_FALSE(Timer(console, 0)->isActive());
    EXPECT_EQ(States(console), "DDDDDEEED");
}

TEST(ConsoleRunControl, StartUpTimerStartsTheQueueManagerOnceWhenAutoStartIsSet) {
    ConsoleHome h;
    h.WriteStation();
    // Replaces the station's file with one that makes AutoStart read 1. Its time slot of 0 is
    // raised to 10 ms, so the test can wait for the real timer.
    platform::RemoveFile(h.home.File("config/VOZUririv.ini"));
    h.home.Write("config/VOZUririv.ini", "[Dir]\r\nMQHostDir=mqhost/\r\n[AutoStart]\r\nTimeSlot=0\r\n");
    ConsoleDialog& console = h.Start();
    EXPECT_EQ(console.AutoStart(), 1);
    EXPECT_EQ(Timer(console, 0)->interval(), 10);

    // Keeps the event loop turning until the timer has fired and stopped itself, for at most two
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(Timer(console, 0)->isActive(), false, 2000);
    // The same states that a click on 启动MQ gives. AutoStart then drops to 0, so a later tick would
    // not start the queue manager again.
    EXPECT_EQ(States(console), "EEEEEDDDE");
    EXPECT_EQ(console.AutoStart(), 0);
    EXPECT_TRUE(h.Shown().empty());
}

TEST(ConsoleQueueManager, StatusFromTheMonitorReachesTheBoxAndStopShowsTheQueueManagerDown) {
    ConsoleHome h;
    h.WriteStation();
    ConsoleDialog& console = h.Start();
    auto* box = Child<QPlainTextEdit>(console, 1053);
    auto* icon = Child<QLabel>(console, 1019);

    Click(console, 1014);
    EXPECT_TRUE(console.Monitor().MonitorRunning());
    // no channel in the registry and no command server answering: the monitor's own text
    QTRY_COMPARE_WITH_TIMEOUT(
        box->toPlainText(),
        gui::FromGbk("MQ命令服务器未启动，通道状态未知，尝试启动MQ命令服务器,请稍等......"), 3000);
    // Checked without waiting: the icon must have changed by the time the text has.
    EXPECT_EQ(icon->property("iconId").toInt(), mqcontrol::kIconRed);

    // Marks the queue manager down before the stop, so the box ends with the text for a queue
    // manager that is not started.
    apptest::FakeQueueManager::Up() = false;
    h.prompt.answers = {true};
    Click(console, 1015);
    EXPECT_FALSE(console.Monitor().MonitorRunning());
    EXPECT_EQ(StatusLine(console), gui::FromGbk("系统已经停止..."));
    QTRY_COMPARE_WITH_TIMEOUT(box->toPlainText(), gui::FromGbk("队列管理器未启动。"), 3000);
    // Stopping has to release the MQ library too, not just end the monitor.
    EXPECT_FALSE(h.library.Loaded());
}

TEST(ConsoleExit, RefusedWhileAPassRunsAndWhileExitIsDisabled) {
    ConsoleHome h;
    h.WriteStation();
    ConsoleDialog& console = h.Start();
    // The console has to be visible, because a refused close is recognised by the window staying
    // open.
    console.show();
    Click(console, 1014);

    // 退出 is disabled while the queue manager runs: closing does nothing
    console.close();
    EXPECT_TRUE(console.isVisible());
    // With 退出 disabled the close is ignored silently; the guard's message belongs to a running
    // pass.
    EXPECT_TRUE(h.Shown().empty());

    h.prompt.answers = {true};
    Click(console, 1002);  // "停止" gives 退出 back
    // Tries both ways out from inside a pass, reject as Esc does and close as the window frame
    // does; each must bring up the guard once.
    h.passes.during = [&](char) {
        console.reject();
        console.close();
    };
    console.OnTimer(ConsoleDialog::kSendTimerId);
    EXPECT_TRUE(console.isVisible());
    const std::string guard = "系统正在运行...\n系统暂时不能退出，请稍后再试";
    ASSERT_EQ(h.prompt.shown.size(), 3u);  // the stop question, then the guard twice
    EXPECT_EQ(h.prompt.shown[1].text, guard);
    EXPECT_EQ(h.prompt.shown[1].caption, "提示");
    EXPECT_EQ(h.prompt.shown[1].icon, platform::PromptIcon::Warning);
    EXPECT_EQ(h.prompt.shown[2].text, guard);

    // Now no pass is running and 退出 is enabled, so the same close goes through.
    h.passes.during = nullptr;
    console.close();
    EXPECT_FALSE(console.isVisible());
    // Closing the window counts as rejecting the dialog.
    EXPECT_EQ(console.result(), QDialog::Rejected);
    EXPECT_FALSE(h.library.Loaded());
}

TEST(ConsoleMenu, AboutCommandsOpenTheAboutBox) {
    ConsoleHome h;
    h.WriteStation();
    ConsoleDialog& console = h.Start();
    for (unsigned command : {16u, 31u}) {
        QString title;
        // Registered before the command, which returns only after the modal box has closed. The
        // title is copied out because the box may be gone by then.
        apptest::OnNextModal([&](QDialog& about) {
            title = about.windowTitle();
            QTest::mouseClick(Child<QPushButton>(about, 1), Qt::LeftButton);
        });
        console.OnSysCommand(command);
        EXPECT_EQ(title, QStringLiteral(u"关于 HarvoComMQPutGet"));
    }
    console.OnSysCommand(32);  // not the about entry: nothing opens
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
