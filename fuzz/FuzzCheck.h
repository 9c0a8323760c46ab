#pragma once
// How a fuzz program says that an input broke a promise of the code under test: a line naming the
// program and the promise, then abort, which libFuzzer saves as a crash. The line goes to stderr and
// to the sanitizers' report, which still reaches the log when libFuzzer closed the program's stderr
// (-close_fd_mask, for a target whose code under test prints).
#include <sanitizer/common_interface_defs.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void Broken(const char* program, const char* promise) {
    std::fprintf(stderr, "%s: %s\n", program, promise);
    std::string summary = "SUMMARY: " + std::string(program) + ": " + promise;
    __sanitizer_report_error_summary(summary.c_str());
    std::abort();
}

// True when a profile file gives `value` back as it was written: no control byte (a line end, a NUL)
// and no blank or quote at either end, which reading trims or strips (as Windows' profile functions
// do). Only such values are held to a round trip.
inline bool RoundTrips(std::string_view value) {
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    auto trimmed = [](char c) { return c == ' ' || c == '"' || c == '\''; };
    return value.empty() || (!trimmed(value.front()) && !trimmed(value.back()));
}

}  // namespace fuzz
