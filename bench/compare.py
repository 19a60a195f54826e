#!/usr/bin/env python3
"""Side-by-side cost of playing a 10-minute MP2.

Measures, in one run and on the same file, CPU seconds (user + system) and
peak resident memory of:
  - the whole player, a scripted play-one-file run on the virtual clock
    (build/bin/maudio -m, headless), when it is built;
  - the MPEG driver alone, driven as the player drives it (msnd_play);
  - mpg123 -t (decode, no output) and ffmpeg -f null (decode, no output);
and prints each (the best of five runs) with its ratio to mpg123 -t.

usage: bench/compare.py [BUILD_DIR]   (default: build)
"""
import os
import shutil
import subprocess
import sys
import tempfile

RUNS = 5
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


def best_of(runs, cmd, env=None):
    """The least CPU time and least peak of several runs: the machine's
    other work only ever adds to either."""
    results = [measure(cmd, env) for _ in range(runs)]
    return min(r[0] for r in results), min(r[1] for r in results)


def make_sound(path):
    wav = path + ".wav"
    # Ten minutes of changing tones and noise: the encoder has real work.
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "600",
                    "sine", "200-2000", "pinknoise", "gain", "-12"], check=True)
    subprocess.run(["twolame", "--quiet", "-b", "192", wav, path], check=True)
    os.remove(wav)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    bindir = os.path.join(build, "bin")
    for tool in ("sox", "twolame", "mpg123", "ffmpeg", "/usr/bin/time"):
        if not shutil.which(tool):
            sys.exit(f"compare.py: needs {tool} (scripts/setup-deps.sh --test installs it)")
    tmp = tempfile.mkdtemp(prefix="vorn-bench-")
    try:
        sound = os.path.join(tmp, "LONG.MP2")
        make_sound(sound)
        rows = []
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
            rows.append(("player, scripted play (virtual clock)",
                         best_of(RUNS, [os.path.join(prog, "maudio"), "-m", "D:\\LONG.MP2"], env)))
        player = os.path.join(os.path.dirname(bindir), "bench", "msnd_play")
        if os.path.exists(player):
            rows.append(("MPEG driver alone (msnd_play)", best_of(RUNS, [player, sound])))
        rows.append(("mpg123 -t", best_of(RUNS, ["mpg123", "-q", "-t", sound])))
        ffmpeg = ["ffmpeg", "-v", "error", "-i", sound, "-f", "null", "-"]
        rows.append(("ffmpeg -f null", best_of(RUNS, ffmpeg)))
        base_cpu, base_mem = dict(rows)["mpg123 -t"]
        print(f"10-minute MP2, 192 kbit/s, 44.1 kHz stereo ({os.path.getsize(sound)} bytes)\n")
        print(f"{'':40} {'CPU s':>8} {'x mpg123':>9} {'peak MB':>9} {'x mpg123':>9}")
        for name, (cpu, mem) in rows:
            print(f"{name:40} {cpu:8.2f} {cpu / base_cpu:9.2f} {mem:9.1f} {mem / base_mem:9.2f}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
