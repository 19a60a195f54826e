#!/usr/bin/python3
"""What a real-time take costs on a sound server, beside its peers.

Starts a private PulseAudio server (as bench/sound.py does: a null sink
"bench" kept rendering in 10 ms blocks), plays a 1 kHz tone into the sink,
and in ROUNDS rounds, the order of the programs rotated each round, records
DURATION seconds of the sink's monitor with:

  recorder-wav  the recorder (headless, real clock, a script that presses
                Record, waits DURATION s and presses Stop): 44100 Hz stereo
                16-bit WAV
  parecord      `parecord --file-format=wav`, the same format, ended by
                SIGINT after DURATION s
  recorder-mp2  the recorder recording MPEG Layer II (192 kbit/s)
  parec|twolame `parec --raw | twolame -r -b 192`, both processes counted

For each: CPU seconds (user + system, from wait4) per minute of take, and
wake-ups: voluntary context switches per second (each is a sleep that
ended), all threads and processes. The recorder's takes are checked too:
their length within one tick (30 ms) of DURATION, and no gap in the tone at
the sample level (a sine of known frequency predicts each sample from the
two before it; a dropped or repeated piece breaks the prediction).

Each figure is printed as the median and [range] over the rounds, and the
recorder's as a ratio to its peer taken within each round (median, range).

usage: bench/record.py [BUILD_DIR] [--rounds N] [--duration S]
"""
import argparse
import array
import math
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sound import Server, summary  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RATE = 44100
TICK = 0.03
PEERS = {"recorder-wav": "parecord", "recorder-mp2": "parec|twolame"}


def write_tone(path, seconds):
    """1 kHz stereo at 44100 Hz: ten periods in 441 samples, exactly."""
    period = array.array("h")
    for i in range(441):
        s = int(round(12000 * math.sin(2 * math.pi * i / 44.1)))
        period.extend((s, s))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(period.tobytes() * int(seconds * 100))


