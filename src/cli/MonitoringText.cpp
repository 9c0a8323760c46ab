#include "cli/MonitoringText.h"

namespace cli {

std::string PluginText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        if (c == '|')
            c = '/';
        else if (u < 0x20 || u == 0x7f)
            c = ' ';
    }
    return out;
}

std::string PerfDataText(const PerfDatum& d) {
    auto number = [](const std::optional<long long>& v) { return v ? std::to_string(*v) : std::string(); };
    std::string value = d.value ? std::to_string(*d.value) + d.unit : "U";
    return d.label + "=" + value + ";" + number(d.warn) + ";" + number(d.crit) + ";0;";
}

}  // namespace cli
