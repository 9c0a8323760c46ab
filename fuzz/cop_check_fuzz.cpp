// copCheck over every line of a .cop flat file.
#include "ValidatorFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::RunValidator("cop", data, size);
}
