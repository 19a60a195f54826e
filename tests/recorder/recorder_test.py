#!/usr/bin/env python3
"""The recorder as a user runs it: the real bin/recorder on the headless
backend, driven by scripts, in a fresh program folder (C:).

  scripted  the virtual clock (silence, exact lengths): menus, settings,
            Save As and its default name, files kept, the input missing,
            a full disk, Exit while recording
  sound     the real clock and a private PulseAudio server whose null sink
            plays a 1 kHz tone: WAV and MP2 recorded for real, the WAV read
            while it is being recorded

Usage: recorder_test.py BIN_DIR scripted|sound [FAKE_PLAYER]

FAKE_PLAYER is the recorder built with a stand-in player window in its own
process (fake_player.cpp), for message 2024 in both directions.
Exit status 77 (skipped) for `sound` where pulseaudio or paplay is missing.
"""
import ctypes
import math
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from record import gaps, write_tone  # noqa: E402

BIN_DIR = FAKE_PLAYER = None
SKIP = 77


class ProgramDir:
    """A fresh program folder holding the recorder and the layer."""

    def __init__(self, program=None):
        self.path = tempfile.mkdtemp(prefix="vrec")
        shutil.copy2(os.path.join(BIN_DIR, "libwin16.so"), self.path)
        shutil.copy2(program or os.path.join(BIN_DIR, "recorder"), self.file("recorder"))
        self.runs = 0

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        with open(self.file(name), "wb") as f:
            f.write(data.encode("latin-1") if isinstance(data, str) else data)

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def start(self, script, real_clock=False, env=None, file_limit=None):
        """Starts the recorder with the script; returns the process."""
        self.runs += 1
        self.write("script.txt", script)
        self.trace_path = self.file("trace%d.txt" % self.runs)
        rt = self.file("rt")
        os.makedirs(rt, mode=0o700, exist_ok=True)
        full = {k: v for k, v in os.environ.items()
                if not k.startswith("WIN16_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        full.update(WIN16_BACKEND="headless", WIN16_SCRIPT=self.file("script.txt"),
                    WIN16_TRACE=self.trace_path, WIN16_RUNTIME_DIR=rt,
                    WIN16_CLOCK="real" if real_clock else "virtual", WIN16_LIMIT="600000")
        full.update(env or {})

        def limits():
            if file_limit is not None:
                # a disk that is full after file_limit bytes
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit))

        return subprocess.Popen([self.file("recorder")], cwd=self.path, env=full,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, preexec_fn=limits)

    def run(self, script, allowed=(0,), **kw):
        """Runs the recorder to its end; returns (exit status, trace lines
        without their clock). Another exit status fails the test."""
        p = self.start(script, **kw)
        try:
            _, err = p.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            _, err = p.communicate()
        if err:
            sys.stderr.write(err.decode("latin-1"))
        # a sanitizer's report (or a crash) fails every run
        if b"Sanitizer" in err or b"runtime error" in err or p.returncode not in allowed:
            raise AssertionError("the recorder ended with %d:\n%s" % (p.returncode, err.decode("latin-1")))
        return p.returncode, self.trace()

    def trace(self):
        with open(self.trace_path, encoding="latin-1") as f:
            return [line.split(" ", 1)[1] for line in f.read().splitlines() if " " in line]


def ini_values(text):
    return dict(line.split("=", 1) for line in text.splitlines() if "=" in line)


def boxes(trace):
    return [line for line in trace if line.startswith("box ")]


def wav_info(path):
    with wave.open(path, "rb") as w:
        return w.getframerate(), w.getnchannels(), w.getsampwidth() * 8, w.getnframes()


def wav_samples(path, count):
    """The first channel's samples (after the first 0.1 s), as floats."""
    with wave.open(path, "rb") as w:
        rate, ch, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        w.readframes(rate // 10)
        raw = w.readframes(count)
    step = ch * width
    if width == 1:
        return [raw[i] - 128 for i in range(0, len(raw), step)], rate
    return [struct.unpack_from("<h", raw, i)[0] for i in range(0, len(raw), step)], rate


def dominant_frequency(samples, rate, low=100, high=5000, step=20):
    """The frequency of the strongest component between low and high (a
    Goertzel filter every `step` Hz over a Hann window)."""
    n = len(samples)
    win = [s * (0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1))) for i, s in enumerate(samples)]
    best, best_power = 0, -1.0
    for f in range(low, high + 1, step):
        coeff = 2 * math.cos(2 * math.pi * f / rate)
        s1 = s2 = 0.0
        for x in win:
            s1, s2 = x + coeff * s1 - s2, s1
        power = s1 * s1 + s2 * s2 - coeff * s1 * s2
        if power > best_power:
            best, best_power = f, power
    return best


