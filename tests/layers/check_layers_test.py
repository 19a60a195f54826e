#!/usr/bin/env python3
"""The include rules of scripts/check-layers.py on a small tree of its own:
each case adds one file with one include to the tree and expects the check
to pass, or to name that file."""
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")
found = importlib.util.spec_from_file_location("check_layers", SCRIPT)
layers = importlib.util.module_from_spec(found)
found.loader.exec_module(layers)

# The tree: one header in each place that a rule is about.
TREE = {
    "win16/CMakeLists.txt": "win16_module(win16_core DIRS core)\n"
                            "win16_module(win16_ipc_client DIRS ipc/client DEPS win16_ipc EXPORTS ipc/client/include)\n",
    "win16/include/windows.h": "",
    "win16/core/clock.h": "",
    "win16/ipc/registry.h": "",
    "win16/kernel/context.h": "",
    "win16/ipc/client/include/w16client.h": "",
    "win16/user/window.h": "",
    "src/app/maudio.h": "",
    "src/player/timer.h": "",
    "src/driver/sounddrv.h": "",
    "res/resource.h": "",
    "drivers/common/decoder.h": "",
    "recorder/vrec.h": "",
    "recorder/res/recres.h": "",
    "progs/progs.h": "",
    "tools/remote/launch.h": "",
}

PASS = [
    ("win16/user/a.cpp", "kernel/context.h"),       # a module below
    ("win16/ipc/client/a.cpp", "kernel/context.h"),  # the client stands on the kernel
    ("src/app/a.cpp", "windows.h"),
    ("src/app/a.cpp", "<windows.h>"),
    ("src/player/a.cpp", "driver/sounddrv.h"),
    ("src/driver/a.cpp", "app/maudio.h"),
    ("drivers/mp2/a.cpp", "decoder.h"),
    ("recorder/a.cpp", "recres.h"),
    ("progs/a.cpp", "progs.h"),
    ("progs/a.cpp", "<windows.h>"),
    ("tools/remote/a.cpp", "w16client.h"),   # exported by its module
    ("tools/remote/a.cpp", "resource.h"),    # the player's command ids
    ("tools/remote/a.cpp", "launch.h"),
    ("bench/a.cpp", "kernel/context.h"),     # benchmarks measure internals
    ("bench/a.cpp", "decoder.h"),
    ("tests/a.cpp", "user/window.h"),        # tests test internals
    ("tests/a.cpp", "app/maudio.h"),
]

FAIL = [
    ("win16/kernel/a.cpp", "user/window.h"),        # a module above
    ("win16/ipc/a.cpp", "ipc/client/include/w16client.h"),
    ("src/app/a.cpp", "kernel/context.h"),          # internal to the layer
    ("src/app/a.cpp", "<kernel/context.h>"),
    ("src/app/a.cpp", "../../win16/core/clock.h"),
    ("src/app/a.cpp", "decoder.h"),                 # the drivers'
    ("src/driver/a.cpp", "player/timer.h"),
    ("src/driver/a.cpp", "../player/timer.h"),
    ("res/a.h", "vrec.h"),                          # the recorder's
    ("drivers/wav/a.cpp", "app/maudio.h"),
    ("drivers/wav/a.cpp", "resource.h"),
    ("drivers/wav/a.cpp", "win16/user/window.h"),
    ("recorder/a.cpp", "app/maudio.h"),
    ("recorder/a.cpp", "decoder.h"),
    ("recorder/a.cpp", "resource.h"),
    ("progs/a.cpp", "app/maudio.h"),                # the shared helpers use neither program
    ("progs/a.cpp", "vrec.h"),
    ("progs/a.cpp", "kernel/context.h"),
    ("tools/remote/a.cpp", "ipc/registry.h"),
    ("tools/remote/a.cpp", "kernel/context.h"),
    ("tools/remote/a.cpp", "app/maudio.h"),
    ("tools/remote/a.cpp", "vrec.h"),
    ("bench/a.cpp", "app/maudio.h"),
    ("bench/a.cpp", "resource.h"),
]


class Rules(unittest.TestCase):
    def setUp(self):
        self.repo = tempfile.mkdtemp(prefix="layers")
        self.addCleanup(shutil.rmtree, self.repo)
        for rel, text in TREE.items():
            self.write(rel, text)

    def write(self, rel, text):
        path = os.path.join(self.repo, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        return path

    def faults_with(self, rel, name):
        line = f"#include {name}\n" if name.startswith("<") else f'#include "{name}"\n'
        path = self.write(rel, line)
        try:
            return layers.check(self.repo)
        finally:
            os.remove(path)

    def test_the_tree_alone_passes(self):
        self.assertEqual(layers.check(self.repo), [])

    def test_allowed_includes_pass(self):
        for rel, name in PASS:
            with self.subTest(file=rel, include=name):
                self.assertEqual(self.faults_with(rel, name), [])

    def test_each_broken_rule_names_the_file(self):
        for rel, name in FAIL:
            with self.subTest(file=rel, include=name):
                faults = self.faults_with(rel, name)
                self.assertEqual(len(faults), 1, faults)
                self.assertTrue(faults[0].startswith(rel + ": includes " + name.strip("<>")), faults)

    def test_exit_status_says_whether_a_rule_broke(self):
        run = lambda: subprocess.run([sys.executable, SCRIPT, self.repo], capture_output=True, text=True)
        clean = run()
        self.assertEqual((clean.returncode, clean.stdout), (0, ""))
        self.write("tools/remote/a.cpp", '#include "ipc/registry.h"\n')
        broken = run()
        self.assertEqual(broken.returncode, 1)
        self.assertIn("tools/remote/a.cpp: includes ipc/registry.h (win16/ipc/registry.h), a header internal",
                      broken.stdout)


if __name__ == "__main__":
    unittest.main()
