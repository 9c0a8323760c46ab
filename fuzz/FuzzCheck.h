#pragma once
// How a fuzz program says that an input broke a promise of the code under test: a line naming the
// program and the promise, then abort, which libFuzzer saves as a crash. The line goes to stderr and
// to the sanitizers' report, which still reaches the log when libFuzzer closed the program's stderr
// (-close_fd_mask, for a target whose code under test prints).
#include <sanitizer/common_interface_defs.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

[[noreturn]] inline void Broken(const char* program, const char* promise) {
    std::fprintf(stderr, "%s: %s\n", program, promise);
    std::string summary = "SUMMARY: " + std::string(program) + ": " + promise;
    __sanitizer_report_error_summary(summary.c_str());
    std::abort();
}

}  // namespace fuzz
