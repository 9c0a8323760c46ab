#pragma once
// How a fuzz program says that an input broke a promise of the code under test: a line naming the
// program and the promise, then abort, which libFuzzer saves as a crash.
#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void Broken(const char* program, const char* promise) {
    std::fprintf(stderr, "%s: %s\n", program, promise);
    std::abort();
}

}  // namespace fuzz
