#pragma once
// The shell counterparts of the generated .bat scripts, which are what runs on POSIX: the same
// commands, started from the script's own directory.
#include <string>
#include <string_view>

namespace zezodeve {

// "#!/bin/sh", a cd into the script's own directory (the .bat relies on being started there, so that
// its .cfg files are found however it is called), then `commands` as they stand.
std::string ShellScript(std::string_view commands);

// The shell script that does what a batch text (as the installation's setenv.bat.tpl gives it, placeholders
// filled) does, line for line, for a station without a shell template of its own: "@echo off" is dropped,
// "rem" and "::" lines become comments, "set NAME=VALUE" becomes "export NAME='VALUE'", a leading "@" is
// dropped, and a program named "X.exe" without a directory is run as "./X.exe", since cmd.exe finds
// programs in the current directory first and the shell does not. Every other line stays as it is.
std::string ShellFromBatch(std::string_view batch);

}  // namespace zezodeve
