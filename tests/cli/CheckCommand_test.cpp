// Runs the built stationctl check as a user would, in a temporary home.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/SharedLibrary.h"
#include "support/RunStationctl.h"
#include "support/TempHome.h"
#include "upload/SendPass.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// Runs stationctl check as a separate process and judges it by its exit code, its output and the
// files it leaves in a temporary home. The exit code is 0 when every line passes, 1 when a line is
// refused, and 2 for a usage error or a file that cannot be read. Input comes from the demo files,
// either named directly through this path or taken line by line with DemoLine and rewritten into
// the home. The last test starts no check but looks at the symbols the program exports.
const std::string kDemo = STATION_SOURCE_DIR "/demo/";

using testing_support::kStationctl;
using testing_support::Outcome;
using testing_support::U8;

Outcome Stationctl(const testing_support::TempHome& home, std::vector<std::string> args) {
    return testing_support::RunStationctl(home, std::move(args));
}

// Returns line n, counted from 1, without its CR LF: for n = 3 the loop steps past two line feeds
// and the text up to the next CR is taken. The file must have that many lines, because a failed
// find gives npos, and npos + 1 wraps to 0, the start of the file.
std::string DemoLine(const std::string& file, int n) {
    std::string content;
    EXPECT_EQ(platform::ReadWholeFile(kDemo + file, content), 0);
    std::size_t pos = 0;
    for (int i = 1; i < n; ++i) pos = content.find('\n', pos) + 1;
    return content.substr(pos, content.find('\r', pos) - pos);
}

TEST(CheckCommand, PassesTheDemoFlatFiles) {
    testing_support::TempHome home;
    std::vector<std::string> args = {"check"};
    for (const char* f : {"DEMO0001.mft", "DEMO0001.ent", "DEMO0001.trn", "DEMO0001.cop"})
        args.push_back(kDemo + "upload/" + f);
    Outcome run = Stationctl(home, args);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // One OK line is expected for each input line, in the order of the arguments: 3 + 3 + 3 + 2 =
    // 11. The whole output is compared, so an additional message would fail the test too.
    std::string expected;
    for (const auto& [f, lines] :
         {std::pair{"DEMO0001.mft", 3}, {"DEMO0001.ent", 3}, {"DEMO0001.trn", 3}, {"DEMO0001.cop", 2}})
        for (int n = 1; n <= lines; ++n)
            expected += kDemo + "upload/" + f + ":" + std::to_string(n) + ": OK\n";
    EXPECT_EQ(run.output, expected);
    EXPECT_FALSE(home.Exists("log"));  // no log directory, no log
}

TEST(CheckCommand, PrintsTheReasonOfEachRefusedLineInUtf8) {
    testing_support::TempHome home;
    Outcome run =
        Stationctl(home, {"check", kDemo + "samples-bad/BAD0001.mft", kDemo + "samples-bad/BAD0001.ent"});
    EXPECT_EQ(run.exitCode, 1);
    std::string mft = kDemo + "samples-bad/BAD0001.mft", ent = kDemo + "samples-bad/BAD0001.ent";
    EXPECT_EQ(
        run.output,
        mft + ":1: OK\n" + mft +
            U8(u8":2: 舱单表头格式错误：字段VOYAGE_NO＝[CA-1057]，该字段只能包含字母、数字、_,rtn=[-1]\n") +
            mft + U8(u8":3: 第[1]条舱单表体格式错误：输入数据长度不足\n") + ent + ":1: OK\n" + ent +
            U8(u8":2: 第[1]条报关单表体币制与表头不一致：表头币制＝[USD],表体币制＝[HKD]\n") + ent +
            U8(u8":3: 报关单表头格式错误：字段[SEND_COUNTRY]不能为空\n"));
}

