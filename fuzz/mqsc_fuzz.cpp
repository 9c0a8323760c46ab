// The MQ stand-in's MQSC reader over any script, as runmqsc takes one: lines joined across their
// continuations, comments told apart, each command split into words. A word's keyword is upper case
// and never empty; no command text still holds a line feed.
#include <sstream>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "mqstandin/Mqsc.h"

namespace {

constexpr const char* kName = "mqsc";
constexpr int kMostLines = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    mqstandin::MqscReader reader(in);
    mqstandin::MqscLine line;
    for (int n = 0; n < kMostLines && reader.Next(line); ++n) {
        if (line.text.find('\n') != std::string::npos) fuzz::Broken(kName, "a command holds a line feed");
        if (line.comment) continue;
        std::vector<mqstandin::MqscWord> words;
        std::string error;
        if (!mqstandin::SplitMqsc(line.text, words, error)) continue;
        for (const mqstandin::MqscWord& w : words) {
            if (w.keyword.empty()) fuzz::Broken(kName, "a word without keyword");
            for (char c : w.keyword)
                if (c >= 'a' && c <= 'z') fuzz::Broken(kName, "a keyword not in upper case");
        }
    }
    return 0;
}
