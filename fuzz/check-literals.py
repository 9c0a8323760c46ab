#!/usr/bin/env python3
"""check-literals.py GCC_BUILD [FUZZ_BUILD]

Shows that the fuzz build's copies of the sources hold the very literals the GCC build compiles: each
source of the fuzzed folders is compiled to assembly twice with GCC, as it stands with
-fexec-charset=GBK and as copied (its literals turned to escapes) without it, and the string
directives of the two must be the same. GCC_BUILD needs compile_commands.json (the project sets
CMAKE_EXPORT_COMPILE_COMMANDS); FUZZ_BUILD (default build-fuzz) must have been built. Exits 1 on a
difference.
"""
import json
import os
import re
import shlex
import subprocess
import sys

FOLDERS = "platform|log|settings|transport|mqcontrol|message|trace|upload|download|rebuild|peer|zezodeve|console|cli"


def assembly(args):
    run = subprocess.run(args, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(run.stderr[:4000])
    return sorted(l.strip() for l in run.stdout.splitlines() if l.strip().startswith((".string", ".ascii")))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    gcc_build = os.path.abspath(sys.argv[1])
    copies = os.path.join(os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build-fuzz"), "fuzz", "gbk")
    commands = json.load(open(os.path.join(gcc_build, "compile_commands.json")))
    pattern = re.compile(re.escape(root) + r"/src/(" + FOLDERS + r")/[^/]+\.cpp$")
    checked = differing = 0
    for command in commands:
        source = command["file"]
        # stationctl's main is the one source of those folders the fuzz build leaves out
        if not pattern.match(source) or source.endswith("/src/cli/main.cpp"):
            continue
        copy = copies + source[len(root):]
        if not os.path.exists(copy):
            print("not copied:", source)
            differing += 1
            continue
        flags = [a for a in shlex.split(command["command"])[1:]
                 if a.startswith(("-I", "-D", "-std", "-isystem", "-f")) and "sanitize" not in a]
        original = assembly(["g++"] + flags + ["-O0", "-S", "-o", "-", source])
        flags = ["-I" + copies + "/src" if a == "-I" + root + "/src" else a
                 for a in flags if not a.startswith("-fexec-charset")]
        copied = assembly(["g++"] + flags + ["-O0", "-S", "-o", "-", copy])
        checked += 1
        if original != copied:
            differing += 1
            print("literals differ:", source)
    print(f"{checked} sources compared, {differing} differing")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
