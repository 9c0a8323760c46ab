// The project's MQI declaration against IBM's own C header. One probe program, generated from what
// the project declares (every structure field, every numeric constant, every *_DEFAULT value), is
// compiled twice in translation units of its own: once over IBM's cmqc.h, once over ours. The two
// must print the same offsets, sizes, default bytes and constant values. IBM's header is fetched at
// test time (npm pack ibmmq, see cmake/FetchIbmHeader.cmake) or named by $STATION_IBM_CMQC, e.g.
// /opt/mqm/inc/cmqc.h of an installed IBM MQ; without it the tests are skipped, saying why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Declared {
    std::map<std::string, std::vector<std::string>> fields;  // structure -> fields in order
    std::vector<std::string> structures;                     // in order of declaration
    std::vector<std::string> constants;
    std::vector<std::string> defaults;  // structures that have a NAME_DEFAULT
};

// What our headers declare, read from their text so nothing can be left out of the comparison.
Declared ReadDeclaration() {
    Declared d;
    const fs::path dir = fs::path(STATION_MQI_INCLUDE) / "mqstandin";
    const std::regex structStart(R"(^typedef struct tag(\w+) \{)");
    const std::regex field(R"(^\s+\w+\s+(\w+)(\[[^\]]+\])?;)");
    const std::regex define(R"(^#define (MQ\w+) (.+?)\s*(//.*)?$)");
    const std::regex numeric(R"(^\(?-?(0x[0-9A-Fa-f]+|[0-9]+)\)?$|^'.'$)");
    for (const char* file : {"MqiConstants.h", "MqiStructures.h"}) {
        std::istringstream in(ReadFile(dir / file));
        std::string line, current;
        while (std::getline(in, line)) {
            std::smatch m;
            if (std::regex_search(line, m, structStart)) {
                current = m[1];
                d.structures.push_back(current);
            } else if (!current.empty() && line.rfind("} ", 0) == 0) {
                current.clear();
            } else if (!current.empty() && std::regex_search(line, m, field)) {
                d.fields[current].push_back(m[1]);
            } else if (std::regex_match(line, m, define)) {
                std::string name = m[1], value = m[2];
                if (std::regex_match(value, numeric)) d.constants.push_back(name);
                if (name.size() > 8 && name.compare(name.size() - 8, 8, "_DEFAULT") == 0 &&
                    name != "MQCHARV_DEFAULT")
                    d.defaults.push_back(name.substr(0, name.size() - 8));
            }
        }
    }
    return d;
}

// The probe: prints what a compiler makes of the declaration included before it.
std::string ProbeSource(const Declared& d) {
    std::ostringstream s;
    s << "#include <stddef.h>\n#include <stdio.h>\n"
         "static void Bytes(const char* s, const char* f, const void* p, size_t n) {\n"
         "    printf(\"D %s %s \", s, f);\n"
         "    for (size_t i = 0; i < n; ++i) printf(\"%02x\", ((const unsigned char*)p)[i]);\n"
         "    printf(\"\\n\");\n}\n";
    for (const std::string& t : d.defaults)
        s << "static const " << t << " default" << t << " = {" << t << "_DEFAULT};\n";
    s << "int main() {\n";
    for (const std::string& t : d.structures) {
        s << "    printf(\"S " << t << " %zu\\n\", sizeof(" << t << "));\n";
        for (const std::string& f : d.fields.at(t))
            s << "    printf(\"F " << t << " " << f << " %zu %zu\\n\", offsetof(" << t << ", " << f
              << "), sizeof(((" << t << "*)0)->" << f << "));\n";
    }
    for (const std::string& t : d.defaults)
        for (const std::string& f : d.fields.at(t))
            s << "    Bytes(\"" << t << "\", \"" << f << "\", &default" << t << "." << f << ", sizeof default"
              << t << "." << f << ");\n";
    for (const std::string& c : d.constants)
        s << "#ifdef " << c << "\n    printf(\"C " << c << " %lld\\n\", (long long)(" << c << "));\n#else\n"
          << "    printf(\"C " << c << " absent\\n\");\n#endif\n";
    s << "    return 0;\n}\n";
    return s.str();
}

struct ProbeRun {
    bool ok = false;
    std::string error;
    std::map<std::string, std::string> lines;  // "F MQMD StrucId" -> "0 4", "C MQRC_NONE" -> "0"
};

// Compiles the probe with `include` forced in front of it and runs it.
ProbeRun RunProbe(const fs::path& source, const std::string& name, const std::string& includeDir,
                  const std::string& include) {
    ProbeRun run;
    fs::path exe = source.parent_path() / name, out = source.parent_path() / (name + ".out");
    std::string compile = std::string("'") + STATION_CXX_COMPILER + "' -std=c++20 -w -I'" + includeDir +
                          "' -include '" + include + "' -o '" + exe.string() + "' '" + source.string() +
                          "' 2>'" + out.string() + "'";
    if (std::system(compile.c_str()) != 0) {
        run.error = "compiling the probe over " + include + " failed:\n" + ReadFile(out);
        return run;
    }
    if (std::system(("'" + exe.string() + "' >'" + out.string() + "'").c_str()) != 0) {
        run.error = "the probe over " + include + " failed";
        return run;
    }
    std::istringstream in(ReadFile(out));
    std::string line;
    while (std::getline(in, line)) {
        // key: kind and names; value: the rest
        std::size_t cut = line[0] == 'C' ? line.find(' ', 2) : line.find(' ', line.find(' ', 2) + 1);
        if (line[0] == 'S') cut = line.find(' ', 2);
        run.lines[line.substr(0, cut)] = line.substr(cut + 1);
    }
    run.ok = true;
    return run;
}

