#!/usr/bin/env python3
"""stationctl(1) against the program: the page names every command of `stationctl --help` and, in each
command's section, exactly the options and subcommands of that command's --help; its ENVIRONMENT names
every variable the station reads (the table of platform/StationEnvironment.cpp) and those the libraries
it loads need.

Usage: manpage_test.py STATIONCTL PAGE STATION_ENVIRONMENT_CPP
"""
import re
import subprocess
import sys

# read by libraries the station loads, not by the station itself
LIBRARY_VARIABLES = ["MQSTANDIN_DATA", "SOFTHSM2_CONF"]


def help_of(program, *args):
    done = subprocess.run([program, *args, "--help"], capture_output=True, text=True, check=False)
    assert done.returncode == 0, f"{args} --help: exit {done.returncode}"
    return done.stdout


def commands_of(main_help):
    block = main_help.split("commands:\n", 1)[1].split("\n\n", 1)[0]
    return [line.split()[0] for line in block.splitlines() if line.strip()]


def names_in_help(text):
    """Option names and subcommand names as the help lists them (entries, not mentions in prose)."""
    options, subcommands, in_subs = set(), set(), False
    for line in text.splitlines():
        if line.strip() == "Subcommands:":
            in_subs, sub_indent = True, len(line) - len(line.lstrip())
            continue
        stripped = line.lstrip()
        indent = len(line) - len(stripped)
        if in_subs and stripped and indent == sub_indent and re.fullmatch(r"[a-z][\w-]*", stripped):
            subcommands.add(stripped)
        elif in_subs and stripped and indent < sub_indent:
            in_subs = False
        m = re.match(r"(-[\w-]+(?:,-[\w-]+)*)(?: |$)", stripped)
        if m and indent in (2, 4, 6):
            options.update(m.group(1).split(","))
    return options, subcommands


def sections_of(page):
    """The page's command sections: name -> its roff text."""
    parts = re.split(r'^\.SS "([^"]+)"\n', page.split("\n.SH COMMANDS\n", 1)[1].split("\n.SH ", 1)[0], flags=re.M)
    return {parts[i].replace("\\-", "-"): parts[i + 1] for i in range(1, len(parts), 2)}


def names_in_page(section):
    text = section.replace("\\-", "-")
    options = set(re.findall(r"\\fB(-[\w-]+)\\fR", text))
    subcommands = set(re.findall(r"^\.TP\n\\fB([a-z][\w-]*)\\fR\n\.RS$", text, flags=re.M))
    return options, subcommands


def main():
    program, page_path, env_source = sys.argv[1:4]
    page = open(page_path, encoding="utf-8").read()
    faults = []

    commands = commands_of(help_of(program))
    sections = sections_of(page)
    if sorted(sections) != sorted(commands):
        faults.append(f"commands: --help lists {sorted(commands)}, the page {sorted(sections)}")
    for command in commands:
        want_options, want_subs = names_in_help(help_of(program, command))
        have_options, have_subs = names_in_page(sections.get(command, ""))
        for kind, want, have in (("options", want_options, have_options), ("subcommands", want_subs, have_subs)):
            if want != have:
                faults.append(f"{command} {kind}: only in --help {sorted(want - have)}, only on the page "
                              f"{sorted(have - want)}")

    environment = page.split("\n.SH ENVIRONMENT\n", 1)[1].split("\n.SH ", 1)[0]
    described = set(re.findall(r"^\.TP\n\.B (\w+)$", environment, flags=re.M))
    read = re.findall(r'\{"(\w+)", &StationEnvironment::', open(env_source, encoding="utf-8").read())
    if not read:
        faults.append(f"no variables found in {env_source}")
    for name in read + LIBRARY_VARIABLES:
        if name not in described:
            faults.append(f"ENVIRONMENT does not describe {name}")
    for section in ("FILES", "EXIT STATUS"):
        if f"\n.SH {section}\n" not in page:
            faults.append(f"no {section} section")

    for f in faults:
        print("manual page:", f)
    if faults:
        sys.exit(1)
    print(f"manual page: {len(commands)} commands, their options and {len(described)} variables as the program has them")


if __name__ == "__main__":
    main()
