// trnCheck over every line of a .trn flat file.
#include "ValidatorFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::RunValidator("trn", data, size);
}
