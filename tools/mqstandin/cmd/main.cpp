// The stand-in's control program: called as crtmqm, strmqm, ... through the links in bin/mqbin/, or as
// "mqstandin COMMAND ARGS...".
#include <iostream>
#include <string>
#include <vector>

#include "mqstandin/ControlCommands.h"

int main(int argc, char** argv) {
    std::string name = mqstandin::CommandNameFromProgram(argc > 0 ? argv[0] : "mqstandin");
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (name == "mqstandin") {
        name = args.empty() ? "help" : args.front();
        if (!args.empty()) args.erase(args.begin());
    }
    return mqstandin::RunControlCommand(name, args, std::cin, std::cout, std::cerr);
}
