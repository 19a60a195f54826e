"""Checks that the layer names no program of its own.

What a program is, it declares in its resources (PROGRAMINFO and
ACCELERATORS in its .rc, NAME in its .def); the layer reads the
declaration. So no file of the layer (win16/, but its public headers in
win16/include) may write out one of those ids as a number, nor the names
the programs declare: their bus and data folder names anywhere, their
titles and module names in a string. The ids and names are read from the
programs' own scripts and headers, so a new declaration is checked too.
Prints each line that breaks the rule and exits 1; exits 0 when none does.
"""
import os
import re
import sys

PROGRAMS = [  # (script, headers with its ids, module definition)
    ("res/maudio.rc", ["res/resource.h"], "src/maudio.def"),
    ("recorder/res/vrec.rc", ["recorder/res/recres.h"], "recorder/vrec.def"),
]
# Ids the layer has reasons of its own to write (the platform's dialog
# ids, small counts) are no program's, whatever a script says.
BELOW = 100

DEFINE = re.compile(r"^\s*#\s*define\s+(\w+)\s+(\d+)\b", re.M)
BLOCK = re.compile(r"^\s*\w+\s+(PROGRAMINFO|ACCELERATORS)\s*\n\s*(?:BEGIN|\{)(.*?)^\s*(?:END|\})", re.M | re.S)
STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
NUMBER = re.compile(r"(?<![\w.'])(\d+)(?![\w.'])")


def read(root, rel):
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        return f.read()


def declared(root):
    """The ids (numbers) and the names (words) the programs declare."""
    ids, anywhere, quoted = set(), set(), set()
    for script, headers, definition in PROGRAMS:
        defines = {}
        for h in headers:
            defines.update({n: int(v) for n, v in DEFINE.findall(read(root, h))})
        text = read(root, script)
        for kind, body in BLOCK.findall(text):
            body = re.sub(r"//[^\n]*", "", body)
            if kind == "PROGRAMINFO":
                for line in body.splitlines():
                    words = line.split()
                    if len(words) < 2:
                        continue
                    value = words[1]
                    if value.startswith('"'):
                        name = value.strip('"')
                        if words[0] in ("MEDIAPLAYER", "DATAFOLDER"):
                            anywhere.add(name.lower())
                        quoted.add(line.split('"')[1])
                    else:
                        ids.add(defines.get(value, int(value) if value.isdigit() else None))
            else:
                for line in body.splitlines():
                    parts = [p.strip() for p in line.split(",")]
                    if len(parts) >= 2:
                        ids.add(defines.get(parts[1], int(parts[1]) if parts[1].isdigit() else None))
        module = re.search(r"^\s*NAME\s+(\w+)", read(root, definition), re.M)
        if module:
            quoted.add(module.group(1))
    ids.discard(None)
    return {i for i in ids if i >= BELOW}, anywhere, quoted


def layer_files(root):
    base = os.path.join(root, "win16")
    for dirpath, _, names in os.walk(base):
        rel = os.path.relpath(dirpath, root)
        if rel == "win16/include" or rel.startswith("win16/include/"):
            continue
        for n in sorted(names):
            if n.endswith((".cpp", ".h")):
                yield os.path.join(rel, n)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    ids, anywhere, quoted = declared(root)
    if not ids or not anywhere or not quoted:
        print("layer_names_no_program: no declaration found in the programs' scripts")
        return 1
    quoted_lower = {q.lower() for q in quoted}
    bad = []
    for rel in layer_files(root):
        for number, line in enumerate(read(root, rel).splitlines(), 1):
            hits = [n for n in NUMBER.findall(line) if int(n) in ids]
            low = line.lower()
            hits += [w for w in anywhere if w in low]
            hits += [s for s in STRING.findall(line) if any(q in s.lower() for q in quoted_lower)]
            if hits:
                bad.append(f"{rel}:{number}: names {', '.join(sorted(set(hits)))}: {line.strip()}")
    for b in bad:
        print(b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