def gaps(path, freq=1000.0, limit=0.02, tail=0):
    """Where the first channel of a WAV file of a pure tone is not the
    tone: samples whose prediction from the two before misses by more than
    `limit` of the tone's amplitude, after the first 0.1 s and before the
    last `tail` samples."""
    with wave.open(path, "rb") as w:
        rate, ch = w.getframerate(), w.getnchannels()
        data = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        data.byteswap()
    s = data[::ch]
    c = 2 * math.cos(2 * math.pi * freq / rate)
    amp = max(abs(x) for x in s[: rate]) or 1
    bad = []
    for i in range(rate // 10, len(s) - tail):
        if abs(s[i] - (c * s[i - 1] - s[i - 2])) > limit * amp:
            bad.append(i)
    return bad, len(s) / rate


class Run:
    """One program's run: its processes started, ended after DURATION s
    (the recorder ends itself), their rusage summed."""

    def __init__(self, name, folder, env, duration):
        self.name, self.folder, self.env, self.duration = name, folder, env, duration

    def measure(self):
        out = os.path.join(self.folder, "take")
        t0 = time.monotonic()
        if self.name.startswith("recorder"):
            procs = [subprocess.Popen([os.path.join(self.folder, "recorder")], cwd=self.folder,
                                      env=self.env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
            stop = None
        elif self.name == "parecord":
            procs = [subprocess.Popen(["parecord", "--device=bench.monitor", "--rate=44100",
                                       "--channels=2", "--format=s16le", "--file-format=wav",
                                       out + ".wav"], env=self.env)]
            stop = procs[0]
        else:
            parec = subprocess.Popen(["parec", "--device=bench.monitor", "--rate=44100",
                                      "--channels=2", "--format=s16le", "--raw"],
                                     env=self.env, stdout=subprocess.PIPE)
            enc = subprocess.Popen(["twolame", "--quiet", "-r", "-s", "44100", "-N", "2",
                                    "-b", "192", "-", out + ".mp2"], stdin=parec.stdout)
            parec.stdout.close()
            procs, stop = [parec, enc], parec
        if stop:
            time.sleep(self.duration)
            stop.send_signal(signal.SIGINT)
        cpu = switches = 0.0
        for p in procs:
            _, status, ru = os.wait4(p.pid, 0)
            p.returncode = status
            cpu += ru.ru_utime + ru.ru_stime
            switches += ru.ru_nvcsw
        wall = time.monotonic() - t0
        return cpu * 60 / self.duration, switches / wall


def recorder_folder(top, bindir, mpeg):
    prog = os.path.join(top, "recorder-" + ("mp2" if mpeg else "wav"))
    os.makedirs(prog)
    for name in ("recorder", "libwin16.so"):
        shutil.copy2(os.path.join(bindir, name), prog)
    with open(os.path.join(prog, "VREC.ini"), "w") as f:
        f.write("[Recorder]\nRate=44100\nChannels=2\nBits=16\nMPEG=%s\n" % ("Y" if mpeg else "N"))
    return prog


def check_take(prog, mpeg, duration):
    """The recorder's take: (seconds, samples where the tone breaks)."""
    name = os.path.join(prog, "REC0001." + ("MP2" if mpeg else "WAV"))
    wav = name
    if mpeg:
        wav = name + ".wav"
        subprocess.run(["mpg123", "-q", "-w", wav, name], check=True)
    # A decoded take ends in the encoder's last frame, padded with silence.
    bad, seconds = gaps(wav, limit=0.05 if mpeg else 0.02, tail=2 * 1152 if mpeg else 0)
    for f in os.listdir(prog):
        if f.startswith("REC"):
            os.remove(os.path.join(prog, f))
    if mpeg:
        # the decoder's delay and the encoder's last, padded frame
        seconds -= 1105 / RATE
    return seconds, bad


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--duration", type=float, default=60)
    args = ap.parse_args()
    bindir = os.path.join(os.path.abspath(args.build), "bin")
    missing = [t for t in ("pulseaudio", "pactl", "paplay", "parec", "parecord", "twolame",
                           "mpg123") if not shutil.which(t)]
    if missing:
        sys.exit("record.py: %s not installed" % ", ".join(missing))
    top = tempfile.mkdtemp(prefix="vorn-record-")
    server = Server(top)
    tone_player = None
    try:
        server.start()
        tone = os.path.join(top, "tone.wav")
        write_tone(tone, args.duration * (args.rounds + 1) * 4 + 60)
        tone_player = subprocess.Popen(["paplay", "--device=bench", tone], env=server.env)
        time.sleep(1)
        rt = os.path.join(top, "rt")
        os.makedirs(rt, mode=0o700)
        script = os.path.join(top, "take.txt")
        with open(script, "w") as f:
            f.write("click 601\nwait %d\nclick 606\nmenu 1110\n" % int(args.duration * 1000))
        renv = dict(server.env, WIN16_BACKEND="headless", WIN16_CLOCK="real",
                    WIN16_SCRIPT=script, WIN16_RUNTIME_DIR=rt, PULSE_SOURCE="bench.monitor")
        runs = [Run("recorder-wav", recorder_folder(top, bindir, False), renv, args.duration),
                Run("parecord", top, server.env, args.duration),
                Run("recorder-mp2", recorder_folder(top, bindir, True), renv, args.duration),
                Run("parec|twolame", top, server.env, args.duration)]
        figures = {r.name: {"cpu": [], "wakeups": []} for r in runs}
        problems = []
        for r in range(args.rounds):
            order = runs[r % len(runs):] + runs[:r % len(runs)]
            for run in order:
                cpu, wakeups = run.measure()
                figures[run.name]["cpu"].append(cpu)
                figures[run.name]["wakeups"].append(wakeups)
                if run.name.startswith("recorder"):
                    seconds, bad = check_take(run.folder, run.name.endswith("mp2"), args.duration)
                    if abs(seconds - args.duration) > TICK or bad:
                        problems.append("round %d %s: %.3f s, %d samples off the tone (first at "
                                        "%s)" % (r + 1, run.name, seconds, len(bad),
                                                 "%.3f s" % (bad[0] / RATE) if bad else "-"))
            print("round %d of %d done" % (r + 1, args.rounds), file=sys.stderr)
    finally:
        if tone_player:
            tone_player.terminate()
            tone_player.wait()
        server.stop()
        shutil.rmtree(top, ignore_errors=True)

    units = {"cpu": "CPU s per minute", "wakeups": "wake-ups per second"}
    print("%d rounds of %g s takes" % (args.rounds, args.duration))
    print("%-20s %-14s %-22s %s" % ("figure", "program", "median [range]", "ratio to its peer"))
    for fig in ("cpu", "wakeups"):
        for name in figures:
            vals = figures[name][fig]
            ratio = ""
            if name in PEERS:
                ref = figures[PEERS[name]][fig]
                if all(ref):
                    ratio = summary([v / m for v, m in zip(vals, ref)])
            print("%-20s %-14s %-22s %s" % (units[fig], name, summary(vals), ratio))
    print("takes checked: length within %d ms of %g s, no gap in the tone: %s" %
          (TICK * 1000, args.duration, "all passed" if not problems else "FAILED"))
    for p in problems:
        print("  " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
