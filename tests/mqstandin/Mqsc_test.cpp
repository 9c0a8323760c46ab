// runmqsc's reading and carrying out of MQSC: lines, words, the configuration tool's files, and the
// answers to what it cannot carry out.
#include "mqstandin/Mqsc.h"

#include <sstream>

#include "StandinFixture.h"

namespace mqstandin_test {
namespace {

using mqstandin::MqscLine;
using mqstandin::MqscReader;
using mqstandin::MqscWord;

// Drains a reader over the whole text and returns the lines in the order it hands them out. Next
// returning false ends the loop, so empty input gives an empty vector.
std::vector<MqscLine> ReadAll(const std::string& text) {
    std::istringstream in(text);
    MqscReader reader(in);
    std::vector<MqscLine> lines;
    // One object is refilled on each pass. push_back stores a copy, so lines already collected do
    // not change when the next one is read.
    MqscLine line;
    while (reader.Next(line)) lines.push_back(line);
    return lines;
}

// The rows fix the difference between the two continuation signs. After '-' the next line keeps
// its leading blanks, so "def ql('A') -" and "  USAGE(XMITQ)" join with three blanks, one from
// before the sign and two from the second line. After '+' the leading blanks go and one blank is
// left. A '-' followed by a CR is no longer the last character, so it does not continue the
// command and two lines come out.
TEST(MqscReader, ReadsLinesAsLinuxRunmqscDoes) {
    struct Case {
        const char* input;
        std::vector<std::pair<bool, std::string>> lines;  // comment?, text
    } cases[] = {
        {"def ql(A)\n\n  \nend\n", {{false, "def ql(A)"}, {false, "end"}}},
        {"****define local queue\n* queue manager QMX\ndef ql(A)\n",
         {{true, "****define local queue"}, {true, "* queue manager QMX"}, {false, "def ql(A)"}}},
        // a '*' only starts a comment in the first column
        {"  * not a comment\n", {{false, "  * not a comment"}}},
        // a CR before the LF is part of the line, not a blank
        {"def ql(A)\r\nend\r\n", {{false, "def ql(A)\r"}, {false, "end\r"}}},
        {"def ql('A') -\n  USAGE(XMITQ)\n", {{false, "def ql('A')   USAGE(XMITQ)"}}},
        {"def ql('A') +\n     USAGE(XMITQ)\n", {{false, "def ql('A') USAGE(XMITQ)"}}},
        {"def qr('R') RQMNAME('QMP') +\n   RNAME('Q') -\nXMITQ('X')  \n",
         {{false, "def qr('R') RQMNAME('QMP') RNAME('Q') XMITQ('X')"}}},
        // comment lines between the lines of a continued command are passed over
        {"def ql('A') +\n* the usage\n**\n USAGE(XMITQ)\n", {{false, "def ql('A') USAGE(XMITQ)"}}},
        {"def ql(A) -", {{false, "def ql(A) "}}},  // continuation at the end of the input
        {"def ql(A) -\r\nUSAGE(XMITQ)\r\n", {{false, "def ql(A) -\r"}, {false, "USAGE(XMITQ)\r"}}},
    };
    for (const Case& c : cases) {
        std::vector<MqscLine> got = ReadAll(c.input);
        // This has to be an ASSERT: the loop below indexes the expected lines by the position in
        // the result, and a surplus line would read past their end.
        ASSERT_EQ(got.size(), c.lines.size()) << c.input;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].comment, c.lines[i].first) << c.input;
            EXPECT_EQ(got[i].text, c.lines[i].second) << c.input;
        }
    }
}

