#!/usr/bin/env python3
"""The player and the recorder as a user runs them side by side: two real
programs on the headless backend and the real clock, each in a program
folder of its own (its C:), sharing one private runtime folder. Each is
driven by a script on the real clock; the test waits for what their traces
show, and reaches a running one from outside with maudio-remote (the
player's Play) and winpost (message 2024, WM_CLOSE).

  asking  a recording recorder refuses Play; a playing player refuses
          Record, naming its file; idle, each lets the other go ahead
  silent  a recorder that never answers (SIGSTOP), or dies while it is
          asked: Play goes on and nothing hangs or crashes
  soak    2 000 cycles of the two asking each other (Record, a second
          Record, Stop, Play): descriptors and memory stay flat

The recorder records from SDL's dummy capture device (silence in real time),
the player plays into SDL's dummy output.

Usage: between_test.py BIN_DIR WINPOST asking|silent|soak
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import wave

BIN_DIR = WINPOST = None
SKIP = 77

PLAYING = 'draw 506 "butUpStop" SRCCOPY'  # Stop drawn enabled: a sound plays
PLAY_PRESSED = 'draw 501 "butUpNFwd" NOTSRCCOPY'
RECORDING = "enable 606 1"
REFUSED_PLAY = ('box "VORN Audio Player" "Please turn off the record deck or shut down\\r'
                'the record application before playing back!" 0x0030')
# the player's script: open the long file; the caller adds what follows
OPEN_LONG = "menu 1000\nfile C:\\LONG.WAV\n"


def die_with_test():
    """In a child: ends it when the test process goes, even by SIGKILL."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def wait_for(what, check, timeout=20.0):
    """Polls check() until it is true; fails the test after timeout s."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if check():
            return
        time.sleep(0.02)
    raise AssertionError("waited %.0f s in vain for %s" % (timeout, what))


class Program:
    """One run of a program of the layer, started from a copy of it in its
    own folder, with a script on the real clock and a trace."""

    def __init__(self, test, folder, exe, script):
        self.test, self.folder = test, folder
        self.trace_path = os.path.join(folder, "trace.txt")
        self.err_path = os.path.join(folder, "stderr.txt")
        with open(os.path.join(folder, "script.txt"), "w") as f:
            f.write(script)
        env = test.env(WIN16_SCRIPT=os.path.join(folder, "script.txt"), WIN16_TRACE=self.trace_path)
        with open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen([os.path.join(folder, exe)], cwd=folder, env=env,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=err, preexec_fn=die_with_test)
        test.addCleanup(self.kill)

    @property
    def pid(self):
        return self.proc.pid

    def lines(self):
        """The trace so far, each line as (ms, event)."""
        try:
            with open(self.trace_path, encoding="latin-1") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        out = []
        for line in text.splitlines():
            ms, _, event = line.partition(" ")
            if ms.isdigit() and event:
                out.append((int(ms), event))
        return out

    def events(self):
        return [e for _, e in self.lines()]

    def first(self, event):
        """The clock of the event's first line, or None."""
        return next((ms for ms, e in self.lines() if e == event), None)

    def boxes(self):
        return [e for e in self.events() if e.startswith("box ")]

    def wait_event(self, event, timeout=20.0):
        wait_for("%r in the trace of %s" % (event, self.folder),
                 lambda: event in self.events() or self.proc.poll() is not None, timeout)
        self.test.assertIn(event, self.events(), "the program ended first: %s" % self.stderr())

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("latin-1")

    def ended(self, timeout=20.0):
        """Waits for the end; the exit status. A crash or a sanitizer's
        report fails the test."""
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s did not end: %s" % (self.folder, self.events()[-5:]))
        err = self.stderr()
        self.test.assertNotIn("Sanitizer", err)
        self.test.assertNotIn("runtime error", err)
        self.test.assertEqual(code, 0, err)
        return code

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGCONT)
            self.proc.kill()
            self.proc.wait()


