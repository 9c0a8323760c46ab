// The console on a demo home with the real passes, queue manager and data-centre stand-in: start the
// queue manager, send the sample flat files, let the stand-in answer, receive the receipts, stop.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <map>
#include <optional>

#include "app/ConsoleDialog.h"
#include "console/StationPasses.h"
#include "log/AuxLog.h"
#include "log/HVLog.h"
#include "log/TimeText.h"
#include "mqcontrol/ProgramLauncher.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/PassLock.h"
#include "platform/Process.h"
#include "platform/ProgramPath.h"
#include "platform/Registry.h"
#include "support/RecordingPrompt.h"
#include "support/RunStationctl.h"
#include "support/TempHome.h"

namespace {

// The environment a user gets from the demo home: `. ./station.env` on POSIX, station.cmd's
// `set "NAME=VALUE"` lines on Windows; set in this process for as long as it lives.
class SourcedEnvironment {
  public:
    explicit SourcedEnvironment(const std::string& home) {
#ifdef _WIN32
        const std::string file = home + "/station.cmd", prefix = "set \"", path = "%PATH%";
#else
        const std::string file = home + "/station.env", prefix = "export ", path = "\"$PATH\"";
#endif
        std::string text;
        platform::ReadWholeFile(file, text);
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind(prefix, 0) != 0) continue;
            std::size_t eq = line.find('=');
            std::string name = line.substr(prefix.size(), eq - prefix.size()), value;
            for (std::size_t i = eq + 1; i < line.size(); ++i) {
                if (line.compare(i, path.size(), path) == 0) {
                    value += platform::GetEnv("PATH").value_or("");
                    i += path.size() - 1;
                } else if (line[i] != '\'' && line[i] != '"') {
                    value += line[i];
                }
            }
            old_.emplace(name, platform::GetEnv(name));
            platform::SetEnv(name, value);
        }
    }
    ~SourcedEnvironment() {
        for (const auto& [name, value] : old_) {
            if (value)
                platform::SetEnv(name, *value);
            else
                platform::UnsetEnv(name);
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> old_;
};

// Lists files only, with paths relative to dir; an empty subdirectory adds nothing, so an empty
// result means no file at any depth. The names are joined without a separator, so dir has to end
// in a slash.
std::vector<std::string> FilesBelow(const std::string& dir) {
    std::vector<std::string> names;
    std::vector<platform::FileInfo> found;
    platform::FindFiles(dir, "*", found);
    for (const auto& f : found) {
        if (f.isDirectory) {
            for (const std::string& inner : FilesBelow(dir + f.name + "/"))
                names.push_back(f.name + "/" + inner);
        } else {
            names.push_back(f.name);
        }
    }
    return names;
}

TEST(ConsoleRoad, ButtonsRunTheRoadOfTheDemoHome) {
    testing_support::TempHome base;
    const std::string home = base.File("home");
    testing_support::Outcome init = testing_support::RunStationctl(
        base, {"demo", "init", home, "--from", STATION_SOURCE_DIR "/demo"}, {}, 120000);
    ASSERT_EQ(init.exitCode, 0) << init.output;
    const std::vector<std::string> samples = FilesBelow(home + "/upload/");
    ASSERT_FALSE(samples.empty());

    SourcedEnvironment env(home);
    const std::string oldDir = platform::GetCurrentDirectory();
    platform::SetCurrentDirectory(home);
    const platform::Clock& clock = platform::DefaultClock();
    logs::HVLogConfigure(home + "/", clock);
    {
        settings::Station station;
        station.HomeDir = home;
        testing_support::RecordingPrompt prompt;
        platform::Registry registry = platform::Registry::Default();
        logs::AuxLog auxLog(home + "/", clock);
        mqcontrol::MqLibrary library;
        mqcontrol::DetachedLauncher launcher;
        console::StationPasses passes(library, clock);
        mqcontrol::MonitorOptions monitor;
        monitor.timing = {std::chrono::milliseconds(500), 100, std::chrono::milliseconds(100)};
        mqcontrol::MqControlContext control;
        control.scriptOutputFile = home + "/log/mqscripts.log";
        app::ConsoleDialog console(app::ConsoleServices{station, prompt, clock, registry, auxLog, library,
                                                        launcher, passes, monitor, control});
        auto click = [&](int id) {
            QTest::mouseClick(console.findChild<QPushButton*>(QString::number(id)), Qt::LeftButton);
        };
        auto counter = [&](int id) {
            return console.findChild<QLineEdit*>(QString::number(id))->text().toInt();
        };
        auto* files = console.findChild<QTreeWidget*>(QStringLiteral("1009"));
        ASSERT_TRUE(prompt.shown.empty()) << prompt.shown.front().text;

        click(1014);  // 启动MQ
        ASSERT_TRUE(console.findChild<QPushButton*>(QStringLiteral("1004"))->isEnabled())
            << (prompt.shown.empty() ? std::string("no message") : prompt.shown.back().text);

        // another send pass in the home (stationctl, a second console) holds the lock: the press, as a
        // timer tick would, runs no pass and says why in the day log
        const std::string dayLog = home + "/log/MFT/MFT" + logs::FormatToday(clock) + ".log";
        {
            platform::PassLock other;
            ASSERT_EQ(other.Acquire(platform::PassLockPath(home, platform::PassKind::Send), 0), 0);
            click(1004);  // 上载
            EXPECT_EQ(FilesBelow(home + "/upload/"), samples);
            std::string log;
            platform::ReadWholeFile(dayLog, log);
            EXPECT_NE(log.find("另一个发送过程正在运行（pid=" + std::to_string(platform::ProcessId())),
                      std::string::npos);
        }

        click(1004);  // 上载
        console.OnTimer(app::ConsoleDialog::kRefreshTimerId);
        EXPECT_EQ(counter(1027), static_cast<int>(samples.size()));
        EXPECT_GE(counter(1028), 1);
        EXPECT_EQ(files->topLevelItemCount(), static_cast<int>(samples.size()));
        EXPECT_FALSE(FilesBelow(home + "/backup/").empty());

        // the data-centre stand-in answers, run in the home as a user runs it
        platform::ProcessSpec peer;
        peer.argv = {testing_support::kStationctl, "peer", "--once"};
        peer.workingDirectory = home;
        peer.outputFile = base.File("peer.txt");
        int peerExit = -1;
        ASSERT_EQ(platform::RunAndWait(peer, 120000, peerExit), 0);
        std::string peerOutput;
        platform::ReadWholeFile(peer.outputFile, peerOutput);
        ASSERT_EQ(peerExit, 0) << peerOutput;

        {
            platform::PassLock other;
            ASSERT_EQ(other.Acquire(platform::PassLockPath(home, platform::PassKind::Receive), 0), 0);
            click(1005);  // 下载
            EXPECT_TRUE(FilesBelow(home + "/download/").empty());
            std::string log;
            platform::ReadWholeFile(dayLog, log);
            EXPECT_NE(log.find("另一个接收过程正在运行（pid=" + std::to_string(platform::ProcessId())),
                      std::string::npos);
        }

        click(1005);  // 下载
        console.OnTimer(app::ConsoleDialog::kRefreshTimerId);
        EXPECT_GE(counter(1024), 1);
        EXPECT_EQ(counter(1025), counter(1024));
        EXPECT_FALSE(FilesBelow(home + "/download/").empty());

        prompt.answers = {true};
        click(1015);  // 停止MQ
        EXPECT_TRUE(console.findChild<QPushButton*>(QStringLiteral("1014"))->isEnabled());
        EXPECT_FALSE(library.Loaded());
    }
    logs::HVLogConfigure("", clock);
    platform::SetCurrentDirectory(oldDir);
}

}  // namespace
