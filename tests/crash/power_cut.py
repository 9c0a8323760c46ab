#!/usr/bin/env python3
"""What a power cut could leave on disk at any moment of a recorded pass, and whether any such state
loses a flat file or a receipt.

The pass is recorded with strace (see power-cut-check.sh for the options). The trace is replayed over
a model of the home's directories and files, in the manner of the ALICE study of application crash
consistency (Pillai et al., OSDI 2014):

- every directory is one stream of entry changes (create, mkdir, link, unlink, rename) kept in order;
  a rename is one atomic change of its two directories; every file's data is one stream of writes;
- a change is durable once an fsync of its stream (the directory, or the file) followed it; a rename
  once either of its directories was flushed;
- after every system call of the trace, a cut may keep all changes made so far, or lose any one
  change that is not durable together with everything that had to follow it on disk (the later
  changes of the same streams, and what those pull in). Each such state is checked.

What is checked:
- send (--upload DIR): every flat file in DIR at the start stays reachable under the home in every
  state, in DIR or wherever the pass moved it;
- receive (--backup DIR --download DIR): a receipt appended to a file of the backup directory counts as
  taken off the queue from the queue manager's next flush of its data (a fsync under --queue-data); from
  then on, in every state, its write is on disk and the file holding it reachable; and every file in
  the download directory is whole (all writes made to it before it got its name there are on disk) and
  not hidden (a directory there, such as the station's hidden staging directory, is no such file; a
  receipt file staged in it is reachable, and the next pass renames it in).

--drop-dir-syncs DIR removes from the trace every fsync of the directory DIR (relative to the home), as
if the station had not made them; --mutations tries that for every directory the trace flushes and says
which removals the check catches. Exit status: 0 no state loses anything (with --mutations: always 0
unless the trace itself fails), 1 a state loses something, 2 usage or an unreadable trace.
"""

import argparse
import bisect
import os
import re
import sys

CALL = re.compile(r"^(\d+)\s+([a-z0-9_]+)\((.*)\)\s+=\s+(-?\d+|\?)(.*)$")
UNFINISHED = re.compile(r"^(\d+)\s+(.*)\s+<unfinished \.\.\.>$")
RESUMED = re.compile(r"^(\d+)\s+<\.\.\. ([a-z0-9_]+) resumed>(.*)$")


