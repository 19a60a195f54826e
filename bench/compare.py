#!/usr/bin/env python3
"""Side-by-side cost of playing a 10-minute MP2.

Measures, in one run and on the same file, CPU seconds (user + system) and
peak resident memory of:
  - the whole player, a scripted play-one-file run on the virtual clock
    (build/bin/maudio -m, headless), when it is built;
  - the MPEG driver alone, driven as the player drives it (msnd_play);
  - mpg123 -t (decode, no output) and ffmpeg -f null (decode, no output);
in ROUNDS rounds with the order of the programs rotated each round, and
prints each figure as the median and range over the rounds, and its ratio
to mpg123 -t taken within each round (median and range). This is a whole
file decoded as fast as it goes, not a real-time play (bench/sound.py).

usage: bench/compare.py [BUILD_DIR] [--rounds N]   (defaults: build, 5)
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def measure(cmd, env=None):
    """CPU seconds and peak RSS (MB) of one program, through GNU time: a
    child forked from Python would count Python's own pages in its peak."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as out:
        proc = subprocess.run(["/usr/bin/time", "-o", out.name, "-f", "%U %S %M"] + cmd, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if proc.returncode != 0:
            err = proc.stderr.decode(errors="replace").strip()[:300]
            raise RuntimeError(f"{cmd[0]} exited with {proc.returncode}: {err}")
        user, system, peak_kb = out.read().split()[-3:]
    return float(user) + float(system), int(peak_kb) / 1024.0


def summary(values, fmt):
    return (fmt + " [" + fmt + "–" + fmt + "]") % (statistics.median(values), min(values), max(values))


def make_sound(path):
    wav = path + ".wav"
    # Ten minutes of changing tones and noise: the encoder has real work.
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "600",
                    "sine", "200-2000", "pinknoise", "gain", "-12"], check=True)
    subprocess.run(["twolame", "--quiet", "-b", "192", wav, path], check=True)
    os.remove(wav)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    bindir = os.path.join(build, "bin")
    for tool in ("sox", "twolame", "mpg123", "ffmpeg", "/usr/bin/time"):
        if not shutil.which(tool):
            sys.exit(f"compare.py: needs {tool} (scripts/setup-deps.sh --test installs it)")
    tmp = tempfile.mkdtemp(prefix="vorn-bench-")
    try:
        sound = os.path.join(tmp, "LONG.MP2")
        make_sound(sound)
        programs = []  # (name, command, environment)
        maudio = os.path.join(bindir, "maudio")
        if os.path.exists(maudio):
            script = os.path.join(tmp, "play.txt")
            with open(script, "w") as f:
                f.write("# nothing to do: play-one-file mode plays and closes\n")
            prog = tempfile.mkdtemp(prefix="prog-", dir=tmp)
            for name in os.listdir(bindir):  # a private program folder: the settings stay untouched
                src = os.path.join(bindir, name)
                if os.path.isfile(src):
                    shutil.copy(src, prog)
            env = dict(os.environ, WIN16_BACKEND="headless", WIN16_SCRIPT=script,
                       WIN16_DRIVES=f"C={prog};D={tmp}", WIN16_LIMIT="3600000")
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
            programs.append(("player, scripted play (virtual clock)",
                             [os.path.join(prog, "maudio"), "-m", "D:\\LONG.MP2"], env))
        player = os.path.join(build, "bench", "msnd_play")
        if os.path.exists(player):
            programs.append(("MPEG driver alone (msnd_play)", [player, sound], None))
        programs.append(("mpg123 -t", ["mpg123", "-q", "-t", sound], None))
        programs.append(("ffmpeg -f null", ["ffmpeg", "-v", "error", "-i", sound, "-f", "null", "-"],
                         None))
        got = {name: [] for name, _, _ in programs}
        for r in range(args.rounds):
            k = r % len(programs)
            for name, cmd, env in programs[k:] + programs[:k]:
                got[name].append(measure(cmd, env))
        base = got["mpg123 -t"]
        print(f"10-minute MP2, 192 kbit/s, 44.1 kHz stereo ({os.path.getsize(sound)} bytes), "
              f"{args.rounds} rounds: median [range]\n")
        print(f"{'':40} {'CPU s':>18} {'x mpg123':>18} {'peak MB':>18} {'x mpg123':>18}")
        for name, _, _ in programs:
            cpu = [c for c, _ in got[name]]
            mem = [m for _, m in got[name]]
            rc = [c / b[0] for c, b in zip(cpu, base)]
            rm = [m / b[1] for m, b in zip(mem, base)]
            print(f"{name:40} {summary(cpu, '%.2f'):>18} {summary(rc, '%.2f'):>18} "
                  f"{summary(mem, '%.1f'):>18} {summary(rm, '%.2f'):>18}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
