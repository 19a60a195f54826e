#!/usr/bin/env python3
"""The player in a terminal: the real maudio on the headless backend and the
real clock, with no script, on a pseudo-terminal (keys, boxes, status line,
the terminal put back) and with standard input that is no terminal (boxes
answered at once, exit statuses).

Usage: terminal_test.py BIN_DIR TEST_DRIVER
"""
import fcntl
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

BIN_DIR = TEST_DRIVER = None


class ProgramDir:
    """A fresh program folder: maudio, libwin16.so, and the test driver as
    MSND_MP2.DLL, whose length and failures tstdrv.ini sets."""

    def __init__(self, length=600000, failplay=0, real_driver=False):
        self.path = tempfile.mkdtemp(prefix="w16term")
        for name in ("maudio", "libwin16.so"):
            shutil.copy2(os.path.join(BIN_DIR, name), self.path)
        driver = os.path.join(BIN_DIR, "MSND_MP2.DLL") if real_driver else TEST_DRIVER
        shutil.copy2(driver, os.path.join(self.path, "MSND_MP2.DLL"))
        self.write("EMPTY.MP3", "")
        self.write("tstdrv.ini", "[*]\nlength=%d\nfailplay=%d\nquiet=1\n" % (length, failplay))
        self.write("SONG.MP2", "\xff\xfd\x90\x00" * 64)
        self.write("TEXT.MP3", "hello, not a sound")

    def write(self, name, text):
        with open(os.path.join(self.path, name), "w", encoding="latin-1") as f:
            f.write(text)

    def read(self, name):
        try:
            with open(os.path.join(self.path, name), encoding="latin-1") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("WIN16_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(WIN16_BACKEND="headless", WIN16_RUNTIME_DIR=os.path.join(self.path, "rt"),
                   WIN16_TRACE=os.path.join(self.path, "trace.txt"), TERM="xterm")
        return env

    def trace(self):
        return [line.split(" ", 1)[1] for line in self.read("trace.txt").splitlines() if " " in line]

    def cleanup(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Terminal:
    """maudio on a pseudo-terminal that is its controlling terminal; the
    test keeps the terminal's own side open to read its settings."""

    def __init__(self, prog, args, program="maudio"):
        self.master, self.slave = os.openpty()
        self.before = termios.tcgetattr(self.slave)
        self.out = b""
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.setsid()
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(self.slave, fd)
                os.chdir(prog.path)
                os.execve(os.path.join(prog.path, program), [program] + args, prog.env())
            finally:
                os._exit(127)
        self.status = None

    def read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if ready:
            try:
                self.out += os.read(self.master, 4096)
            except OSError:
                pass

    def text(self):
        return self.out.decode("latin-1")

    def expect(self, pattern, timeout=5.0):
        """Waits for `pattern` (a regex) in what the program wrote."""
        end = time.monotonic() + timeout
        while True:
            m = re.search(pattern, self.text())
            if m:
                return m
            if time.monotonic() > end:
                raise AssertionError("no %r in the terminal after %.1f s:\n%s" % (pattern, timeout, self.text()))
            self.read(0.05)

    def send(self, data):
        os.write(self.master, data)

    def alive(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
        return self.status is None

    def wait(self, timeout=5.0):
        """The exit status, or minus the signal that ended the program."""
        end = time.monotonic() + timeout
        while self.alive():
            if time.monotonic() > end:
                os.kill(self.pid, signal.SIGKILL)
                self.status = os.waitpid(self.pid, 0)[1]
                raise AssertionError("the program did not end:\n" + self.text())
            self.read(0.05)
        self.read(0)
        if os.WIFSIGNALED(self.status):
            return -os.WTERMSIG(self.status)
        return os.WEXITSTATUS(self.status)

    def raw(self):
        return not (termios.tcgetattr(self.slave)[3] & termios.ICANON)

    def restored(self):
        return termios.tcgetattr(self.slave) == self.before

    def close(self):
        if self.alive():
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.master)
        os.close(self.slave)


NL = r"\r?\n"


class TerminalTest(unittest.TestCase):
    def start(self, args, **driver):
        self.prog = ProgramDir(**driver)
        self.addCleanup(self.prog.cleanup)
        self.term = Terminal(self.prog, args)
        self.addCleanup(self.term.close)
        return self.term

    def wait_trace(self, pattern, timeout=5.0):
        end = time.monotonic() + timeout
        while True:
            for line in self.prog.trace():
                if re.fullmatch(pattern, line):
                    return line
            if time.monotonic() > end:
                self.fail("no %r in the trace:\n%s" % (pattern, "\n".join(self.prog.trace())))
            self.term.read(0.05)

    def last_pos(self):
        pos = [int(line.split()[2]) for line in self.prog.trace() if line.startswith("pos 520 ")]
        return pos[-1] if pos else None

    def test_box_waits_for_a_button_letter_and_says_which_keys_answer_it(self):
        t = self.start(["TEXT.MP3"])
        t.expect(NL + "VORN Audio Player" + NL + "  Unknown Audio File Type!" + NL +
                 re.escape("[Enter/o] OK") + NL)
        t.read(0.4)
        t.send(b"x")  # no button starts with x
        t.read(0.3)
        self.assertTrue(t.alive(), "the box was answered without its key")
        self.assertTrue(t.raw())
        t.send(b"o")
        t.expect(r"VornSound Player \| 0:00\.00")  # the window goes on
        t.send(b"q")
        self.assertEqual(t.wait(), 3, "a run that showed an error ends with 3")
        self.assertTrue(t.restored())

    def test_enter_answers_a_box_of_several_lines_and_the_small_window_closes(self):
        t = self.start(["-m", "SONG.MP2"], failplay=1)
        t.expect("Unable to play back file .*SONG.MP2!" + NL + "  " + NL +
                 "    Is the file corrupted\\?" + NL + "    Do you have the right hardware\\?" + NL +
                 re.escape("[Enter/o] OK"))
        t.send(b"\r")
        self.assertEqual(t.wait(), 3)
        self.assertTrue(t.restored())

    def test_ctrl_c_in_a_box_closes_the_box_then_the_window(self):
        t = self.start(["TEXT.MP3"])
        t.expect(re.escape("[Enter/o] OK"))
        t.send(b"\x03")
        self.assertEqual(t.wait(), 3)
        self.assertTrue(t.restored())
        self.assertIn("[MPEG Audio Playback]", self.prog.read("VSND.ini"))

    def test_refusal_at_start_waits_for_its_box_then_ends_with_1(self):
        t = self.start(["-m"])
        t.expect("Application Error" + NL + "  Nothing to Play!")
        t.read(0.3)
        self.assertTrue(t.alive())
        t.send(b"\r")
        self.assertEqual(t.wait(), 1)
        self.assertTrue(t.restored())
        self.assertEqual(self.prog.trace()[-2:], ['fatal "Nothing to Play!"', "exit 1"])

    def driver_calls(self, name):
        return self.prog.read("tstdrv.log").count(name)

    def test_keys_while_playing_repeat_list_and_stop(self):
        t = self.start(["SONG.MP2"])
        t.expect(r"VornSound Player: SONG\.MP2 \| 0:0\d\.\d\d")
        self.wait_trace(r"draw 506 \"butUpStop\" SRCCOPY")  # playing
        t.send(b"r")
        self.wait_trace("check 1020 1", 5)
        t.send(b"?")
        t.expect("Keys: Space play/stop")
        stops = self.driver_calls("STOPPLAY")  # the open asks the length, then stops
        t.send(b" ")
        # A file named on the command line: its window closes when it stops.
        self.assertEqual(t.wait(), 0)
        self.assertEqual(self.driver_calls("STOPPLAY"), stops + 1)
        self.assertTrue(t.restored())
        self.assertIn("[MPEG Audio Playback]", self.prog.read("VSND.ini"), "the settings were written")

    def test_keys_while_stopped_seek_and_play(self):
        # A play that fails leaves the window open on its file, stopped.
        t = self.start(["SONG.MP2"], failplay=1)
        t.expect(re.escape("[Enter/o] OK"))
        t.send(b"\r")
        t.expect(r"SONG\.MP2 \| 0:00\.00")
        at = 0
        for key, step in ((b"\x1b[C", 1), (b"\x1b[6~", 5), (b"\x1b[D", -1), (b"\x1b[5~", -5), (b"\x1bOC", 1)):
            t.send(key)
            at += step
            self.wait_trace("pos 520 %d" % at, 5)
        plays = self.driver_calls("PLAYSYNCSOUND") + self.driver_calls("LOADSYNCSOUND")
        t.send(b" ")  # Play, which fails again
        t.expect("(?s)Unable to play back.*Unable to play back file")
        self.assertGreater(self.driver_calls("LOADSYNCSOUND") + self.driver_calls("PLAYSYNCSOUND"), plays)
        t.send(b"o")
        t.send(b"q")
        self.assertEqual(t.wait(), 3, "\n".join(self.prog.trace()))
        self.assertTrue(t.restored())

    def test_status_line_shows_the_name_the_read_out_and_the_total(self):
        t = self.start(["-m", "SONG.MP2"], length=1500)
        self.assertEqual(t.wait(), 0)
        text = t.text()
        self.assertRegex(text, r"VornSound Player: SONG\.MP2 \| 0:00\.[1-9]\d( / \S+)? \| \[#*-*\] +\d+%")
        # The total, once the read-outs seen fix it well enough: 1.5 s, or
        # 1.49 as the read-out shows it at the last step.
        self.assertRegex(text, r"VornSound Player: SONG\.MP2 \| 0:01\.\d\d / (~0:01|~0:02|0:01\.49|0:01\.50) \|")
        self.assertTrue(t.restored())

    def test_the_recorder_shows_itself_and_its_read_out_and_q_ends_it(self):
        recorder = os.path.join(BIN_DIR, "recorder")
        if not os.path.exists(recorder):
            self.skipTest("the recorder is not built")
        self.prog = ProgramDir()
        self.addCleanup(self.prog.cleanup)
        shutil.copy2(recorder, self.prog.path)
        t = Terminal(self.prog, [], program="recorder")
        self.addCleanup(t.close)
        t.expect(r"VornSound Recorder \| 0:00\.00 \| C:\\REC0001\.WAV")
        t.send(b"q")
        self.assertEqual(t.wait(), 0, t.text())
        self.assertTrue(t.restored())

    def test_the_total_is_the_drivers_length_from_the_first_tick(self):
        if not (shutil.which("sox") and shutil.which("twolame")) or \
                not os.path.exists(os.path.join(BIN_DIR, "MSND_MP2.DLL")):
            self.skipTest("needs sox, twolame and the MPEG driver")
        t = None
        prog = ProgramDir(real_driver=True)
        self.addCleanup(prog.cleanup)
        wav, mp2 = os.path.join(prog.path, "t.wav"), os.path.join(prog.path, "SONG.MP2")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "1.2", "sine", "440"], check=True)
        subprocess.run(["twolame", "--quiet", "-b", "192", wav, mp2], check=True)
        self.prog = prog
        t = self.term = Terminal(prog, ["-m", "SONG.MP2"])
        self.addCleanup(t.close)
        self.assertEqual(t.wait(), 0)
        # 1.2 s in whole frames of 1152 samples at 44.1 kHz: 46 frames, 1201 ms.
        totals = re.findall(r"SONG\.MP2 \| \d:\d\d\.\d\d( / \S+)? \|", t.text())
        self.assertTrue(totals, t.text())
        self.assertEqual(set(totals), {" / 0:01.20"}, t.text())

    def test_signals_and_ctrl_c_leave_the_terminal_as_it_was(self):
        cases = [
            ("SIGTERM", lambda t: os.kill(t.pid, signal.SIGTERM), -signal.SIGTERM),
            ("SIGINT", lambda t: os.kill(t.pid, signal.SIGINT), 0),  # closes the window
            ("Ctrl-C", lambda t: t.send(b"\x03"), 0),
            # A crash: killed by the signal, or reported by a sanitizer that catches it.
            ("SIGSEGV", lambda t: os.kill(t.pid, signal.SIGSEGV), None),
            ("SIGABRT", lambda t: os.kill(t.pid, signal.SIGABRT), None),
        ]
        for name, act, status in cases:
            with self.subTest(name):
                t = self.start(["SONG.MP2"])
                t.expect(r"SONG\.MP2 \| 0:0")
                self.assertTrue(t.raw())
                act(t)
                if status is None:
                    self.assertNotEqual(t.wait(), 0)
                else:
                    self.assertEqual(t.wait(), status)
                self.assertTrue(t.restored(), name)
                if status == 0:
                    self.assertIn("[MPEG Audio Playback]", self.prog.read("VSND.ini"))


    @unittest.skipUnless(os.path.exists("/bin/bash"), "needs bash for job control")
    def test_ctrl_z_stops_the_player_and_fg_gives_it_the_keys_again(self):
        self.prog = ProgramDir()
        self.addCleanup(self.prog.cleanup)
        shell = Terminal(self.prog, ["--norc", "--noprofile", "-i"], program="/bin/bash")
        self.addCleanup(shell.close)
        shell.send(b"PS1='$ '; ./maudio SONG.MP2\n")
        shell.expect(r"SONG\.MP2 \| 0:0")
        self.assertTrue(shell.raw())
        shell.send(b"\x1a")
        shell.expect("Stopped")
        shell.send(b"fg\n")
        shell.out = b""
        shell.expect(r"SONG\.MP2 \| 0:0")
        shell.send(b"q")
        shell.expect(r"\$ $")
        shell.send(b"echo status=$?\n")  # what fg gave back: the player's status
        shell.expect("status=0")
        shell.send(b"exit\n")
        shell.wait()