def unhex(text):
    return re.sub(r"\\x([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), text)


def split_args(args):
    """Top-level comma split of an strace argument list, keeping strings, <paths>, [..] and {..}."""
    out, depth, cur, quote = [], 0, "", False
    i = 0
    while i < len(args):
        c = args[i]
        if quote:
            cur += c
            if c == "\\":
                cur += args[i + 1]
                i += 1
            elif c == '"':
                quote = False
        elif c == '"':
            quote = True
            cur += c
        elif c in "<[{(":
            depth += 1
            cur += c
        elif c in ">]})":
            depth -= 1
            cur += c
        elif c == "," and depth == 0:
            out.append(cur.strip())
            cur = ""
        else:
            cur += c
        i += 1
    if cur.strip():
        out.append(cur.strip())
    return out


def fd_path(arg):
    """The path strace -y shows for a descriptor (also AT_FDCWD<cwd>), or None."""
    m = re.match(r"^(?:-?\d+|AT_FDCWD)<(.*)>$", arg, re.S)
    if not m:
        return None
    return unhex(m.group(1))


def string_arg(arg):
    m = re.match(r'^"(.*)"(\.\.\.)?$', arg, re.S)
    return unhex(m.group(1)) if m else None


def read_trace(path):
    calls, pending = [], {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            m = UNFINISHED.match(line)
            if m:
                pending[m.group(1)] = m.group(2)
                continue
            m = RESUMED.match(line)
            if m and m.group(1) in pending:
                line = m.group(1) + " " + pending.pop(m.group(1)) + m.group(3)
            m = CALL.match(line)
            if not m:
                continue
            ret = m.group(4)
            if ret == "?":
                continue
            calls.append((m.group(2), split_args(m.group(3)), int(ret), m.group(5)))
    return calls


class Model:
    """The directories and files of the home, replayed from a snapshot and the trace into changes."""

    def __init__(self, home):
        self.home = os.path.normpath(home)
        self.next_ino = 0
        self.entries = {}  # dir ino -> {name: ino}
        self.is_dir = {}
        self.root = self.new_ino(True)
        self.initial = None
        self.snapshot(self.home, self.root)
        self.initial = {d: dict(e) for d, e in self.entries.items()}
        self.ops = []  # dicts: kind, streams, ...

    def new_ino(self, is_dir):
        ino = self.next_ino
        self.next_ino += 1
        self.is_dir[ino] = is_dir
        if is_dir:
            self.entries[ino] = {}
        return ino

    def snapshot(self, path, ino):
        for name in sorted(os.listdir(path)):
            p = os.path.join(path, name)
            if os.path.islink(p):
                continue
            child = self.new_ino(os.path.isdir(p))
            self.entries[ino][name] = child
            if self.is_dir[child]:
                self.snapshot(p, child)

    def inside(self, path):
        path = os.path.normpath(path)
        return path == self.home or path.startswith(self.home + os.sep)

    def lookup(self, path):
        """(parent dir ino, name, ino or None) of a path under the home; None outside or unresolved."""
        if not self.inside(path):
            return None
        rel = os.path.relpath(os.path.normpath(path), self.home)
        if rel == ".":
            return (None, "", self.root)
        parts = rel.split(os.sep)
        d = self.root
        for part in parts[:-1]:
            d = self.entries.get(d, {}).get(part)
            if d is None or not self.is_dir.get(d):
                return None
        return (d, parts[-1], self.entries[d].get(parts[-1]))

    def ino_of(self, path):
        r = self.lookup(path)
        return None if r is None else r[2]

    def add(self, **op):
        op["index"] = len(self.ops)
        self.ops.append(op)

    def joined(self, dir_arg, path_arg):
        """The path a call names; relative to its directory argument, or (calls without one) to the
        home, where the passes run."""
        base = fd_path(dir_arg) if dir_arg is not None else self.home
        name = string_arg(path_arg)
        if name is None:
            return None
        return os.path.normpath(os.path.join(base or self.home, name))

    def replay(self, calls, queue_data):
        queue_data = os.path.normpath(os.path.join(self.home, queue_data)) if queue_data else None
        for name, args, ret, _ in calls:
            if ret < 0:
                continue
            if name in ("openat", "open", "creat"):
                if name == "openat":
                    path, flags = self.joined(args[0], args[1]), args[2]
                else:
                    path, flags = self.joined(None, args[0]), args[1] if len(args) > 1 else ""
                if name == "creat":
                    flags = "O_CREAT|O_TRUNC"
                if path is None:
                    continue
                r = self.lookup(path)
                if r is None:
                    continue
                d, base, ino = r
                if ino is None and "O_CREAT" in flags and d is not None:
                    ino = self.new_ino(False)
                    self.entries[d][base] = ino
                    self.add(kind="create", streams=[("dir", d)], dir=d, name=base, ino=ino)
                elif ino is not None and "O_TRUNC" in flags and not self.is_dir[ino]:
                    self.add(kind="write", streams=[("data", ino)], ino=ino)
            elif name in ("write", "pwrite64", "writev", "pwritev", "pwritev2", "ftruncate"):
                path = fd_path(args[0])
                ino = self.ino_of(path) if path and not path.endswith(" (deleted)") else None
                if ino is not None and not self.is_dir[ino]:
                    self.add(kind="write", streams=[("data", ino)], ino=ino, dir_path=os.path.dirname(path))
            elif name in ("fsync", "fdatasync"):
                path = fd_path(args[0])
                if path is None:
                    continue
                if queue_data and os.path.normpath(path).startswith(queue_data + os.sep):
                    self.add(kind="commit", streams=[])
                ino = self.ino_of(path)
                if ino is None:
                    continue
                stream = ("dir", ino) if self.is_dir[ino] else ("data", ino)
                rel = os.path.relpath(os.path.normpath(path), self.home)
                self.add(kind="sync", streams=[], stream=stream, path=rel)
            elif name in ("rename", "renameat", "renameat2"):
                if name == "rename":
                    old, new = self.joined(None, args[0]), self.joined(None, args[1])
                else:
                    old, new = self.joined(args[0], args[1]), self.joined(args[2], args[3])
                a, b = self.lookup(old), self.lookup(new)
                if a is None or b is None or a[2] is None:
                    continue
                ino = a[2]
                del self.entries[a[0]][a[1]]
                self.entries[b[0]][b[1]] = ino
                self.add(kind="rename", streams=sorted({("dir", a[0]), ("dir", b[0])}), src=a[0], sname=a[1],
                         dst=b[0], dname=b[1], ino=ino)
            elif name in ("link", "linkat"):
                if name == "link":
                    old, new = self.joined(None, args[0]), self.joined(None, args[1])
                else:
                    old, new = self.joined(args[0], args[1]), self.joined(args[2], args[3])
                a, b = self.lookup(old), self.lookup(new)
                if a is None or b is None or a[2] is None:
                    continue
                self.entries[b[0]][b[1]] = a[2]
                self.add(kind="link", streams=[("dir", b[0])], dir=b[0], name=b[1], ino=a[2])
            elif name in ("unlink", "unlinkat", "rmdir"):
                path = self.joined(args[0], args[1]) if name == "unlinkat" else self.joined(None, args[0])
                r = self.lookup(path) if path else None
                if r is None or r[2] is None:
                    continue
                del self.entries[r[0]][r[1]]
                self.add(kind="unlink", streams=[("dir", r[0])], dir=r[0], name=r[1], ino=r[2])
            elif name in ("mkdir", "mkdirat"):
                path = self.joined(args[0], args[1]) if name == "mkdirat" else self.joined(None, args[0])
                r = self.lookup(path) if path else None
                if r is None or r[2] is not None or r[0] is None:
                    continue
                ino = self.new_ino(True)
                self.entries[r[0]][r[1]] = ino
                self.add(kind="mkdir", streams=[("dir", r[0])], dir=r[0], name=r[1], ino=ino)


def analyse(model, drop_dirs=(), upload=None, backup=None, download=None):
    """Returns the list of faults found (texts); empty when no state loses anything."""
    ops = [op for op in model.ops if not (op["kind"] == "sync" and op["path"] in drop_dirs)]
    # Only the data of the files watched matters (flat files, receipt files, what gets a name in the
    # download directory): the writes of logs and the queue manager are left out, which keeps long
    # traces quick to check.
    upload_ino = model.ino_of(os.path.join(model.home, upload)) if upload else None
    download_ino = model.ino_of(os.path.join(model.home, download)) if download else None
    backup_path = os.path.normpath(os.path.join(model.home, backup)) if backup else None
    keep_data = set(model.initial.get(upload_ino, {}).values()) if upload_ino is not None else set()
    for op in ops:
        if op["kind"] == "write" and backup_path and op.get("dir_path") == backup_path:
            keep_data.add(op["ino"])
        if op["kind"] in ("create", "link") and op["dir"] == download_ino and download_ino is not None:
            keep_data.add(op["ino"])
        if op["kind"] == "rename" and op["dst"] == download_ino and download_ino is not None:
            keep_data.add(op["ino"])
    ops = [op for op in ops
           if not (op["kind"] == "write" and op["ino"] not in keep_data)
           and not (op["kind"] == "sync" and op["stream"][0] == "data" and op["stream"][1] not in keep_data)]
    for i, op in enumerate(ops):
        op["pos"] = i
    n = len(ops)

    by_stream = {}
    for op in ops:
        for s in op["streams"]:
            by_stream.setdefault(s, []).append(op["pos"])
    sync_at = {}
    for op in ops:
        if op["kind"] == "sync":
            sync_at.setdefault(op["stream"], []).append(op["pos"])

    def durable_from(op):
        """The first position from which the change is on disk for sure (n + 1: never in the trace)."""
        first = n + 1
        for s in op["streams"]:
            at = sync_at.get(s, [])
            k = bisect.bisect_right(at, op["pos"])
            if k < len(at):
                first = min(first, at[k] + 1)
        return first

    durable = [durable_from(op) for op in ops]

    def closure(start, p):
        """What must be lost with ops[start] in a cut before position p; None when that cannot be."""
        lost, work = {start}, [start]
        while work:
            x = work.pop()
            for s in ops[x]["streams"]:
                stream = by_stream[s]
                for k in range(bisect.bisect_right(stream, x), bisect.bisect_left(stream, p)):
                    y = stream[k]
                    if y not in lost:
                        if durable[y] <= p:
                            return None
                        lost.add(y)
                        work.append(y)
        return lost

    def apply(op, entries, written, named_at):
        k = op["kind"]
        if k in ("create", "mkdir", "link"):
            entries.setdefault(op["dir"], {})[op["name"]] = op["ino"]
            if k == "mkdir":
                entries.setdefault(op["ino"], {})
            named_at[(op["dir"], op["name"])] = op["pos"]
        elif k == "unlink":
            entries.get(op["dir"], {}).pop(op["name"], None)
        elif k == "rename":
            entries.get(op["src"], {}).pop(op["sname"], None)
            entries.setdefault(op["dst"], {})[op["dname"]] = op["ino"]
            named_at[(op["dst"], op["dname"])] = op["pos"]
        elif k == "write":
            written.add(op["pos"])

    def reachable(entries):
        reach, todo = set(), [model.root]
        while todo:
            d = todo.pop()
            if d in reach:
                continue
            reach.add(d)
            for child in entries.get(d, {}).values():
                if model.is_dir.get(child):
                    todo.append(child)
                else:
                    reach.add(child)
        return reach

    base = ({d: dict(e) for d, e in model.initial.items()}, set(), {})
    base_at = [0]

    def state(p, lost):
        if not lost:
            while base_at[0] < p:
                apply(ops[base_at[0]], *base)
                base_at[0] += 1
            return base[0], base[1], base[2], reachable(base[0])
        entries = {d: dict(e) for d, e in model.initial.items()}
        written = set()
        named_at = {}  # (dir, name) -> position the name was given
        for op in ops[:p]:
            if op["pos"] not in lost:
                apply(op, entries, written, named_at)
        return entries, written, named_at, reachable(entries)

    flat_files = set(model.initial.get(upload_ino, {}).values()) if upload_ino is not None else set()

    receipts = []  # (write position, position from which it must be kept)
    if backup_path:
        commits = [op["pos"] for op in ops if op["kind"] == "commit"]
        for op in ops:
            if op["kind"] == "write" and op.get("dir_path") == backup_path:
                after = [c for c in commits if c > op["pos"]]
                if after:
                    receipts.append((op["pos"], after[0] + 1))
    writes_of = {}
    for op in ops:
        if op["kind"] == "write":
            writes_of.setdefault(op["ino"], []).append(op["pos"])
    watched = set(flat_files) | {ops[w]["ino"] for w, _ in receipts}

    def relevant(op):
        if op["kind"] in ("sync", "commit"):
            return False
        if op["kind"] == "write":
            return op["ino"] in watched
        return True  # every entry change can matter to reachability

    faults = []
    seen = set()
    live = []  # changes made so far and not yet durable
    for p in range(n + 1):
        if p > 0 and relevant(ops[p - 1]):
            live.append(p - 1)
        live = [i for i in live if durable[i] > p]
        candidates = [None] + live
        for c in candidates:
            lost = set() if c is None else closure(c, p)
            if lost is None:
                continue
            entries, written, named_at, reach = state(p, lost)
            for ino in flat_files:
                if ino not in reach:
                    key = ("flat", ino, c)
                    if key not in seen:
                        seen.add(key)
                        faults.append("a cut after call %d losing change %s loses a flat file" % (p, describe(ops, c)))
            for w, needed in receipts:
                if p >= needed and (w not in written or ops[w]["ino"] not in reach):
                    key = ("receipt", w, c)
                    if key not in seen:
                        seen.add(key)
                        faults.append("a cut after call %d losing change %s loses a committed receipt (write %d)"
                                      % (p, describe(ops, c), w))
            if download_ino is not None:
                for name, ino in entries.get(download_ino, {}).items():
                    if model.is_dir.get(ino):
                        continue  # the hidden staging directory, which readers of receipt files pass by
                    given = named_at.get((download_ino, name), -1)
                    partial = [w for w in writes_of.get(ino, []) if w < given and w not in written]
                    if name.startswith(".") or partial:
                        key = ("download", name, c)
                        if key not in seen:
                            seen.add(key)
                            faults.append("a cut after call %d losing change %s leaves %s %s in the download directory"
                                          % (p, describe(ops, c), "a partial" if partial else "a hidden", name))
    return faults


def describe(ops, c):
    if c is None:
        return "(none)"
    op = ops[c]
    return "%d (%s)" % (c, op["kind"])


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("trace")
    ap.add_argument("--home", required=True, help="the home as it was before the pass (snapshot taken now)")
    ap.add_argument("--snapshot-from", help="the directory to snapshot instead of --home (a copy made before the pass)")
    ap.add_argument("--upload")
    ap.add_argument("--backup")
    ap.add_argument("--download")
    ap.add_argument("--queue-data", help="the queue manager's data directory, relative to the home")
    ap.add_argument("--drop-dir-syncs", action="append", default=[])
    ap.add_argument("--mutations", action="store_true")
    a = ap.parse_args()
    try:
        calls = read_trace(a.trace)
    except OSError as e:
        print("power_cut: %s" % e, file=sys.stderr)
        return 2
    model = Model(a.snapshot_from or a.home)
    model.home = os.path.normpath(a.home)
    model.replay(calls, a.queue_data)
    kinds = {}
    for op in model.ops:
        kinds[op["kind"]] = kinds.get(op["kind"], 0) + 1
    print("calls %d, changes %s" % (len(calls), ", ".join("%s %d" % kv for kv in sorted(kinds.items()))))
    faults = analyse(model, a.drop_dir_syncs, a.upload, a.backup, a.download)
    for f in faults[:20]:
        print("LOST: " + f)
    if faults:
        print("%d faults" % len(faults))
        return 1
    print("no cut loses anything")
    if a.mutations:
        dirs = sorted({op["path"] for op in model.ops if op["kind"] == "sync" and op["stream"][0] == "dir"})
        for d in dirs:
            found = analyse(model, [d], a.upload, a.backup, a.download)
            print("without the flushes of %s/: %s" % (d, "%d faults" % len(found) if found else "nothing lost"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
