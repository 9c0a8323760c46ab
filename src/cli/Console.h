#pragma once
// What stationctl's terminal reads and shows. The station's texts are GBK; a POSIX terminal reads
// UTF-8, a Windows console is set to code page 936 and shows GBK as it is.
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Sets the console up before anything is printed (Windows: code pages 936 in and out, and standard
// output and error in binary mode, so a line ends in "\n" on both systems).
void PrepareConsole();
// The program's arguments as GBK texts (Windows: read in UTF-16 from the command line, so a Chinese
// file name arrives whatever the machine's ANSI code page is).
std::vector<std::string> ProgramArguments(int argc, char** argv);
// A GBK text in the console's encoding, its control bytes but line ends and tabs escaped: much of
// what is shown came from outside (flat files' fields, file names, messages), and an ESC in it would
// drive the terminal.
std::string ConsoleText(std::string_view gbk);

}  // namespace cli
