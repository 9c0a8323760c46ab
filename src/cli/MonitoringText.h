#pragma once
// The text a monitoring system reads from a plugin (stationctl status): the first line is
// "NAME STATE - text | perfdata", a '|' starts the performance data on any line, and the first line
// ends at the first line break. Text from outside (file names, record fields, summaries) is made safe
// for that form here, and the performance data is written in the form monitoring plugins use,
//   'label'=value[UOM];[warn];[crit];[min];[max]
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// `text` with every '|' turned into '/', and every line break, tab or other control character into a
// blank: it cannot start performance data nor another line.
std::string PluginText(std::string_view text);

// One performance datum: `label` (letters, digits, '_' only: no quotes needed), the value (nullopt:
// "U", not known), its unit ("s", "B", or "" for a count), the thresholds (nullopt: left empty) and
// the minimum 0.
struct PerfDatum {
    std::string label;
    std::optional<long long> value;
    std::string unit;
    std::optional<long long> warn;
    std::optional<long long> crit;
};
std::string PerfDataText(const PerfDatum& d);

}  // namespace cli
