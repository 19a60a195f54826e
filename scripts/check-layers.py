#!/usr/bin/env python3
"""Checks that dependencies run one way.

The layer's modules, from the bottom up: a file may include the headers of
its own module and of the modules before it, never of one after it. The
program (src/, res/) and the drivers (drivers/) include nothing of each
other; they meet only in include/msnd.h and the layer's public headers.
Prints each include that breaks a rule and exits 1; exits 0 when none does.
"""
import os
import re
import sys

# The one place the order is written down: lowest first.
LAYER_ORDER = [
    "core",              # clock, environment, script, trace, handle tables
    "ipc",               # other programs' windows, through the runtime folder
    "kernel",            # files, DOS paths, memory, modules, INI files
    "mmsystem",          # multimedia time and files
    "gdi",               # surfaces, drawing, the Windows 3.1 look
    "backend",           # the table of operations a backend implements
    "backend/headless",  # the in-memory backend and its status line
    "backend/qt",        # the Qt plugin
    "user",              # windows, messages, dialogs, menus, boxes, input
    "commdlg",           # the file dialogs
    "console",           # the person at the terminal driving a headless run
    "entry",             # start-up and the program's main()
    "help",              # the help viewer program
    "rc",                # the resource compiler
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = (".cpp", ".h")


def files_under(root):
    for dirpath, _, names in os.walk(root):
        for n in sorted(names):
            if n.endswith(SOURCES):
                yield os.path.join(dirpath, n)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def resolve(repo, path, name, search):
    for base in [os.path.dirname(path)] + [os.path.join(repo, d) for d in search]:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, repo)
    return None


def layer_module(rel):
    """The module of a path under win16/, or None (include/: the public API)."""
    inner = rel[len("win16/"):]
    best = None
    for m in LAYER_ORDER:
        if inner.startswith(m + "/") and (best is None or len(m) > len(best)):
            best = m
    return best


def check(repo):
    faults = []
    for path in files_under(os.path.join(repo, "win16")):
        rel = os.path.relpath(path, repo)
        mine = layer_module(rel)
        if mine is None:
            continue
        for name in includes(path):
            target = resolve(repo, path, name, ["win16", "win16/include"])
            if target is None or not target.startswith("win16/"):
                continue
            theirs = layer_module(target)
            if theirs and LAYER_ORDER.index(theirs) > LAYER_ORDER.index(mine):
                faults.append(f"{rel}: includes {name} of {theirs}, above {mine}")
    # Each tree's own include folders first, then the other's, so that a
    # name found only across the line is caught.
    apart = {"src": (["src", "res", "drivers/common"], ("drivers/",)),
             "drivers": (["drivers/common", "src", "res"], ("src/", "res/"))}
    for tree, (search, forbidden) in apart.items():
        for path in files_under(os.path.join(repo, tree)):
            rel = os.path.relpath(path, repo)
            for name in includes(path):
                target = resolve(repo, path, name, search)
                if target and target.startswith(forbidden):
                    faults.append(f"{rel}: includes {name} ({target})")
    return faults


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(os.path.abspath(repo))
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) against the order in {__file__}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