class NoTerminalTest(unittest.TestCase):
    def run_program(self, args, **driver):
        prog = ProgramDir(**driver)
        self.addCleanup(prog.cleanup)
        r = subprocess.run([os.path.join(prog.path, "maudio")] + args, cwd=prog.path, env=prog.env(),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        return r.returncode, r.stdout.decode("latin-1"), r.stderr.decode("latin-1")

    def test_boxes_are_answered_at_once_and_the_status_says_why_the_run_ended(self):
        cases = [
            (["TEXT.MP3"], {}, 4, "VORN Audio Player\n  Unknown Audio File Type!\n"),
            (["-m", "TEXT.MP3"], {}, 3, "VORN Audio Player\n  Unknown Audio File Type!\n"),
            (["SONG.MP2"], {"failplay": 1}, 4, "Unable to play back file"),
            (["-m"], {}, 1, "Application Error\n  Nothing to Play!\n"),
            (["-m", "SONG.MP2"], {"length": 300}, 0, None),
            # With the MPEG driver that is shipped: an empty file, and one that is not there.
            (["EMPTY.MP3"], {"real_driver": True}, 4, "Unknown Audio File Type!"),
            (["MISSING.MP2"], {"real_driver": True}, 4, "Unable to play back file MISSING.MP2!"),
            (["-m", "MISSING.MP2"], {"real_driver": True}, 3, "Unable to play back file MISSING.MP2!"),
        ]
        for args, driver, status, shown in cases:
            if driver.get("real_driver") and not os.path.exists(os.path.join(BIN_DIR, "MSND_MP2.DLL")):
                continue  # the MPEG driver is not built here
            with self.subTest(args=args, driver=driver):
                code, out, err = self.run_program(args, **driver)
                self.assertEqual(code, status, err)
                if shown:
                    self.assertIn(shown, err)
                    self.assertNotIn("[Enter", err, "no key can answer it")
                else:
                    self.assertNotIn("VORN Audio Player", err)

    def test_help_and_version_go_to_standard_output(self):
        for option, first in (("--help", "Usage: maudio [-h] [-m] [FILE]"), ("--version", "VornSound Player ")):
            with self.subTest(option):
                code, out, err = self.run_program([option])
                self.assertEqual(code, 0)
                self.assertTrue(out.startswith(first), out)
                self.assertEqual(err, "")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    BIN_DIR, TEST_DRIVER = sys.argv[1:3]
    for needed in (os.path.join(BIN_DIR, "maudio"), os.path.join(BIN_DIR, "libwin16.so"), TEST_DRIVER):
        if not os.path.exists(needed):
            print("skipped: %s is not built" % needed)
            sys.exit(77)
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
