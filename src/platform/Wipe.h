#pragma once
// Overwrites a secret's bytes before the memory goes back, so that a PIN or a password does not
// linger in freed memory for the rest of the process.
#include <string>

namespace platform {

// Zeroes every byte of `s` (in a way the compiler keeps) and empties it.
void Wipe(std::string& s);

}  // namespace platform