// A field's value is shown in the reason of its refusal: terminal escapes in it are shown, not obeyed.
TEST(CheckCommand, EscapesInAFieldReachTheTerminalAsText) {
    testing_support::TempHome home;
    std::string line = DemoLine("samples-bad/BAD0001.mft", 2);
    // The replacement is seven bytes like the text it replaces (ESC [ 2 J ESC ] 0), so the line
    // keeps its length and the later fields stay at their offsets.
    line.replace(line.find("CA-1057"), 7, "\x1b[2J\x1b]0");
    home.Write("esc.mft", line + "\r\n");
    Outcome run = Stationctl(home, {"check", "esc.mft"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("VOYAGE_NO"), std::string::npos) << run.output;
    // Each ESC byte comes out as the four characters \x1B; the outermost brackets belong to the
    // message, which puts them around the value.
    EXPECT_NE(run.output.find("[\\x1B[2J\\x1B]0]"), std::string::npos) << run.output;
}

TEST(CheckCommand, ReadsLinesAsTheSendPassDoes) {
    testing_support::TempHome home;
    std::string good = DemoLine("upload/DEMO0001.mft", 1);
    // LF and CR LF ends, text after a CR dropped, a blank line, a last line without a line feed
    home.Write("batch.txt", good + "\n" + good + "\rjunk\r\n\r\n" + good);
    // The name batch.txt does not tell the message type, so --type has to; it is accepted in upper
    // case here and in lower case further down.
    Outcome run = Stationctl(home, {"check", "--type", "MFT", "batch.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output,
              U8(u8"batch.txt:1: OK\nbatch.txt:2: OK\nbatch.txt:3: 舱单表头格式错误：输入数据长度不足\n"
                 "batch.txt:4: OK\n"));
}

TEST(CheckCommand, ALineLongerThanAMessageHoldsIsRefusedAndTheRestOfTheFileIsNotRead) {
    testing_support::TempHome home;
    std::string good = DemoLine("upload/DEMO0001.mft", 1);
    home.Write("long.mft",
               good + "\r\n" + std::string(upload::kMaxLineText + 1, 'A') + "\r\n" + good + "\r\n");
    // A line of exactly the limit is let through to the format check, which refuses it for its
    // content and not for its length.
    home.Write("fits.mft", good + "\r\n" + std::string(upload::kMaxLineText, 'A') + "\r\n");
    Outcome run = Stationctl(home, {"check", "long.mft", "fits.mft"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output,
              U8(u8"long.mft:1: OK\nlong.mft:2: 第2行数据长度超过报文容量4194304\nfits.mft:1: OK\n"
                 u8"fits.mft:2: 舱单表头格式错误：表头标志错误\n"));
}

TEST(CheckCommand, LogsUnderTheModuleOnlyWhereALogDirectoryExists) {
    testing_support::TempHome home;
    // Only log is made here; the MAIN directory below it, searched after the run, comes from the
    // command.
    platform::CreateDirectory(home.File("log"));
    home.Write("a.cop", DemoLine("upload/DEMO0001.cop", 1) + "\r\n");
    Outcome run = Stationctl(home, {"check", "--module", "MAIN", "a.cop"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<platform::FileInfo> logs;
    ASSERT_EQ(platform::FindFiles(home.File("log/MAIN"), "MAIN*.log", logs), 0);
    ASSERT_EQ(logs.size(), 1u);
    std::string log = home.Read("log/MAIN/" + logs[0].name);
    EXPECT_NE(log.find("当前报文总共有 1 条委托备案\r\n"),
              std::string::npos);  // the log is GBK, as this literal
}

TEST(CheckCommand, TellsUsageErrorsFromUnreadableFiles) {
    testing_support::TempHome home;
    home.Write("a.mft", DemoLine("upload/DEMO0001.mft", 1) + "\r\n");
    platform::CreateDirectories(home.File("sub"));
#ifndef _WIN32
    // Nobody writes to this pipe, so opening it for reading in the usual way would block and the
    // run would hang. The command has to find out what the path is before it opens it.
    ASSERT_EQ(::mkfifo(home.File("pipe").c_str(), 0600), 0);
#endif
    struct {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    } cases[] = {
        {{"check"}, 2, "FILE is required"},
        {{"check", "--type", "xml", "a.mft"}, 2, "unknown type 'xml'"},
        {{"check", "--type"}, 2, "--type needs a value"},
        {{"check", "--colour", "a.mft"}, 2, "unknown argument '--colour'"},
        {{"check", "a.mft", "notes.txt"}, 2, "cannot tell the type of notes.txt"},
        {{"check", "--module", "../x", "a.mft"}, 2, "--module needs a plain name"},
        {{"check", "missing.mft", "a.mft"}, 2, "cannot read missing.mft"},
        // what is no regular file is never read: a device or a pipe has no end
        {{"check", "--type", "mft", "sub"},
         2,
         "cannot read sub: a directory, only a regular file is checked"},
#ifndef _WIN32
        {{"check", "--type", "mft", "/dev/zero"}, 2, "cannot read /dev/zero: a device"},
        {{"check", "--type", "mft", "pipe"}, 2, "cannot read pipe: a named pipe"},
#endif
        {{"check", "--type=mft", "--", "a.mft"}, 0, "a.mft:1: OK"},
        {{"check", "--help"}, 0, "usage: stationctl check"},
    };
    for (const auto& c : cases) {
        Outcome run = Stationctl(home, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.says;
        // Only a part of the output is looked for, so the text around the message may change
        // without breaking the case.
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    // the readable file is still checked after the unreadable one
    EXPECT_NE(Stationctl(home, {"check", "missing.mft", "a.mft"}).output.find("a.mft:1: OK"),
              std::string::npos);
}

// Outside programs look the two checks up by name in the station's executables.
TEST(StationctlProgram, ExportsTheFieldChecks) {
#ifdef _WIN32
    // Windows: in the program's export table, where GetProcAddress finds them
    std::string error;
    void* program = platform::LoadSharedLibrary(kStationctl + ".exe", error);
    ASSERT_NE(program, nullptr) << error;
    EXPECT_NE(platform::SharedLibrarySymbol(program, "numCheck"), nullptr);
    EXPECT_NE(platform::SharedLibrarySymbol(program, "dateCheck"), nullptr);
    platform::UnloadSharedLibrary(program);
    return;
#endif
    testing_support::TempHome home;
    platform::ProcessSpec spec;
    // -D lists the dynamic symbols, the ones a lookup by name at run time can find, and
    // --defined-only leaves out those the program merely imports.
    spec.argv = {"nm", "-D", "--defined-only", kStationctl};
    spec.outputFile = home.File("nm.txt");
    // Starts at -1 so that a run that sets no exit code cannot pass for a success.
    int exitCode = -1;
    ASSERT_EQ(platform::RunAndWait(spec, 30000, exitCode), 0);
    ASSERT_EQ(exitCode, 0);
    std::string symbols = home.Read("nm.txt");
    // T marks a global symbol in the code section. The space before the name and the line feed
    // after it make the whole name match, so a C++ mangled name that merely contains numCheck does
    // not count.
    EXPECT_NE(symbols.find(" T numCheck\n"), std::string::npos) << symbols;
    EXPECT_NE(symbols.find(" T dateCheck\n"), std::string::npos);
}

}  // namespace
