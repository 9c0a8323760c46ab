#!/usr/bin/env python3
"""Writes stationctl(1) from the program's own help: the command list of `stationctl --help` and, for
every command, its `--help` (usage, description, arguments, options, subcommands, exit status), placed
into the page's frame (NAME, ENVIRONMENT, FILES, ...) at the line @COMMANDS@.

Usage: manpage.py STATIONCTL TEMPLATE OUTPUT
"""
import re
import subprocess
import sys


def run_help(program, *args):
    done = subprocess.run([program, *args, "--help"], capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"manpage.py: {program} {' '.join(args)} --help: exit {done.returncode}: {done.stderr}")
    return done.stdout


def command_names(main_help):
    names, listing = [], False
    for line in main_help.splitlines():
        if line == "commands:":
            listing = True
        elif listing and line.startswith("  ") and line.strip():
            names.append(line.split()[0])
        elif listing and not line.strip() and names:
            break
    return names


def roff(text):
    """Text as roff shows it: backslashes and hyphens escaped, no line read as a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def indent_of(line):
    return len(line) - len(line.lstrip(" "))


def entries(lines, start, indent):
    """Entries of a list at `indent` from lines[start]: (head, description lines); ends at a shallower
    line or a blank one."""
    out, i = [], start
    while i < len(lines) and lines[i].strip() and indent_of(lines[i]) >= indent:
        line = lines[i]
        body = line[indent:]
        parts = re.split(r" {2,}", body, maxsplit=1)
        head, rest = parts[0], parts[1] if len(parts) > 1 else ""
        desc = [rest.strip()] if rest.strip() else []
        i += 1
        while i < len(lines) and lines[i].strip() and indent_of(lines[i]) > indent:
            desc.append(lines[i].strip())
            i += 1
        out.append((head.strip(), desc))
    return out, i


def is_subcommand(lines, i, indent):
    """A subcommand's name alone on its line at `indent`, its help below it, indented."""
    return (i + 1 < len(lines) and indent_of(lines[i]) == indent and re.fullmatch(r"[a-z][\w-]*", lines[i].strip())
            is not None and lines[i + 1].strip() != "" and indent_of(lines[i + 1]) > indent)


def option_head(head):
    """'--pin-file FILE REQUIRED' as bold names and italic values."""
    words = head.split(" ")
    names = words[0].split(",")
    text = ", ".join("\\fB" + roff(n) + "\\fR" for n in names)
    for w in words[1:]:
        text += " " + ("\\fI" + roff(w) + "\\fR" if w != "REQUIRED" else "(required)")
    return text


def render_block(lines, indent, out):
    """One command's (or subcommand's) help, starting at `indent`."""
    i = 0
    paragraph = []

    def flush():
        if paragraph:
            out.append(".PP")
            out.extend(roff(p) for p in paragraph)
            paragraph.clear()

    while i < len(lines):
        line = lines[i]
        if not line.strip():
            flush()
            i += 1
            continue
        stripped = line.strip()
        if indent_of(line) == indent and stripped.startswith("usage: "):
            flush()
            out += [".PP", ".nf", "\\fB" + roff(stripped[len("usage: "):]) + "\\fR", ".fi"]
            i += 1
        elif indent_of(line) == indent and stripped in ("Options:", "Positionals:"):
            flush()
            items, i = entries(lines, i + 1, indent + 2)
            for head, desc in items:
                out += [".TP", option_head(head)]
                out.extend(roff(d) for d in desc)
        elif indent_of(line) == indent and stripped == "Subcommands:":
            flush()
            i += 1
            while True:
                # subcommands are apart by one blank line; two end the list
                if i + 1 < len(lines) and not lines[i].strip() and is_subcommand(lines, i + 1, indent):
                    i += 1
                if not is_subcommand(lines, i, indent):
                    break
                name = lines[i].strip()
                j = i + 1
                while j < len(lines) and (not lines[j].strip() or indent_of(lines[j]) > indent):
                    if not lines[j].strip() and (j + 1 >= len(lines) or indent_of(lines[j + 1]) <= indent):
                        break
                    j += 1
                out += [".TP", "\\fB" + roff(name) + "\\fR", ".RS"]
                render_block(lines[i + 1:j], indent + 2, out)
                out.append(".RE")
                i = j
        else:
            paragraph.append(stripped)
            i += 1
    flush()


def main():
    program, template, output = sys.argv[1:4]
    main_help = run_help(program)
    page = []
    for name in command_names(main_help):
        page += [".SS " + '"' + roff(name) + '"']
        help_lines = run_help(program, name).splitlines()
        render_block(help_lines, 0, page)
    with open(template, encoding="utf-8") as f:
        frame = f.read()
    if "@COMMANDS@\n" not in frame:
        sys.exit("manpage.py: the template has no line @COMMANDS@")
    with open(output, "w", encoding="utf-8") as f:
        f.write(frame.replace("@COMMANDS@\n", "\n".join(page) + "\n"))


if __name__ == "__main__":
    main()
