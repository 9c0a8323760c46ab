// mftCheck over every line of a .mft flat file.
#include "ValidatorFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::RunValidator("mft", data, size);
}