fs::path IbmHeader() {
    if (const char* env = std::getenv("STATION_IBM_CMQC"); env && *env) return env;
    return fs::path(STATION_IBM_DIR) / "package" / "src" / "unix" / "cmqc.h";
}

struct Comparison {
    Declared declared;
    ProbeRun ours, ibm;
    std::string skip;
};

const Comparison& Compare() {
    static const Comparison c = [] {
        Comparison r;
        fs::path header = IbmHeader();
        if (!fs::exists(header)) {
            std::string why = ReadFile(fs::path(STATION_IBM_DIR) / "fetch.log");
            r.skip = "IBM's cmqc.h is not at " + header.string() +
                     (why.empty() ? std::string(" (the fetch step did not run)") : ": " + why);
            return r;
        }
        r.declared = ReadDeclaration();
        // CTest runs the tests of this program in parallel processes: each compiles its own probes.
        fs::path dir = fs::path(STATION_PROBE_DIR) / std::to_string(::getpid());
        fs::create_directories(dir);
        fs::path source = dir / "probe.cpp";
        std::ofstream(source) << ProbeSource(r.declared);
        r.ours = RunProbe(source, "probe_ours", STATION_MQI_INCLUDE, "mqstandin/MqApi.h");
        r.ibm = RunProbe(source, "probe_ibm", header.parent_path().string(), header.filename().string());
        std::error_code ec;
        fs::remove_all(dir, ec);
        return r;
    }();
    return c;
}

#define SKIP_WITHOUT_IBM_HEADER()                                    \
    do {                                                             \
        if (!Compare().skip.empty()) GTEST_SKIP() << Compare().skip; \
        ASSERT_TRUE(Compare().ours.ok) << Compare().ours.error;      \
        ASSERT_TRUE(Compare().ibm.ok) << Compare().ibm.error;        \
    } while (0)

// Every line of one kind that our probe printed, with IBM's line of the same key beside it.
void ExpectSameLines(char kind) {
    const Comparison& c = Compare();
    int compared = 0;
    for (const auto& [key, ours] : c.ours.lines) {
        if (key[0] != kind) continue;
        auto ibm = c.ibm.lines.find(key);
        ASSERT_NE(ibm, c.ibm.lines.end()) << key;
        EXPECT_EQ(ours, ibm->second) << key;
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

TEST(MqiConformance, EveryDeclaredFieldHasIbmsOffsetAndSize) {
    SKIP_WITHOUT_IBM_HEADER();
    ExpectSameLines('F');
    // Nothing of ours is left unread: every structure has its fields in the comparison.
    for (const char* t : {"MQCNO", "MQOD", "MQMD", "MQPMO", "MQGMO", "MQCHARV"})
        EXPECT_FALSE(Compare().declared.fields.at(t).empty()) << t;
}

TEST(MqiConformance, StructureSizesAndVersionLengthsAreIbms) {
    SKIP_WITHOUT_IBM_HEADER();
    ExpectSameLines('S');
    for (const std::string& name : Compare().declared.constants) {
        bool versionFact = name.find("_LENGTH_") != std::string::npos ||
                           name.find("_CURRENT_") != std::string::npos ||
                           name.find("_VERSION_") != std::string::npos;
        if (versionFact) {
            EXPECT_NE(Compare().ibm.lines.at("C " + name), "absent") << name;
        }
    }
}

TEST(MqiConformance, DefaultValuesAreIbmsByteForByte) {
    SKIP_WITHOUT_IBM_HEADER();
    EXPECT_EQ(Compare().declared.defaults.size(), 5u);
    ExpectSameLines('D');
}

TEST(MqiConformance, ConstantsInIbmsHeaderHaveIbmsValues) {
    SKIP_WITHOUT_IBM_HEADER();
    const Comparison& c = Compare();
    std::string elsewhere;
    for (const std::string& name : c.declared.constants) {
        const std::string& ibm = c.ibm.lines.at("C " + name);
        // The MQAI and PCF values live in IBM's cmqbc.h and cmqcfc.h, which the package lacks.
        if (ibm == "absent") {
            elsewhere += " " + name;
            continue;
        }
        EXPECT_EQ(c.ours.lines.at("C " + name), ibm) << name;
    }
    std::printf("not in cmqc.h, checked against IBM's documentation only:%s\n", elsewhere.c_str());
    for (const char* mqi : {"MQRC_MD_ERROR", "MQRC_CNO_ERROR", "MQGMO_SYNCPOINT", "MQCNO_HANDLE_SHARE_BLOCK"})
        EXPECT_EQ(elsewhere.find(std::string(" ") + mqi + " "), std::string::npos) << mqi;
}

}  // namespace
