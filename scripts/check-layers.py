#!/usr/bin/env python3
"""Checks that dependencies run one way.

The layer's modules, from the bottom up: a file may include the headers of
its own module and of the modules before it, never of one after it.

What stands on the layer sees of it only the public headers: win16/include
and the folders a module exports (EXPORTS in win16/CMakeLists.txt), never a
module's internal header. Each tree includes nothing of the trees it is kept
apart from:
  src/, res/   the player: nothing of the drivers, the recorder, the tools
               or the benchmarks; and src/driver never uses src/player
  drivers/     nothing of the player, the recorder or the tools
  recorder/    its own module: nothing of the player or the drivers
  progs/       the helpers both programs share: nothing of either program,
               the drivers, the tools or the benchmarks
  tools/       the player's command ids (res/) but nothing of its code, the
               drivers or the recorder
  bench/       measures the layer's modules and the drivers' core, so it
               sees their internals, but nothing of the programs
tests/ is not checked: the tests test the modules and see their internals.

Prints each include that breaks a rule and exits 1; exits 0 when none does.
"""
import os
import re
import sys

# The one place the order is written down: lowest first.
LAYER_ORDER = [
    "core",              # clock, environment, script, trace, handle tables
    "tags",              # the tags library, loaded by the media widgets
    "ipc",               # other programs' windows, through the runtime folder
    "kernel",            # files, DOS paths, memory, modules, INI files
    "ipc/client",        # the client side across processes, for tools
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

INCLUDE = re.compile(r'^\s*#\s*include\s+["<]([^">]+)[">]', re.M)
EXPORTS = re.compile(r"^\s*win16_module\([^)]*\bEXPORTS\s+([^)]*)\)", re.M)
SOURCES = (".cpp", ".h")

# Each tree: its own include folders, the others' folders (searched after
# its own, so that a name found only across the line is caught), the trees
# it must not include, and whether it may see the layer's internals.
TREES = {
    "src": (["src", "res"], ["drivers/common", "recorder", "recorder/res"],
            ("drivers/", "recorder/", "tools/", "bench/"), False),
    "res": (["src", "res"], ["drivers/common", "recorder", "recorder/res"],
            ("drivers/", "recorder/", "tools/", "bench/"), False),
    "drivers": (["drivers/common"], ["src", "res", "recorder", "recorder/res"],
                ("src/", "res/", "recorder/", "tools/", "bench/"), False),
    "recorder": (["recorder", "recorder/res"], ["src", "res", "drivers/common"],
                 ("src/", "res/", "drivers/", "tools/", "bench/"), False),
    "progs": (["progs"], ["src", "res", "recorder", "recorder/res", "drivers/common"],
              ("src/", "res/", "recorder/", "drivers/", "tools/", "bench/"), False),
    "tools": (["res"], ["src", "drivers/common", "recorder", "recorder/res"],
              ("src/", "drivers/", "recorder/", "bench/"), False),
    "bench": (["drivers/common"], ["src", "res", "recorder", "recorder/res"],
              ("src/", "res/", "recorder/", "tools/"), True),
}
# Within a tree: (includer, included) folders that must not meet.
APART = [("src/driver/", "src/player/")]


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


def public_folders(repo):
    """win16/include and the folders the modules export."""
    folders = ["win16/include"]
    try:
        with open(os.path.join(repo, "win16", "CMakeLists.txt"), encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return folders
    for m in EXPORTS.finditer(text):
        folders += ["win16/" + e for e in m.group(1).split()]
    return folders


def check_layer(repo):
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
    return faults


def check_trees(repo):
    faults = []
    public = public_folders(repo)
    for tree, (own, others, forbidden, internals) in TREES.items():
        # Last the layer's root and the repository's, so that an internal
        # header named any way is found.
        search = own + others + public + ["win16", "."]
        for path in files_under(os.path.join(repo, tree)):
            rel = os.path.relpath(path, repo)
            for name in includes(path):
                target = resolve(repo, path, name, search)
                if target is None:
                    continue
                if target.startswith(forbidden):
                    faults.append(f"{rel}: includes {name} ({target})")
                elif (target.startswith("win16/") and not internals
                      and not any(target.startswith(p + "/") for p in public)):
                    faults.append(f"{rel}: includes {name} ({target}), a header internal to the layer")
                elif any(rel.startswith(a) and target.startswith(b) for a, b in APART):
                    faults.append(f"{rel}: includes {name} ({target})")
    return faults


def check(repo):
    return check_layer(repo) + check_trees(repo)


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(os.path.abspath(repo))
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) against the rules in {__file__}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