def mp2_frames(data):
    """The frames of an MPEG Layer II stream, walked header to header:
    (sample rate, channels, frames). A stream that does not hold whole
    Layer II frames of one kind from start to end fails."""
    rates = {3: (44100, 48000, 32000), 2: (22050, 24000, 16000)}
    kbits = {3: (0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384),
             2: (0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160)}
    pos, kinds, count = 0, set(), 0
    while pos < len(data):
        h = data[pos:pos + 4]
        if len(h) < 4 or h[0] != 0xFF or (h[1] & 0xF6) != 0xF4:
            raise AssertionError("no Layer II frame at byte %d of %d" % (pos, len(data)))
        version = (h[1] >> 3) & 3
        rate = rates[version][(h[2] >> 2) & 3]
        size = 144 * kbits[version][h[2] >> 4] * 1000 // rate + ((h[2] >> 1) & 1)
        kinds.add((rate, 1 if (h[3] >> 6) == 3 else 2))
        if size < 4 or pos + size > len(data):
            raise AssertionError("a frame cut short at byte %d of %d" % (pos, len(data)))
        pos += size
        count += 1
    if len(kinds) != 1:
        raise AssertionError("frames of %d kinds: %s" % (len(kinds), kinds))
    rate, channels = kinds.pop()
    return rate, channels, count


