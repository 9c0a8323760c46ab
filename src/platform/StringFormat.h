#pragma once
// printf-style formatting into a std::string: vsnprintf into a string of the size it asks for, so no
// fixed buffer a long text could overflow. The station's texts are GBK bytes and pass through as such.
#include <cstdarg>
#include <string>

// Returns the formatted text; empty when the format produces nothing or vsnprintf fails.
std::string FormatV(const char* format, va_list args);
std::string Format(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