class Between(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vbtw")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.rt = os.path.join(self.root, "rt")
        os.mkdir(self.rt, 0o700)
        self.player_dir = self.folder("player", ["maudio", "libwin16.so", "MSND_WAV.DLL"])
        self.recorder_dir = self.folder("recorder", ["recorder", "libwin16.so"])
        # 30 s of silence in the player's folder: C:\LONG.WAV
        with wave.open(os.path.join(self.player_dir, "LONG.WAV"), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(1)
            w.setframerate(8000)
            w.writeframes(b"\x80" * 8000 * 30)

    def folder(self, name, files):
        path = os.path.join(self.root, name)
        os.mkdir(path)
        for f in files:
            shutil.copy2(os.path.join(BIN_DIR, f), path)
        return path

    def env(self, **more):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("WIN16_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(WIN16_BACKEND="headless", WIN16_CLOCK="real", WIN16_RUNTIME_DIR=self.rt,
                   SDL_AUDIODRIVER="dummy")
        env.update(more)
        return env

    def player(self, script):
        return Program(self, self.player_dir, "maudio", script)

    def recorder(self, script):
        return Program(self, self.recorder_dir, "recorder", script)

    def recording(self):
        """A recorder that has started recording into C:\\REC0001.WAV."""
        rec = self.recorder("click 601\nwait 100000\n")
        rec.wait_event(RECORDING)
        return rec

    def tool(self, args, timeout=20):
        p = subprocess.run(args, env=self.env(), stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=timeout)
        return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")

    def winpost(self, title, verb):
        return self.tool([WINPOST, self.rt, title, verb])

    def remote(self, verb):
        return self.tool([os.path.join(BIN_DIR, "maudio-remote"), verb])

    def close(self, program, title):
        """Closes the program's window from outside, as its Close does; it
        ends with status 0."""
        code, _, err = self.winpost(title, "close")
        self.assertEqual(code, 0, err)
        program.ended()

    def take_frames(self):
        with wave.open(os.path.join(self.recorder_dir, "REC0001.WAV"), "rb") as w:
            self.assertEqual((w.getframerate(), w.getnchannels(), w.getsampwidth()), (44100, 2, 2))
            return w.getnframes()


class Asking(Between):
    def test_a_recording_recorder_refuses_play_with_the_box(self):
        rec = self.recording()
        self.assertEqual(self.winpost("VornSound Recorder", "ask")[1], "busy C:\\REC0001.WAV\n")
        ply = self.player(OPEN_LONG + "click 501\nbox 1\nwait 300\nmenu 1010\n")
        ply.ended()
        events = ply.events()
        self.assertIn(PLAY_PRESSED, events)
        self.assertEqual(ply.boxes(), [REFUSED_PLAY])
        self.assertNotIn(PLAYING, events, "nothing plays")
        # the take goes on, undisturbed, and is closed whole
        self.assertEqual(self.winpost("VornSound Recorder", "ask")[1], "busy C:\\REC0001.WAV\n")
        self.close(rec, "VornSound Recorder")
        self.assertEqual(rec.boxes(), [])
        self.assertGreater(self.take_frames(), 0)

    def test_a_playing_player_refuses_record_naming_its_file(self):
        ply = self.player(OPEN_LONG + "click 501\nwait 100000\n")
        ply.wait_event(PLAYING)
        rec = self.recorder("click 601\nbox 1\nmenu 1110\n")
        rec.ended()
        self.assertEqual(rec.boxes(), ['box "VornSound Recorder" "The player is playing C:\\\\LONG.WAV!'
                                       '\\rPlease stop it before recording." 0x0030'])
        self.assertNotIn(RECORDING, rec.events())
        self.assertFalse(os.path.exists(os.path.join(self.recorder_dir, "REC0001.WAV")))
        # the player played on
        self.assertIn("state: playing C:\\LONG.WAV\n", self.remote("status")[1])
        self.close(ply, "VornSound Player")

    def test_idle_each_lets_the_other_go_ahead(self):
        ply = self.player(OPEN_LONG + "wait 100000\n")
        wait_for("the file to be open", lambda: any(
            e.startswith("title ") and e.endswith('"VornSound Player: LONG.WAV"') for e in ply.events()))
        # Record while the player holds a file, stopped
        rec = self.recorder("click 601\nwait 1000\nclick 606\nwait 100000\n")
        wait_for("the take to end", lambda: rec.events().count("enable 606 0") == 2)
        self.assertIn(RECORDING, rec.events())
        self.assertEqual(rec.boxes(), [])
        self.assertGreater(self.take_frames(), 44100 // 2)
        self.assertEqual(self.winpost("VornSound Recorder", "ask")[1], "idle\n")
        # Play while the recorder is there, stopped
        self.assertEqual(self.remote("play")[0], 0)
        ply.wait_event(PLAYING)
        self.assertEqual(ply.boxes(), [])
        self.close(rec, "VornSound Recorder")
        self.close(ply, "VornSound Player")


def waits_in_poll(pid):
    """Whether the program's main thread is blocked in poll(): what it does
    only while a message it sent waits for its answer (idle, it sleeps)."""
    try:
        with open("/proc/%d/wchan" % pid) as f:
            return "poll" in f.read()
    except OSError:
        return False


class Silent(Between):
    def test_a_stopped_recorder_lets_play_go_on_after_the_limit(self):
        rec = self.recording()
        rec.proc.send_signal(signal.SIGSTOP)
        ply = self.player(OPEN_LONG + "click 501\nwait 100000\n")
        ply.wait_event(PLAYING)
        self.assertEqual(ply.boxes(), [])
        waited = ply.first(PLAYING) - ply.first(PLAY_PRESSED)
        self.assertGreaterEqual(waited, 1900, "the question waited out its limit")
        self.assertLess(waited, 10000)
        # the player is its own again: it answers, plays on and closes
        self.assertIn("state: playing C:\\LONG.WAV\n", self.remote("status")[1])
        # the recorder, going on, meets a question nobody waits for any more
        rec.proc.send_signal(signal.SIGCONT)
        self.assertEqual(self.winpost("VornSound Recorder", "ask")[1], "busy C:\\REC0001.WAV\n")
        self.close(rec, "VornSound Recorder")
        self.assertEqual(rec.boxes(), [])
        self.assertGreater(self.take_frames(), 0)
        self.close(ply, "VornSound Player")

    def test_a_recorder_that_dies_while_asked_lets_play_go_on(self):
        rec = self.recording()
        sock = os.path.join(self.rt, "%d.sock" % rec.pid)
        rec.proc.send_signal(signal.SIGSTOP)
        ply = self.player(OPEN_LONG + "click 501\nwait 100000\n")
        wait_for("the player's question to the recorder",
                 lambda: PLAY_PRESSED in ply.events() and waits_in_poll(ply.pid))
        rec.proc.kill()
        rec.proc.wait()
        ply.wait_event(PLAYING)
        self.assertEqual(ply.boxes(), [])
        self.assertLess(ply.first(PLAYING) - ply.first(PLAY_PRESSED), 1900,
                        "the death is noticed, not waited out")
        self.assertIn("state: playing C:\\LONG.WAV\n", self.remote("status")[1])
        self.close(ply, "VornSound Player")
        # the recorder's entries went with the next look
        self.assertFalse(os.path.exists(sock))


def resources(pid):
    """The open descriptors and the resident memory (kB) of a process."""
    with open("/proc/%d/status" % pid) as f:
        rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    return len(os.listdir("/proc/%d/fd" % pid)), rss


class Soak(Between):
    def env(self, **more):
        # Under AddressSanitizer freed memory is held back (up to 256 MB)
        # before it is reused; a small hold is filled in the first rounds.
        env = super().env(**more)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "quarantine_size_mb=2"]))
        return env

    def soak(self, cycles):
        """Runs the cycles in rounds of 50, each round's takes checked and
        removed (the recorder looks for a free name among them)."""
        for _ in range(cycles // 50):
            code, _, err = self.tool([WINPOST, self.rt, "soak", "50"], timeout=120)
            self.assertEqual(code, 0, err)
            takes = [f for f in os.listdir(self.recorder_dir) if f.startswith("REC")]
            self.assertEqual(len(takes), 50, "one take a cycle, each its own")
            for f in takes:
                os.remove(os.path.join(self.recorder_dir, f))

    def test_two_thousand_cycles_of_asking_each_other_stay_flat(self):
        ply = self.player("wait 1000000\n")
        rec = self.recorder("wait 1000000\n")
        for title in ("VornSound Player", "VornSound Recorder"):
            wait_for(title, lambda: self.winpost(title, "ask")[0] == 0)
        self.soak(200)
        settled = {p: resources(p.pid) for p in (ply, rec)}
        self.soak(1800)
        for p in (ply, rec):
            (fds, rss), (fds0, rss0) = resources(p.pid), settled[p]
            self.assertLessEqual(fds, fds0 + 2, "descriptors of %s" % p.folder)
            self.assertLess(rss - rss0, 8 * 1024, "memory (kB) of %s" % p.folder)
            self.assertEqual(p.boxes(), [])
        self.assertEqual(self.winpost("VornSound Recorder", "ask")[1], "idle\n")
        self.close(rec, "VornSound Recorder")
        self.close(ply, "VornSound Player")


def main():
    global BIN_DIR, WINPOST
    groups = {"asking": Asking, "silent": Silent, "soak": Soak}
    if len(sys.argv) != 4 or sys.argv[3] not in groups:
        sys.exit(__doc__)
    BIN_DIR, WINPOST, group = sys.argv[1:]
    missing = [f for f in ("maudio", "recorder", "maudio-remote", "MSND_WAV.DLL", "libwin16.so")
               if not os.path.exists(os.path.join(BIN_DIR, f))]
    if missing:
        print("skipped: not built: %s" % ", ".join(missing))
        sys.exit(SKIP)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(groups[group])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