// Each expected word is keyword, hasValue, value. Keywords and unquoted values come out in upper
// case with blanks trimmed, while quoted values keep their case, commas and parentheses. The flag
// tells ql(''), a value that is empty, from a bare word such as REPLACE, which has none. A blank
// before the parenthesis does not part it from its keyword, so "QLOCAL (lower)" is one word with
// the value LOWER.
TEST(MqscSplit, WordsValuesAndQuotes) {
    struct Case {
        const char* command;
        std::vector<std::tuple<std::string, bool, std::string>> words;
    } cases[] = {
        {"def ql('QLHost05IN') USAGE(NORMAL)",
         {{"DEF", false, ""}, {"QL", true, "QLHost05IN"}, {"USAGE", true, "NORMAL"}}},
        {"DEFINE QLOCAL (lower) usage( xmitq ) REPLACE",
         {{"DEFINE", false, ""},
          {"QLOCAL", true, "LOWER"},
          {"USAGE", true, "XMITQ"},
          {"REPLACE", false, ""}}},
        {"def chl('CHA') CHLTYPE(RQSTR)  conname('192.0.2.10(1414)')",
         {{"DEF", false, ""},
          {"CHL", true, "CHA"},
          {"CHLTYPE", true, "RQSTR"},
          {"CONNAME", true, "192.0.2.10(1414)"}}},
        {"def ql('A') DESCR('it''s ok')",
         {{"DEF", false, ""}, {"QL", true, "A"}, {"DESCR", true, "it's ok"}}},
        {"def ql('')", {{"DEF", false, ""}, {"QL", true, ""}}},
        // commas separate attributes as blanks do, but not inside a quoted value
        {"def ql('A'),USAGE(XMITQ), DESCR('x,y')",
         {{"DEF", false, ""}, {"QL", true, "A"}, {"USAGE", true, "XMITQ"}, {"DESCR", true, "x,y"}}},
    };
    for (const Case& c : cases) {
        std::vector<MqscWord> words;
        std::string error;
        ASSERT_TRUE(mqstandin::SplitMqsc(c.command, words, error)) << c.command << ": " << error;
        // Stops the test on a wrong count, because the loop below uses one index for both vectors.
        ASSERT_EQ(words.size(), c.words.size()) << c.command;
        for (std::size_t i = 0; i < words.size(); ++i) {
            EXPECT_EQ(words[i].keyword, std::get<0>(c.words[i])) << c.command;
            EXPECT_EQ(words[i].hasValue, std::get<1>(c.words[i])) << c.command;
            EXPECT_EQ(words[i].value, std::get<2>(c.words[i])) << c.command;
        }
    }
    // One input for each way of being malformed: a quote left open, a parenthesis left open, a
    // value with no keyword before it, a parenthesis nested without quotes, and text between a
    // closing quote and the closing parenthesis. Each must also leave a message, since callers
    // show it to explain the refusal.
    for (const char* bad : {"def ql('A)", "def ql(A", "(A) def", "def ql(A(1))", "def ql('A' B)"}) {
        std::vector<MqscWord> words;
        std::string error;
        EXPECT_FALSE(mqstandin::SplitMqsc(bad, words, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// Each Run and each Status opens the store afresh, so what one run leaves for the next passes
// through the store and not through an object held by the test.
class Mqsc : public StandinTest {
  protected:
    // Feeds the text to RunMqsc as its input stream and hands back its return code unchanged, so a
    // test can expect a failure. The object from OpenStore is a temporary that lives until the
    // call has finished.
    int Run(const std::string& text, std::string* transcript = nullptr, bool verifyOnly = false) {
        std::istringstream in(text);
        std::ostringstream out;
        mqstandin::MqscOptions options;
        options.verifyOnly = verifyOnly;
        int rc = mqstandin::RunMqsc(*OpenStore(), in, out, options);
        // Assigned, not appended: a string reused over several runs holds the last answer alone,
        // and a find cannot match text from an earlier run.
        if (transcript) *transcript = out.str();
        return rc;
    }
    // An empty result means the channel is defined but has no status. A channel missing from the
    // store also leaves the optional unset, so the EXPECT on the lookup is what keeps the two
    // cases apart.
    std::optional<int> Status(const char* channel) {
        mqstandin::ChannelRecord c;
        EXPECT_EQ(OpenStore()->FindChannel(channel, c), mqstandin::kStoreOk) << channel;
        return c.status;
    }
};

// The configuration tool's create.cfg for its worked example (fixed IP), with LF line ends as it writes
// it on Linux.
constexpr const char* kCreateCfg =
    "****Auto Generated by ZezodeVE\n****************************\n\n* queue manager QMHost06\n"
    "\n****define local queue\ndef ql('QLHost06IN') USAGE(NORMAL)\n"
    "\n****define local queue\ndef ql('QLHost06OUT') USAGE(NORMAL)\n"
    "\n****define transmit queue\ndef ql('QXHost06Peer01') USAGE(XMITQ)\n"
    "\n****define remote queue\ndef qr('QRHost06Peer01IN') RQMNAME('QMPeer01') RNAME('QLPeer01IN') "
    "XMITQ('QXHost06Peer01') \n"
    "\n****define sender channel\ndef chl('CHHost06Peer01') CHLTYPE(SDR) xmitq('QXHost06Peer01') "
    "conname('192.0.2.10(1414)')\n"
    "\n****define recevier channel\ndef chl('CHPeer01Host06') CHLTYPE(RCVR) \n"
    "\n****end mqsc commands\nend\n";

// The same with CR LF line ends, as a Windows station writes it.
std::string WithCrLf(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The CR goes in just before the LF, so "end\n" becomes "end\r\n". Text that already has
        // CR LF ends would get a second CR.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The runs build on each other in the order create, start, reset, stop, create again. Moving one
// changes the statuses and failure counts expected of those after it.
TEST_F(Mqsc, CarriesOutTheGeneratedFiles) {
    std::string transcript;
    ASSERT_EQ(Run(kCreateCfg, &transcript), mqstandin::kMqscAllDone) << transcript;
    // The seven are three def ql, one def qr, two def chl and the closing end. Comment lines and
    // blank lines are not counted.
    EXPECT_NE(transcript.find("7 MQSC commands read."), std::string::npos)
        << transcript;  // 6 definitions and end
    EXPECT_NE(transcript.find("All valid MQSC commands were processed."), std::string::npos);

    auto store = OpenStore();
    mqstandin::QueueDefinition q;
    ASSERT_EQ(store->FindQueue("QRHost06Peer01IN", q), mqstandin::kStoreOk);
    EXPECT_EQ(q.type, mqstandin::QueueType::Remote);
    EXPECT_EQ(q.remoteQueueManager, "QMPeer01");
    EXPECT_EQ(q.remoteQueue, "QLPeer01IN");
    EXPECT_EQ(q.transmissionQueue, "QXHost06Peer01");
    // The same q is filled again here. The ASSERT keeps the check on usage from reading fields
    // left over from the remote queue if this lookup fails.
    ASSERT_EQ(store->FindQueue("QXHost06Peer01", q), mqstandin::kStoreOk);
    EXPECT_EQ(q.usage, "XMITQ");
    mqstandin::ChannelRecord c;
    ASSERT_EQ(store->FindChannel("CHHost06Peer01", c), mqstandin::kStoreOk);
    EXPECT_EQ(c.definition.type, "SDR");
    EXPECT_EQ(c.definition.transmissionQueue, "QXHost06Peer01");
    // The parentheses of the port survive because the value is quoted in the file; unquoted they
    // would be a nested parenthesis, which SplitMqsc rejects.
    EXPECT_EQ(c.definition.connectionName, "192.0.2.10(1414)");
    // Tests the optional for being empty: defining a channel gives it no status.
    EXPECT_FALSE(c.status);

    // st.cfg, sd.cfg and reset.cfg as the scripts feed them. Starting the receiver only enables it: the
    // peer's sender starts it, so it has no status until then.
    const std::string st = "sta chl('CHHost06Peer01')\nsta chl('CHPeer01Host06')\nend\n";
    // Both starts count as done, although just the sender ends up with a status.
    ASSERT_EQ(Run(st, &transcript), mqstandin::kMqscAllDone) << transcript;
    EXPECT_EQ(Status("CHHost06Peer01"), MQCHS_RUNNING);
    EXPECT_EQ(Status("CHPeer01Host06"), std::nullopt);
    // reset.cfg: the inactive receiver cannot be stopped (AMQ9533E), the rest goes through
    const std::string reset =
        "stop chl('CHHost06Peer01')\nstop chl('CHPeer01Host06')\nreset chl('CHHost06Peer01')\n"
        "reset chl('CHPeer01Host06')\nsta chl('CHHost06Peer01')\nsta chl('CHPeer01Host06')\n*******\nend\n";
    // Trace: the sender is running and stops, the receiver has no status so its stop fails, then
    // both resets pass because neither channel is running, and both starts succeed. One failure
    // among valid commands is enough for kMqscSomeFailed.
    ASSERT_EQ(Run(reset, &transcript), mqstandin::kMqscSomeFailed) << transcript;
    EXPECT_NE(transcript.find("AMQ9533E: Channel 'CHPeer01Host06' is not currently active."),
              std::string::npos)
        << transcript;
    EXPECT_NE(transcript.find("One valid MQSC command could not be processed."), std::string::npos)
        << transcript;
    // RUNNING again although the second command failed: a refused command does not end the run,
    // and the start further down is still carried out.
    EXPECT_EQ(Status("CHHost06Peer01"), MQCHS_RUNNING);
    const std::string sd = "stop chl('CHHost06Peer01')\nend\n";
    ASSERT_EQ(Run(sd), mqstandin::kMqscAllDone);
    EXPECT_EQ(Status("CHHost06Peer01"), MQCHS_STOPPED);
    // Running create.cfg a second time finds every object there already (MQ's NOREPLACE).
    ASSERT_EQ(Run(kCreateCfg, &transcript), mqstandin::kMqscSomeFailed);
    // The six are the definitions. The end command is read as well but is not among the failures.
    EXPECT_NE(transcript.find("6 valid MQSC commands could not be processed."), std::string::npos)
        << transcript;
}

// The reader keeps the CR as part of the line, so it reaches the command parser as a stray
// character after each command.
TEST_F(Mqsc, CrLfFileIsASyntaxErrorOnEveryCommand) {
    std::string transcript;
    ASSERT_EQ(Run(WithCrLf(kCreateCfg), &transcript), mqstandin::kMqscSomeFailed);
    EXPECT_NE(transcript.find(" commands have a syntax error."), std::string::npos) << transcript;
    // Syntax errors are summed up apart from valid commands that failed. With no valid command in
    // the file this sentence still appears, so it must not be taken for success; the return code
    // above tells.
    EXPECT_NE(transcript.find("All valid MQSC commands were processed."), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("carriage return"), std::string::npos) << transcript;
    // Looks in the store itself, to show that a command with a syntax error left nothing behind.
    mqstandin::QueueDefinition q;
    EXPECT_EQ(OpenStore()->FindQueue("QLHost06IN", q), mqstandin::kNoSuchObject);
}

// The rows share one store and depend on their order: a channel is defined before it is started,
// and the reset is refused while CHHost05Peer01 runs, then accepted after the stop. A definition
// may name a transmission queue that is missing or has the wrong usage; the fault shows up at the
// start.
TEST_F(Mqsc, ChannelsStartStopAndResetAsMqAllows) {
    struct Step {
        const char* command;
        int rc;
        const char* answer;
    } steps[] = {
        // a sender needs its transmission queue, as a local queue of USAGE(XMITQ)
        {"def chl('CHLost') CHLTYPE(SDR) xmitq('QXNowhere') conname('h(1)')", mqstandin::kMqscAllDone,
         "AMQ8014I"},
        {"sta chl('CHLost')", mqstandin::kMqscSomeFailed, "(2196)"},
        {"def chl('CHWrong') CHLTYPE(SDR) xmitq('QLHost05IN') conname('h(1)')", mqstandin::kMqscAllDone,
         "AMQ8014I"},
        {"sta chl('CHWrong')", mqstandin::kMqscSomeFailed, "(2092)"},
        // a running channel cannot be reset until it is stopped
        {"sta chl('CHHost05Peer01')", mqstandin::kMqscAllDone, "AMQ8018I"},
        {"reset chl('CHHost05Peer01')", mqstandin::kMqscSomeFailed, "AMQ9514E"},
        {"stop chl('CHHost05Peer01')", mqstandin::kMqscAllDone, "AMQ8019I"},
        {"reset chl('CHHost05Peer01')", mqstandin::kMqscAllDone, "AMQ8023I"},
        // a stopped receiver started again is enabled, without status
        {"def chl('CHIn') CHLTYPE(RCVR)", mqstandin::kMqscAllDone, "AMQ8014I"},
        {"sta chl('CHIn')", mqstandin::kMqscAllDone, "AMQ8018I"},
    };
    for (const Step& step : steps) {
        std::string transcript;
        EXPECT_EQ(Run(std::string(step.command) + "\n", &transcript), step.rc) << step.command << "\n"
                                                                               << transcript;
        EXPECT_NE(transcript.find(step.answer), std::string::npos) << step.command << "\n" << transcript;
    }
    // The refused start left no trace: the channel is defined but still without a status.
    EXPECT_EQ(Status("CHLost"), std::nullopt);
    EXPECT_EQ(Status("CHIn"), std::nullopt);
    // The status is written straight into the store because a stop command is refused for a
    // receiver that has no status. The start below must then clear STOPPED, not turn it into
    // RUNNING.
    ASSERT_EQ(OpenStore()->SetChannelStatus("CHIn", MQCHS_STOPPED, false), mqstandin::kStoreOk);
    ASSERT_EQ(Run("sta chl('CHIn')\n"), mqstandin::kMqscAllDone);
    EXPECT_EQ(Status("CHIn"), std::nullopt);
}

// The commands run in order on one store, and some rows rely on earlier ones. The refused CHX
// definitions must leave the name free, or the later one with CHLTYPE(RQSTR) could not succeed.
// Two rows sit just past a limit of MQ: CHThisNameIsTooLong21 has 21 characters where a channel
// name may have 20, and MAXDEPTH(1000000000) is one above 999999999.
TEST_F(Mqsc, AnswersWhatItCannotCarryOut) {
    struct Case {
        const char* command;
        const char* answer;  // a piece of the answer
        int rc;
    } cases[] = {
        {"def ql('QLHost05IN')", "AMQ8150E", mqstandin::kMqscSomeFailed},
        {"def ql('QLHost05IN') REPLACE", "AMQ8006I", mqstandin::kMqscAllDone},
        {"def qr('QLHost05IN') RNAME('X') RQMNAME('Y') XMITQ('QXHost05Peer01') REPLACE", "AMQ8151E",
         mqstandin::kMqscSomeFailed},
        {"def ql('QLNew') USAGE(SPECIAL)", "USAGE is NORMAL or XMITQ", mqstandin::kMqscSomeFailed},
        {"def ql('QL bad')", "AMQ8405E", mqstandin::kMqscSomeFailed},
        {"def ql('QL;rm')", "Name not valid", mqstandin::kMqscSomeFailed},
        {"def ql('QLNew') MAXDEPTH(5000) DESCR('kept out')", "AMQ8006I", mqstandin::kMqscAllDone},
        {"def ql('QLNew2') COLOUR(RED)", "COLOUR is not an attribute", mqstandin::kMqscSomeFailed},
        {"def chl('CHX') CHLTYPE(SDR) xmitq('QXHost05Peer01')", "CONNAME is required",
         mqstandin::kMqscSomeFailed},
        {"def chl('CHX') CHLTYPE(SDR) conname('h')", "XMITQ is required", mqstandin::kMqscSomeFailed},
        {"def chl('CHX') CHLTYPE(RCVR) xmitq('QXHost05Peer01')", "XMITQ is not allowed",
         mqstandin::kMqscSomeFailed},
        {"def chl('CHX') CHLTYPE(CLUSSDR)", "channel types", mqstandin::kMqscSomeFailed},
        {"def chl('CHThisNameIsTooLong21')  CHLTYPE(RCVR)", "Name not valid", mqstandin::kMqscSomeFailed},
        {"def chl('CHX')", "CHLTYPE is required", mqstandin::kMqscSomeFailed},
        {"def chl('CHX') conname('h(1)') CHLTYPE(RQSTR)", "CHLTYPE must follow", mqstandin::kMqscSomeFailed},
        {"def chl('CHX'), CHLTYPE(RQSTR), conname('h(1)')", "AMQ8014I", mqstandin::kMqscAllDone},
        {"  * indented, so not a comment", "AMQ8405E", mqstandin::kMqscSomeFailed},
        {"sta chl('CHNowhere')", "AMQ8147E", mqstandin::kMqscSomeFailed},
        {"stop chl('CHHost05Peer01')", "AMQ9533E", mqstandin::kMqscSomeFailed},  // never started
        {"alter qr('QRHost05Peer01IN') RNAME('X')", "and ALTER QLOCAL", mqstandin::kMqscSomeFailed},
        {"alter ql('QLHost05IN') USAGE(XMITQ)", "USAGE is not an attribute the MQ stand-in alters",
         mqstandin::kMqscSomeFailed},
        {"alter ql('QLHost05IN') PUT(MAYBE)", "PUT is ENABLED or DISABLED", mqstandin::kMqscSomeFailed},
        {"alter ql('QLHost05IN') MAXDEPTH(1000000000)", "MAXDEPTH is a number", mqstandin::kMqscSomeFailed},
        {"alter ql('QLHost05IN') MAXDEPTH(1) MAXDEPTH(2)", "given twice", mqstandin::kMqscSomeFailed},
        {"alter ql('QLNowhere') MAXDEPTH(1)", "AMQ8147E", mqstandin::kMqscSomeFailed},
        {"alter ql('QRHost05Peer01IN') MAXDEPTH(1)", "AMQ8151E", mqstandin::kMqscSomeFailed},
        // what a create.cfg.tpl may hold for MQ's dead-letter queue
        {"def ql('SYSTEM.DEAD.LETTER.QUEUE')", "AMQ8006I", mqstandin::kMqscAllDone},
        {"alter qmgr deadq('SYSTEM.DEAD.LETTER.QUEUE')", "AMQ8005I", mqstandin::kMqscAllDone},
        {"alter qmgr deadq('bad name')", "AMQ8405E", mqstandin::kMqscSomeFailed},
        {"delete ql('QLHost05IN')", "does not carry out DELETE", mqstandin::kMqscSomeFailed},
        {"frobnicate everything", "AMQ8405E", mqstandin::kMqscSomeFailed},
        {"def (QLX)", "AMQ8405E", mqstandin::kMqscSomeFailed},
        {"dis chs('CHHost05Peer01')", "AMQ8420I", mqstandin::kMqscSomeFailed},
        {"dis ql('QLHost05IN')", "CURDEPTH(0)", mqstandin::kMqscAllDone},
    };
    for (const Case& c : cases) {
        std::string transcript;
        EXPECT_EQ(Run(std::string(c.command) + "\n", &transcript), c.rc) << c.command << "\n" << transcript;
        // Many rows share the same return code, so the piece of the answer is what proves that the
        // command was refused for the expected reason.
        EXPECT_NE(transcript.find(c.answer), std::string::npos) << c.command << "\n" << transcript;
    }
}

// An operator's ALTER QLOCAL, seen by the MQI at once and by DISPLAY QLOCAL as runmqsc prints it.
TEST_F(Mqsc, AlteredLocalQueueTakesEffectAndDisplaysAsMqShowsIt) {
    std::string transcript;
    // The limits are this small so that a few short puts reach both of them.
    ASSERT_EQ(Run("alter ql('QLHost05IN') MAXDEPTH(2) MAXMSGL(10) DESCR('receipts in')\n", &transcript),
              mqstandin::kMqscAllDone)
        << transcript;
    EXPECT_NE(transcript.find("AMQ8008I: MQ queue changed."), std::string::npos) << transcript;
    // This connection and its handles stay open across the Run calls below. That shows an ALTER
    // acting on queues already open, and gives DISPLAY handles to count.
    MQHCONN h = Connect();
    MQHOBJ out = Open(h, "QLHost05IN", MQOO_OUTPUT);
    // Opened for browsing too, so the browse further down can use this handle. It still counts as
    // one input handle, hence IPPROCS(1).
    MQHOBJ in = Open(h, "QLHost05IN", MQOO_INPUT_AS_Q_DEF | MQOO_BROWSE);
    // 15 bytes against MAXMSGL(10). The refused message takes no place in the queue, so the next
    // two puts still fit.
    EXPECT_EQ(Put(h, out, "longer than ten").rc, MQRC_MSG_TOO_BIG_FOR_Q);
    EXPECT_EQ(Put(h, out, "one").cc, MQCC_OK);
    EXPECT_EQ(Put(h, out, "two").cc, MQCC_OK);
    // With 5 bytes the length is fine; the queue already holds two messages, and MAXDEPTH(2) is
    // what refuses this one.
    EXPECT_EQ(Put(h, out, "three").rc, MQRC_Q_FULL);

    ASSERT_EQ(Run("dis ql('QLHost05IN')\n", &transcript), mqstandin::kMqscAllDone);
    // Matched as one block, so the order of the attributes, the column spacing and the line breaks
    // are all fixed by it. CURDEPTH(2) counts the two accepted puts and not the two refused ones.
    EXPECT_NE(transcript.find("AMQ8409I: Display Queue details.\n"
                              "   QUEUE(QLHost05IN)                       TYPE(QLOCAL)\n"
                              "   CURDEPTH(2)                             DESCR(receipts in)\n"
                              "   GET(ENABLED)                            IPPROCS(1)\n"
                              "   MAXDEPTH(2)                             MAXMSGL(10)\n"
                              "   OPPROCS(1)                              PUT(ENABLED)\n"
                              "   USAGE(NORMAL)\n"),
              std::string::npos)
        << transcript;

    // PUT and GET: MQ's inhibited reasons for every put and get (a browse too) until enabled again
    ASSERT_EQ(Run("alter ql('QLHost05IN') PUT(DISABLED) GET(DISABLED) MAXDEPTH(5000)\n", &transcript),
              mqstandin::kMqscAllDone)
        << transcript;
    std::string got;
    // The same ALTER raised MAXDEPTH to 5000, so the queue is no longer full and the inhibited
    // state is the one reason left for refusing.
    EXPECT_EQ(Put(h, out, "x").rc, MQRC_PUT_INHIBITED);
    MQMD md = {MQMD_DEFAULT};
    MQPMO pmo = {MQPMO_DEFAULT};
    pmo.Options = MQPMO_SYNCPOINT;
    Codes inUnit;
    char x[] = "x";
    // Called directly so that the put can be made under syncpoint. The refusal must come from
    // MQPUT itself, not later at the commit. The length 1 leaves out the terminating null of x.
    api().MQPUT(h, out, &md, &pmo, 1, x, &inUnit.cc, &inUnit.rc);
    EXPECT_EQ(inUnit.rc, MQRC_PUT_INHIBITED);
    // Two messages are waiting, so none of these three gets can fail for want of a message.
    EXPECT_EQ(Get(h, in, got).rc, MQRC_GET_INHIBITED);
    EXPECT_EQ(Get(h, in, got, 100, MQGMO_NO_WAIT | MQGMO_SYNCPOINT).rc, MQRC_GET_INHIBITED);
    EXPECT_EQ(Get(h, in, got, 100, MQGMO_NO_WAIT | MQGMO_BROWSE_FIRST).rc, MQRC_GET_INHIBITED);
    // MQINQ needs a handle opened with MQOO_INQUIRE, which neither of the other two has.
    MQHOBJ inquire = Open(h, "QLHost05IN", MQOO_INQUIRE);
    // The values come back in the order of the selectors. Starting at -1 shows up a value the call
    // did not fill in.
    MQLONG selectors[] = {MQIA_INHIBIT_PUT, MQIA_INHIBIT_GET}, values[2] = {-1, -1};
    Codes inq;
    // The 0 and nullptr say that no character attributes are wanted, as both selectors are integer
    // ones.
    api().MQINQ(h, inquire, 2, selectors, 2, values, 0, nullptr, &inq.cc, &inq.rc);
    EXPECT_EQ(inq.cc, MQCC_OK) << inq.rc;
    EXPECT_EQ(values[0], MQQA_PUT_INHIBITED);
    EXPECT_EQ(values[1], MQQA_GET_INHIBITED);
    ASSERT_EQ(Run("alter ql('QLHost05IN') PUT(ENABLED) GET(ENABLED)\n", &transcript),
              mqstandin::kMqscAllDone);
    // The message refused earlier now fits: two are queued against a depth of 5000, and its 5
    // bytes are within MAXMSGL(10).
    EXPECT_EQ(Put(h, out, "three").cc, MQCC_OK);
    EXPECT_EQ(Get(h, in, got).cc, MQCC_OK);
    // The oldest message is still first, so the refused gets and the refused browse removed
    // nothing.
    EXPECT_EQ(got, "one");
    // Drops the handles opened above without closing them one by one. It must come before the next
    // DISPLAY, which expects both counts at 0.
    Disconnect(h);

    ASSERT_EQ(Run("dis ql('QLHost05IN')\n", &transcript), mqstandin::kMqscAllDone);
    EXPECT_NE(transcript.find("IPPROCS(0)"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("OPPROCS(0)"), std::string::npos) << transcript;
    // Still 5000 because the last ALTER named PUT and GET alone: attributes not given keep their
    // values.
    EXPECT_NE(transcript.find("MAXDEPTH(5000)"), std::string::npos) << transcript;
    ASSERT_EQ(Run("alter ql('QLHost05IN') DESCR('')\ndis ql('QLHost05IN')\n", &transcript),
              mqstandin::kMqscAllDone);
    // An empty description is shown as a single blank between the parentheses.
    EXPECT_NE(transcript.find("DESCR( )"), std::string::npos) << transcript;
}

TEST_F(Mqsc, VerifyOnlyChangesNothingAndStoppedQueueManagerRunsNothing) {
    std::string transcript;
    // Both commands are well formed, which is all that counts here. Carried out, the stop would be
    // refused with AMQ9533E for a channel that was never started, so kMqscAllDone shows that it
    // was not tried.
    EXPECT_EQ(Run("def ql('QLVerified')\nstop chl('CHHost05Peer01')\n", &transcript, true),
              mqstandin::kMqscAllDone)
        << transcript;
    mqstandin::QueueDefinition q;
    EXPECT_EQ(OpenStore()->FindQueue("QLVerified", q), mqstandin::kNoSuchObject);
    // Syntax is still judged in this mode: the open parenthesis makes the run report a failure.
    EXPECT_EQ(Run("def ql(\n", &transcript, true), mqstandin::kMqscSomeFailed);

    // Ends the queue manager while its store stays readable, so the lookup at the end can still
    // show that QLLate was not defined.
    ASSERT_EQ(OpenStore()->End(), mqstandin::kStoreOk);
    // A well-formed command gets kMqscNotRun here, a result of its own, so a caller can tell a
    // stopped queue manager from a command that failed.
    EXPECT_EQ(Run("def ql('QLLate')\n", &transcript), mqstandin::kMqscNotRun);
    EXPECT_NE(transcript.find("AMQ8146E"), std::string::npos);
    EXPECT_EQ(OpenStore()->FindQueue("QLLate", q), mqstandin::kNoSuchObject);
}

}  // namespace
}  // namespace mqstandin_test