class Scripted(unittest.TestCase):
    """The virtual clock: the input is silence, exactly as long as the
    script lets time pass."""

    def setUp(self):
        self.dir = ProgramDir()
        self.addCleanup(self.dir.remove)

    def test_audio_menu_is_written_at_exit_and_read_at_start(self):
        # (menu items chosen, the settings written)
        cases = [
            ("", dict(Rate="44100", Channels="2", Bits="16", MPEG="N")),
            ("menu 2100\nmenu 2200\nmenu 2300\n", dict(Rate="11025", Channels="1", Bits="8", MPEG="N")),
            ("menu 2101\nmenu 2400\n", dict(Rate="22050", Channels="2", Bits="16", MPEG="Y")),
            # Layer II has no 11025 Hz: choosing it moves the rate to 22050
            ("menu 2100\nmenu 2400\n", dict(Rate="22050", Channels="2", Bits="16", MPEG="Y")),
            ("menu 2400\nmenu 2400\nmenu 2200\n", dict(Rate="44100", Channels="1", Bits="16", MPEG="N")),
        ]
        for script, want in cases:
            with self.subTest(script=script):
                if os.path.exists(self.dir.file("VREC.ini")):
                    os.unlink(self.dir.file("VREC.ini"))
                code, _ = self.dir.run(script + "menu 1110\n")
                self.assertEqual(code, 0)
                got = ini_values(self.dir.read("VREC.ini").decode())
                for key, value in want.items():
                    self.assertEqual(got.get(key), value, key)
                # the next start shows what was written
                _, trace = self.dir.run("close\n")
                checks = {"2100": "11025", "2101": "22050", "2102": "44100"}
                for item, rate in checks.items():
                    self.assertEqual(("check %s 1" % item) in trace, rate == want["Rate"], item)
                self.assertIn("check %s 1" % ("2200" if want["Channels"] == "1" else "2201"), trace)
                self.assertEqual("check 2400 1" in trace, want["MPEG"] == "Y")

    def test_a_killed_recorder_keeps_the_settings_chosen(self):
        p = self.dir.start("menu 2400\nmenu 2101\nmenu 2200\nwait 30000\nmenu 1110\n",
                           real_clock=True)
        self.addCleanup(p.communicate)
        for _ in range(200):
            if os.path.exists(self.dir.trace_path) and "check 2200 1" in self.dir.trace():
                break
            time.sleep(0.05)
        p.kill()
        p.wait()
        got = ini_values(self.dir.read("VREC.ini").decode())
        self.assertEqual((got["Rate"], got["Channels"], got["MPEG"]), ("22050", "1", "Y"))

    def test_settings_out_of_range_fall_back(self):
        self.dir.write("VREC.ini", "[Recorder]\nRate=12345\nChannels=7\nBits=24\nMPEG=maybe\n")
        self.dir.run("menu 1110\n")
        got = ini_values(self.dir.read("VREC.ini").decode())
        self.assertEqual((got["Rate"], got["Channels"], got["Bits"], got["MPEG"]),
                         ("44100", "2", "16", "N"))

    def test_a_device_name_too_long_to_hold_is_kept_in_the_file(self):
        name = "Input " + "x" * 200
        self.dir.write("VREC.ini", "[Recorder]\nRate=22050\nDevice=%s\n" % name)
        self.dir.run("menu 2102\nmenu 1110\n")
        got = ini_values(self.dir.read("VREC.ini").decode())
        self.assertEqual((got["Rate"], got["Device"]), ("44100", name))

    def test_default_name_is_the_next_free_and_save_as_chooses_another(self):
        self.dir.write("REC0001.WAV", "")
        self.dir.write("REC0002.MP2", "")
        _, trace = self.dir.run("menu 1100\nfile cancel\nmenu 1100\nfile C:\\TAKE.WAV\n"
                                "click 601\nwait 1500\nclick 606\nmenu 1110\n")
        self.assertIn('text 630 "C:\\\\REC0003.WAV"', trace)
        dialogs = [line for line in trace if line.startswith("filedlg Save")]
        self.assertEqual(len(dialogs), 2)
        self.assertIn('"C:\\\\REC0003.WAV"', dialogs[0])
        self.assertIn('text 630 "C:\\\\TAKE.WAV"', trace)
        self.assertEqual(wav_info(self.dir.file("TAKE.WAV")), (44100, 2, 16, 66150))
        self.assertEqual(self.dir.read("REC0001.WAV"), b"")

    def test_the_saved_take_is_shown_until_the_next_record_and_where_it_went(self):
        # An installed program folder: takes go to the user's own folder.
        # The format changed after a take leaves its name; Save As and the
        # next Record get the next free name of the new format.
        self.dir.write("SHARED.TXT", "")
        home = tempfile.mkdtemp(prefix="vrechome")
        self.addCleanup(shutil.rmtree, home, True)
        user = os.path.join(home, ".local", "share", "vornsound", "C")
        env = dict(HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"))
        _, trace = self.dir.run("click 601\nwait 1000\nclick 606\nmenu 2400\nmenu 1100\n"
                                "file cancel\nclick 601\nwait 500\nclick 606\nmenu 1110\n", env=env)
        shown = [line for line in trace if line.startswith(("text 630", "text 631", "filedlg "))]
        folder = "~/.local/share/vornsound/C"
        self.assertEqual(shown, [
            'text 630 "C:\\\\REC0001.WAV"', 'text 631 "Goes to %s"' % folder,
            'text 630 "C:\\\\REC0001.WAV"', 'text 631 "Saved in %s"' % folder,
            'text 630 "C:\\\\REC0001.WAV"', 'text 631 "Saved in %s"' % folder,
            'text 630 "C:\\\\REC0002.MP2"', 'text 631 "Goes to %s"' % folder,
            'filedlg Save "Save As" "" "C:\\\\REC0002.MP2" 1 0x0806',
            'text 630 "C:\\\\REC0002.MP2"', 'text 631 "Saved in %s"' % folder])
        self.assertEqual(wav_info(os.path.join(user, "REC0001.WAV"))[3], 44100)
        self.assertTrue(os.path.exists(os.path.join(user, "REC0002.MP2")))
        self.assertFalse([f for f in os.listdir(self.dir.path) if f.startswith("REC")])

    def test_a_second_take_into_a_chosen_name_asks_first(self):
        # answered No, the first take stays; answered Yes, the next replaces it
        _, trace = self.dir.run("menu 1100\nfile C:\\TAKE.WAV\nclick 601\nwait 1000\nclick 606\n"
                                "click 601\nbox 7\nwait 700\nclick 606\nmenu 1110\n")
        ask = ('box "VornSound Recorder" "C:\\\\TAKE.WAV already exists.'
               '\\rDo you want to replace it?" 0x0024')
        self.assertEqual(boxes(trace), [ask])
        self.assertEqual(wav_info(self.dir.file("TAKE.WAV"))[3], 44100)
        _, trace = self.dir.run("menu 1100\nfile C:\\TAKE.WAV\nbox 6\nclick 601\nwait 500\n"
                                "click 606\nclick 601\nbox 6\nwait 250\nclick 606\nmenu 1110\n")
        # Save As asked once (its own box); the second take asks again
        self.assertEqual(len(boxes(trace)), 2)
        self.assertEqual(boxes(trace)[1], ask)
        self.assertEqual(wav_info(self.dir.file("TAKE.WAV"))[3], 11025)

    def test_a_second_copy_is_refused(self):
        first = self.dir.start("wait 3000\nmenu 1110\n", real_clock=True)
        self.addCleanup(first.communicate)
        time.sleep(0.5)
        code, trace = self.dir.run("menu 1110\n", allowed=(0, 1))
        self.assertEqual(code, 1)
        self.assertIn('fatal "Only one instance of this application may run at a time!"', trace)
        self.assertNotIn("window", " ".join(trace))

    def test_takes_have_the_chosen_format_and_exact_length(self):
        # (menu items, file, rate, channels, bits, frames)
        cases = [
            ("", "REC0001.WAV", 44100, 2, 16, 88200),
            ("menu 2100\nmenu 2200\nmenu 2300\n", "REC0001.WAV", 11025, 1, 8, 22050),
            ("menu 2101\nmenu 2200\n", "REC0001.WAV", 22050, 1, 16, 44100),
        ]
        for menus, name, rate, ch, bits, frames in cases:
            with self.subTest(menus=menus):
                for f in os.listdir(self.dir.path):
                    if f.startswith("REC") or f == "VREC.ini":
                        os.unlink(self.dir.file(f))
                _, trace = self.dir.run(menus + "click 601\nwait 2000\nclick 606\nmenu 1110\n")
                self.assertEqual(boxes(trace), [])
                self.assertEqual(wav_info(self.dir.file(name)), (rate, ch, bits, frames))
                self.assertIn('text 616 "0:02.00"', trace)
                # silence leaves the meter dark
                self.assertIn('draw 620 "levelOff" SRCCOPY', trace)
                self.assertNotIn('draw 620 "levelOn" SRCCOPY', trace)
                # after the take its name stays, with the folder it is in
                self.assertEqual(trace[trace.index('text 616 "0:02.00"') + 1:][:2],
                                 ['text 630 "C:\\\\%s"' % name,
                                  'text 631 "Saved in %s"' % self.dir.path])

    def test_mp2_take_decodes_to_its_length(self):
        if not shutil.which("mpg123"):
            self.skipTest("mpg123 is not installed")
        _, trace = self.dir.run("menu 2400\nmenu 2101\nmenu 2200\nclick 601\nwait 2000\n"
                                "click 606\nmenu 1110\n")
        self.assertEqual(boxes(trace), [])
        self.assertFalse(os.path.exists(self.dir.file("REC0001.WAV")))
        head = self.dir.read("REC0001.MP2")[:4]
        self.assertEqual(head[0], 0xFF)
        self.assertEqual(head[1] & 0xFE, 0xF4)  # MPEG-2 (22050 Hz), layer II
        out = self.dir.file("decoded.wav")
        subprocess.run(["mpg123", "-q", "-w", out, self.dir.file("REC0001.MP2")], check=True)
        rate, ch, _, frames = wav_info(out)
        self.assertEqual((rate, ch), (22050, 1))
        self.assertAlmostEqual(frames / rate, 2.0, delta=0.06)

    def test_the_player_plays_an_mp2_take_to_its_end(self):
        drivers = [os.path.join(BIN_DIR, n) for n in ("maudio", "MSND_MP2.DLL", "MAUD.LST")]
        if not all(os.path.exists(d) for d in drivers):
            self.skipTest("the player and its MPEG driver are not built")
        self.dir.run("menu 2400\nclick 601\nwait 2000\nclick 606\nmenu 1110\n")
        for d in drivers:
            shutil.copy2(d, self.dir.path)
        self.dir.write("play.txt", "")
        trace = self.dir.file("play-trace.txt")
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("WIN16_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(WIN16_BACKEND="headless", WIN16_SCRIPT=self.dir.file("play.txt"),
                   WIN16_TRACE=trace, WIN16_RUNTIME_DIR=self.dir.file("rt"))
        # play one file: the window closes when the sound has ended
        code = subprocess.call([self.dir.file("maudio"), "-m", "REC0001.MP2"], cwd=self.dir.path,
                               env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        self.assertEqual(code, 0)
        with open(trace, encoding="latin-1") as f:
            lines = f.read().splitlines()
        titles = [l for l in lines if l.startswith("0 title ")]
        self.assertTrue(any(l.endswith(' "VornSound Player: REC0001.MP2"') for l in titles), titles)
        self.assertEqual([l for l in lines if " box " in l], [])
        ended = int(lines[-1].split()[0])
        self.assertTrue(lines[-1].endswith("exit 0"))
        self.assertGreaterEqual(ended, 2000)
        self.assertLess(ended, 2200)

    def test_many_takes_in_turn_in_every_format_and_rate(self):
        # Each take its own format, the Layer II ones now and then two in a
        # row: an encoder left over from one take must not touch the next.
        formats = [("mp2", 44100, 2), ("mp2", 44100, 2), ("wav", 44100, 2, 16),
                   ("mp2", 22050, 1), ("wav", 11025, 1, 8), ("mp2", 22050, 2),
                   ("mp2", 44100, 1), ("wav", 22050, 2, 8), ("wav", 44100, 1, 16),
                   ("wav", 11025, 2, 16), ("mp2", 22050, 1), ("wav", 22050, 1, 16),
                   ("wav", 44100, 2, 8), ("wav", 11025, 1, 16), ("wav", 22050, 2, 16),
                   ("wav", 11025, 2, 8), ("wav", 22050, 1, 8), ("wav", 44100, 1, 8),
                   ("mp2", 44100, 2)]
        rate_item = {11025: 2100, 22050: 2101, 44100: 2102}
        script, mpeg = [], False
        for f in formats:
            if (f[0] == "mp2") != mpeg:
                script.append("menu 2400")
                mpeg = not mpeg
            script.append("menu %d" % rate_item[f[1]])
            script.append("menu %d" % (2200 if f[2] == 1 else 2201))
            if not mpeg:
                script.append("menu %d" % (2300 if f[3] == 8 else 2301))
            script += ["click 601", "wait 1000", "click 606"]
        _, trace = self.dir.run("\n".join(script) + "\nmenu 1110\n")
        self.assertEqual(boxes(trace), [])
        for n, f in enumerate(formats, 1):
            with self.subTest(take=n, format=f):
                name = "REC%04d.%s" % (n, f[0].upper())
                if f[0] == "wav":
                    self.assertEqual(wav_info(self.dir.file(name)), f[1:] + (f[1],))
                    continue
                rate, channels, frames = mp2_frames(self.dir.read(name))
                self.assertEqual((rate, channels), f[1:])
                # one second, and the encoder's padding at the end
                self.assertAlmostEqual(frames * 1152 / rate, 1.0, delta=0.1)

    def test_save_as_and_the_audio_menu_wait_while_recording(self):
        _, trace = self.dir.run("click 601\nwait 500\nmenu 2200\nmenu 2400\nmenu 1100\n"
                                "click 601\nwait 500\nclick 606\nmenu 2200\nmenu 1110\n")
        for item in ("2200", "2400", "1100"):
            self.assertIn("ignored menu " + item, trace)
        self.assertIn("ignored click 601", trace)
        self.assertEqual(wav_info(self.dir.file("REC0001.WAV")), (44100, 2, 16, 44100))
        # after Stop the menu is there again
        self.assertIn("check 2200 1", trace)
        self.assertNotIn("filedlg", " ".join(trace))

    def test_exit_while_recording_closes_the_file_whole(self):
        self.dir.run("click 601\nwait 1234\nmenu 1110\n")
        self.assertEqual(wav_info(self.dir.file("REC0001.WAV"))[3], 54419)
        self.assertEqual(len(self.dir.read("REC0001.WAV")), 44 + 54419 * 4)

    def test_a_file_that_is_no_recording_is_kept(self):
        self.dir.write("NOTES.WAV", "my notes, not a sound")
        _, trace = self.dir.run("menu 1100\nfile C:\\NOTES.WAV\nbox 6\nclick 601\nbox 1\n"
                                "wait 500\nmenu 1110\n")
        self.assertTrue(any("is not a recording of this kind" in b for b in boxes(trace)), trace)
        self.assertEqual(self.dir.read("NOTES.WAV"), b"my notes, not a sound")
        self.assertIn("enable 606 0", trace)
        self.assertNotIn("enable 606 1", trace)

    def test_a_full_disk_stops_the_take_and_keeps_what_was_written(self):
        limit = 100000
        code, trace = self.dir.run("click 601\nwait 2000\nbox 1\nmenu 1110\n", file_limit=limit)
        self.assertEqual(code, 0)
        full = [b for b in boxes(trace) if "Disk Full!" in b]
        self.assertEqual(len(full), 1, trace)
        self.assertIn("C:\\\\REC0001.WAV", full[0])
        rate, ch, bits, frames = wav_info(self.dir.file("REC0001.WAV"))
        self.assertEqual((rate, ch, bits), (44100, 2, 16))
        # every whole write before the failure is counted, nothing beyond it
        self.assertGreater(frames, (limit - 44) // 4 - 44100 * 4 * 30 // 1000)
        self.assertLessEqual(44 + frames * 4, limit)

    def test_without_a_sound_server_a_device_of_sdl_is_recorded(self):
        # no server answers; SDL's file input stands for a sound card
        tone = self.dir.file("tone.wav")
        write_tone(tone, 5)
        with wave.open(tone, "rb") as w:
            self.dir.write("tone.raw", w.readframes(w.getnframes()))
        env = dict(PULSE_SERVER="unix:/nonexistent/native", SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILEIN=self.dir.file("tone.raw"))
        _, trace = self.dir.run("click 601\nwait 1000\nclick 606\nmenu 1110\n",
                                real_clock=True, env=env)
        self.assertEqual(boxes(trace), [])
        bad, seconds = gaps(self.dir.file("REC0001.WAV"))
        self.assertEqual(bad, [])
        self.assertAlmostEqual(seconds, 1.0, delta=0.1)

    def test_no_capture_device_says_so_and_records_nothing(self):
        # only PulseAudio is tried, and there is no server: no input at all
        env = dict(SDL_AUDIODRIVER="pulseaudio", PULSE_SERVER="unix:/nonexistent/native")
        for device, text in [("", "There is no sound input to record from!\\rNothing is recorded."),
                             ("Line In 7", "The sound input Line In 7 cannot be opened!\\r"
                                           "Nothing is recorded.")]:
            with self.subTest(device=device):
                self.dir.write("VREC.ini", "[Recorder]\nDevice=%s\n" % device)
                _, trace = self.dir.run("click 601\nbox 1\nmenu 1110\n", real_clock=True, env=env)
                self.assertEqual(boxes(trace), ['box "VornSound Recorder" "%s" 0x0030' % text])
                self.assertFalse(os.path.exists(self.dir.file("REC0001.WAV")))
                self.assertNotIn("enable 606 1", trace)
                self.assertEqual(ini_values(self.dir.read("VREC.ini").decode())["Device"], device)


def die_with_test():
    """In a child: ends it when the test process goes, even by SIGKILL."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class WithPlayer(unittest.TestCase):
    """Message 2024 with a window titled "VornSound Player: SONG.MP2" in the
    recorder's own process; `command 9001` makes it ask the recorder."""

    def setUp(self):
        if not FAKE_PLAYER or not os.path.exists(FAKE_PLAYER):
            self.skipTest("the recorder with a stand-in player is not built")
        self.dir = ProgramDir(FAKE_PLAYER)
        self.addCleanup(self.dir.remove)

    def test_record_is_refused_while_the_player_plays_naming_its_file(self):
        env = dict(FAKE_PLAYER_PLAYING="C:\\MUSIC\\SONG.MP2")
        _, trace = self.dir.run("click 601\nbox 1\nwait 1000\nmenu 1110\n", env=env)
        self.assertEqual(boxes(trace), ['box "VornSound Recorder" "The player is playing '
                                        'C:\\\\MUSIC\\\\SONG.MP2!\\rPlease stop it before recording." 0x0030'])
        self.assertNotIn("enable 606 1", trace)
        self.assertFalse(os.path.exists(self.dir.file("REC0001.WAV")))

    def test_an_idle_player_lets_it_record_and_the_answer_follows_the_deck(self):
        _, trace = self.dir.run("command 9001\nclick 601\nwait 500\ncommand 9001\nclick 606\n"
                                "command 9001\nmenu 1110\n")
        self.assertEqual(boxes(trace), [])
        asked = [line for line in trace if line.startswith("asked")]
        self.assertEqual(asked, ["asked idle", 'asked busy "C:\\\\REC0001.WAV"', "asked idle"])
        self.assertEqual(wav_info(self.dir.file("REC0001.WAV"))[3], 22050)


class PulseServer:
    """A private PulseAudio server with a null sink "rec" whose monitor is
    the default source; stopped and removed by stop(), whatever happened."""

    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="vrecpa")
        self.runtime = os.path.join(self.base, "run")
        home = os.path.join(self.base, "home")
        os.mkdir(self.runtime, 0o700)
        os.mkdir(home, 0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("PULSE_SERVER", "PULSE_RUNTIME_PATH", "SDL_AUDIODRIVER")}
        self.env.update(XDG_RUNTIME_DIR=self.runtime, HOME=home)
        self.proc = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
             "--load=module-null-sink sink_name=rec", "--load=module-native-protocol-unix"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=die_with_test)
        self.player = None
        for _ in range(100):
            if self.pactl("info") == 0:
                break
            time.sleep(0.05)
        else:
            self.stop()
            raise RuntimeError("the private PulseAudio server did not start")
        self.pactl("set-default-source", "rec.monitor")
        self.pactl("set-default-sink", "rec")

    def pactl(self, *args):
        return subprocess.call(["pactl"] + list(args), env=self.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def play_tone(self, path):
        """Plays the file into the sink, with a short latency so that the
        sink hands out sound in small blocks; waits until it does."""
        self.player = subprocess.Popen(["paplay", "--latency-msec=20", path], env=self.env,
                                       preexec_fn=die_with_test)
        # the null sink takes up a new latency at the end of the block it
        # is in (up to two seconds)
        time.sleep(2.5)

    def stop(self):
        for p in (self.player, self.proc):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.base, ignore_errors=True)


class Sound(unittest.TestCase):
    """Recording for real from the monitor of a null sink that plays 1 kHz."""

    @classmethod
    def setUpClass(cls):
        cls.server = PulseServer()
        try:
            cls.tone = os.path.join(cls.server.base, "tone.wav")
            write_tone(cls.tone, 120)
            cls.server.play_tone(cls.tone)
        except BaseException:
            cls.server.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.dir = ProgramDir()
        self.addCleanup(self.dir.remove)

    def record(self, menus, name, read_midway=False):
        """Records 2 s; with read_midway, reads the WAV at 1.5 s."""
        p = self.dir.start(menus + "click 601\nwait 2000\nclick 606\nmenu 1110\n",
                           real_clock=True, env=self.server.env)
        midway = None
        if read_midway:
            time.sleep(1.5)
            midway = wav_info(self.dir.file(name))
            self.assertIsNone(p.poll())
        _, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 0, err.decode("latin-1"))
        self.assertNotIn(b"Sanitizer", err)
        self.assertEqual(boxes(self.dir.trace()), [])
        return midway, self.deck_seconds()

    def deck_seconds(self):
        """How long the deck ran by the trace's clock: from Record (Stop
        enabled) to the press on Stop (drawn pressed). The script asks for
        2 s; a busy machine may press Stop a little late, never early."""
        with open(self.dir.trace_path, encoding="latin-1") as f:
            lines = f.read().splitlines()
        start = [int(l.split()[0]) for l in lines if l.endswith(" enable 606 1")]
        stop = [int(l.split()[0]) for l in lines if l.endswith(' draw 606 "butUpStop" NOTSRCCOPY')]
        self.assertEqual(len(start), 1)
        seconds = (stop[-1] - start[0]) / 1000
        self.assertGreaterEqual(seconds, 2.0)
        self.assertLess(seconds, 2.5)
        return seconds

    def test_wav_is_the_tone_for_two_seconds_and_whole_while_recording(self):
        for menus, rate, ch, bits in [("", 44100, 2, 16), ("menu 2101\nmenu 2200\nmenu 2300\n", 22050, 1, 8)]:
            with self.subTest(menus=menus):
                for f in os.listdir(self.dir.path):
                    if f.startswith("REC"):
                        os.unlink(self.dir.file(f))
                midway, deck = self.record(menus, "REC0001.WAV", read_midway=True)
                # at 1.5 s the header counts at least the first second
                self.assertEqual(midway[:3], (rate, ch, bits))
                self.assertGreaterEqual(midway[3], rate * 0.9)
                path = self.dir.file("REC0001.WAV")
                got_rate, got_ch, got_bits, frames = wav_info(path)
                self.assertEqual((got_rate, got_ch, got_bits), (rate, ch, bits))
                self.assertAlmostEqual(frames / rate, deck, delta=0.05)
                samples, _ = wav_samples(path, 4096)
                self.assertEqual(dominant_frequency(samples, rate), 1000)
                if bits == 16:
                    # nothing lost or repeated at the sample level
                    self.assertEqual(gaps(path)[0], [])
                # the meter showed the tone, and the read-out the take's length
                trace = self.dir.trace()
                self.assertIn('draw 620 "levelOn" SRCCOPY', trace)
                shown = [l for l in trace if l.startswith("text 616 ")][-1]
                self.assertRegex(shown, r'"0:0(1\.9[5-9]|2\.0[0-5])"')

    def test_the_device_the_settings_name_is_recorded(self):
        # the default source is a silent sink's monitor; "RecIn" is the
        # tone, under a name a user would put into VREC.ini
        server = self.server
        self.assertEqual(server.pactl("load-module", "module-null-sink", "sink_name=other"), 0)
        self.assertEqual(server.pactl("load-module", "module-remap-source", "master=rec.monitor",
                                      "source_name=recin", "source_properties=device.description=RecIn"), 0)
        server.pactl("set-default-source", "other.monitor")
        self.addCleanup(server.pactl, "set-default-source", "rec.monitor")
        for device, tone in [("RecIn", True), ("", False)]:
            with self.subTest(device=device):
                for f in os.listdir(self.dir.path):
                    if f.startswith("REC"):
                        os.unlink(self.dir.file(f))
                self.dir.write("VREC.ini", "[Recorder]\nDevice=%s\n" % device)
                self.record("", "REC0001.WAV")
                samples, rate = wav_samples(self.dir.file("REC0001.WAV"), 4096)
                self.assertEqual(max(abs(x) for x in samples) > 1000, tone)
                if tone:
                    self.assertEqual(dominant_frequency(samples, rate), 1000)

    def test_a_device_the_server_lacks_says_so_and_records_nothing(self):
        self.dir.write("VREC.ini", "[Recorder]\nDevice=Nowhere 9\n")
        _, trace = self.dir.run("click 601\nbox 1\nmenu 1110\n", real_clock=True,
                                env=self.server.env)
        self.assertEqual(boxes(trace), ['box "VornSound Recorder" "The sound input Nowhere 9 '
                                        'cannot be opened!\\rNothing is recorded." 0x0030'])
        self.assertFalse(os.path.exists(self.dir.file("REC0001.WAV")))
        self.assertNotIn("enable 606 1", trace)

    def test_an_input_that_goes_away_ends_the_take_and_keeps_it(self):
        own = PulseServer()
        self.addCleanup(own.stop)
        own.play_tone(self.tone)
        p = self.dir.start("click 601\nwait 2500\nbox 1\nmenu 1110\n", real_clock=True, env=own.env)
        time.sleep(1.2)
        own.proc.kill()
        _, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 0, err.decode("latin-1"))
        self.assertEqual(boxes(self.dir.trace()),
                         ['box "VornSound Recorder" "The sound input has stopped!\\rThe recording into '
                          'C:\\\\REC0001.WAV is ended; what was recorded is kept." 0x0030'])
        rate, _, _, frames = wav_info(self.dir.file("REC0001.WAV"))
        self.assertAlmostEqual(frames / rate, 1.2, delta=0.3)

    def test_takes_in_turn_are_each_the_tone(self):
        # two Layer II takes in a row, then a WAV one, from the same input
        p = self.dir.start("menu 2400\n" + "click 601\nwait 1000\nclick 606\n" * 2 +
                           "menu 2400\nclick 601\nwait 1000\nclick 606\nmenu 1110\n",
                           real_clock=True, env=self.server.env)
        _, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 0, err.decode("latin-1"))
        self.assertNotIn(b"Sanitizer", err)
        self.assertEqual(boxes(self.dir.trace()), [])
        for name in ("REC0001.MP2", "REC0002.MP2"):
            with self.subTest(name=name):
                rate, channels, frames = mp2_frames(self.dir.read(name))
                self.assertEqual((rate, channels), (44100, 2))
                self.assertAlmostEqual(frames * 1152 / rate, 1.0, delta=0.15)
                if shutil.which("mpg123"):
                    out = self.dir.file(name + ".wav")
                    subprocess.run(["mpg123", "-q", "-w", out, self.dir.file(name)], check=True)
                    samples, rate = wav_samples(out, 4096)
                    self.assertEqual(dominant_frequency(samples, rate), 1000)
        samples, rate = wav_samples(self.dir.file("REC0003.WAV"), 4096)
        self.assertEqual(dominant_frequency(samples, rate), 1000)

    def test_mp2_is_the_tone_for_two_seconds(self):
        if not shutil.which("mpg123"):
            self.skipTest("mpg123 is not installed")
        _, deck = self.record("menu 2400\n", "REC0001.MP2")
        out = self.dir.file("decoded.wav")
        subprocess.run(["mpg123", "-q", "-w", out, self.dir.file("REC0001.MP2")], check=True)
        rate, ch, bits, frames = wav_info(out)
        self.assertEqual((rate, ch, bits), (44100, 2, 16))
        self.assertAlmostEqual(frames / rate, deck, delta=0.05)
        samples, _ = wav_samples(out, 4096)
        self.assertEqual(dominant_frequency(samples, rate), 1000)


def main():
    global BIN_DIR
    if len(sys.argv) < 3 or sys.argv[2] not in ("scripted", "sound"):
        sys.exit(__doc__)
    global FAKE_PLAYER
    BIN_DIR = sys.argv[1]
    group = sys.argv[2]
    FAKE_PLAYER = sys.argv[3] if len(sys.argv) > 3 else None
    if group == "sound":
        missing = [t for t in ("pulseaudio", "pactl", "paplay") if not shutil.which(t)]
        if missing:
            print("skipped: %s not installed (scripts/setup-deps.sh --test)" % ", ".join(missing))
            sys.exit(SKIP)
    loader = unittest.defaultTestLoader
    if group == "scripted":
        suite = unittest.TestSuite([loader.loadTestsFromTestCase(Scripted),
                                    loader.loadTestsFromTestCase(WithPlayer)])
    else:
        suite = loader.loadTestsFromTestCase(Sound)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
