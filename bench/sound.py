#!/usr/bin/python3
"""What real-time playback costs on a sound server, beside other players.

Starts a private PulseAudio server (its own runtime folder and home, a null
sink kept rendering in 10 ms blocks by a recording of its monitor), then, in
ROUNDS rounds with the order of the programs rotated each round, measures:

  cpu     CPU seconds (user + system) per minute of real-time playback of a
          DURATION-second 192 kbit/s MP2: the player headless (its terminal
          view on a pseudo-terminal), `mpg123 -o pulse`, `ffplay -nodisp
          -autoexit`
  wakeups voluntary context switches per second of that play (each is a
          sleep that ended: the program's wake-ups, all its threads), over
          the whole run and (steady) from 3 s after the start to the end,
          read from /proc
  peak    peak resident memory of that play, MB
  first   ms from exec to the first loud sample played by the sink (read
          from its monitor), the same file
  open    ms the player takes to open and play a 3-hour MP2 (a scripted
          Open, Play and Exit on the virtual clock, less a scripted Exit
          alone), against
          `mpg123 -t -n 1` on it (start, read the first frame, exit): once
          with no length kept for the file (its first open), once with the
          length its first open kept in the driver's settings (reopen);
          and the same for a 3-hour 128 kbit/s MP3 that begins with an
          Info frame giving its frame and byte counts (open-mp3,
          reopen-mp3)
  noserver ms of a 1-second play-one-file run with no server running (a
          PulseAudio binary installed), `Output=default` less
          `Output=silent`; once as the user running the bench and once as
          an ordinary user (uid 65534 through setpriv, a home and runtime
          folder of its own, where a PulseAudio client may try to start a
          server: any server so started is ended after each run)
  window  the cpu, wakeups, peak and first figures of the player with its
          window on a private X server (Xvfb, the Qt backend): the X
          server's own CPU over each play is counted in the player's
  qt      beside the window: the cpu, wakeups and peak of a minimal Qt
          Widgets window on the same X server for DURATION seconds, whose
          30 ms timer ticks and changes nothing (bench_minimal_qt --idle):
          what Qt itself costs to start and tick, with no sound at all

The programs run at the priority the bench is given: on a shared machine
run it under `nice` and read the ranges.

Each figure is printed as the median and range over the rounds, and as a
ratio to mpg123 taken within each round (median and range).

usage: bench/sound.py [BUILD_DIR] [--rounds N] [--duration S] [--only FIG,...]
                     [--plot PNG]
"""
import argparse
import itertools
import os
import pty
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RATE = 44100


class Server:
    """A private PulseAudio server with one null sink, "bench"."""

    def __init__(self, folder):
        self.run = os.path.join(folder, "run")
        self.home = os.path.join(folder, "home")
        os.makedirs(self.run, mode=0o700)
        os.makedirs(os.path.join(self.home, ".config", "pulse"))
        with open(os.path.join(self.home, ".config", "pulse", "client.conf"), "w") as f:
            f.write("autospawn = no\n")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.run, HOME=self.home)
        for k in ("DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(k, None)
        self.procs = []

    def start(self):
        log = open(os.path.join(self.home, "server.log"), "w")
        self.procs.append(subprocess.Popen(
            # memfd blocks from clients that come and go quickly can trip an
            # assertion of PulseAudio 16 and end the server: plain shared memory.
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--enable-memfd=no",
             "--load=module-null-sink norewinds=1 rate=44100 channels=2 format=s16le "
             "sink_name=bench",
             "--load=module-native-protocol-unix"], env=self.env, stdout=log, stderr=log))
        for _ in range(250):
            if subprocess.run(["pactl", "info"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.02)
        else:
            sys.exit("sound.py: PulseAudio did not start (see %s/server.log)" % self.home)
        self.procs.append(subprocess.Popen(
            ["parec", "--device=bench.monitor", "--raw", "--latency-msec=10", "/dev/null"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def stop(self):
        for p in reversed(self.procs):
            p.terminate()
            p.wait()
        self.procs = []


class XServer:
    """A private X server (Xvfb) on a display no other server holds."""

    def __init__(self):
        self.display = next(n for n in range(90, 200)
                            if not os.path.exists("/tmp/.X11-unix/X%d" % n)
                            and not os.path.exists("/tmp/.X%d-lock" % n))
        self.proc = subprocess.Popen(
            ["Xvfb", ":%d" % self.display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        until = time.monotonic() + 10
        while not os.path.exists("/tmp/.X11-unix/X%d" % self.display):
            if time.monotonic() > until or self.proc.poll() is not None:
                sys.exit("sound.py: Xvfb did not start")
            time.sleep(0.02)

    def cpu(self):
        """CPU seconds the server has run so far, all its threads (ns exact)."""
        total = 0
        task = "/proc/%d/task" % self.proc.pid
        for tid in os.listdir(task):
            with open(os.path.join(task, tid, "schedstat")) as f:
                total += int(f.read().split()[0])
        return total / 1e9

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


class Capture:
    """The sink's monitor, each piece stamped with its arrival."""

    def __init__(self, server):
        self.pieces = []  # (end frame, arrival)
        self.data = bytearray()
        self.proc = subprocess.Popen(
            ["parec", "--device=bench.monitor", "--format=s16le", "--rate=%d" % RATE,
             "--channels=2", "--raw", "--latency-msec=10"],
            env=server.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        until = time.monotonic() + 5
        while len(self.data) < RATE // 10 * 4:
            if time.monotonic() > until:
                sys.exit("sound.py: the server's monitor gives nothing (see server.log)")
            time.sleep(0.01)

    def _read(self):
        fd = self.proc.stdout.fileno()
        while True:
            b = os.read(fd, 65536)
            if not b:
                return
            now = time.monotonic()
            self.data += b
            self.pieces.append((len(self.data) // 4, now))

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
        self.thread.join()

    def first_loud_after(self, t0, level=2000):
        start = 0
        for end, at in self.pieces:
            if at >= t0:
                break
            start = end
        samples = memoryview(self.data).cast("h")
        for i in range(start * 2, len(samples)):
            if abs(samples[i]) > level:
                f = i // 2
                for end, at in self.pieces:
                    if end > f:
                        return at - (end - f) / RATE
        return None


class SteadyWakeups:
    """Voluntary switches per second of a running program, all its threads,
    from 3 s after its start to its last second: the play itself, without
    the start-up's."""

    def __init__(self, parent):
        self.samples = []
        self.parent = parent
        self.thread = threading.Thread(target=self._sample, daemon=True)
        self.thread.start()

    def _sample(self):
        start = time.monotonic()
        pid = None
        while pid is None and time.monotonic() - start < 2:
            try:
                with open("/proc/%d/task/%d/children" % (self.parent, self.parent)) as f:
                    kids = f.read().split()
                pid = int(kids[0]) if kids else None
            except OSError:
                return
            time.sleep(0.01)
        while pid is not None:
            total = 0
            try:
                for tid in os.listdir("/proc/%d/task" % pid):
                    with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                        for line in f:
                            if line.startswith("voluntary_ctxt_switches"):
                                total += int(line.split()[1])
            except OSError:
                return
            self.samples.append((time.monotonic() - start, total))
            time.sleep(0.25)

    def rate(self):
        self.thread.join()
        kept = [s for s in self.samples if s[0] >= 3]
        if len(kept) < 2 or kept[-1][0] - kept[0][0] < 2:
            return None
        # The last sample may already see the program's end.
        a, b = kept[0], kept[-2] if len(kept) > 2 else kept[-1]
        return (b[1] - a[1]) / (b[0] - a[0])


def timed(cmd, env, stderr_tty=False, steady=None):
    """Wall seconds, CPU seconds, peak MB and voluntary switches of one run;
    `steady` (a list) gets the switches per second while it plays."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as out:
        full = ["/usr/bin/time", "-o", out.name, "-f", "%e %U %S %M %w"] + cmd
        t0 = time.monotonic()
        if stderr_tty:
            master, slave = pty.openpty()
            proc = subprocess.Popen(full, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=slave)
            sampler = SteadyWakeups(proc.pid) if steady is not None else None
            os.close(slave)
            while True:
                try:
                    if not os.read(master, 4096):
                        break
                except OSError:
                    break
            os.close(master)
            proc.wait()
        else:
            proc = subprocess.Popen(full, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            sampler = SteadyWakeups(proc.pid) if steady is not None else None
            proc.wait()
        if sampler:
            steady.append(sampler.rate())
        wall = time.monotonic() - t0  # time's own %e counts in 10 ms steps
        if proc.returncode != 0:
            raise RuntimeError("%s exited with %d" % (cmd[0], proc.returncode))
        _, user, system, peak_kb, vol = out.read().split()[-5:]
    return wall, float(user) + float(system), int(peak_kb) / 1024.0, int(vol)


def make_mp2(path, seconds):
    wav = path + ".wav"
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", str(seconds),
                    "sine", "200-2000", "pinknoise", "gain", "-6"], check=True)
    subprocess.run(["twolame", "--quiet", "-b", "192", wav, path], check=True)
    os.remove(wav)


def make_long_mp3(path, piece_seconds, copies):
    """A long CBR MP3 made of one encoded piece's frames over and over,
    behind an Info frame whose counts and seek table are made for the whole,
    as an encoder writes them at the end of a long encode."""
    wav, piece = path + ".wav", path + ".piece.mp3"
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", str(piece_seconds),
                    "sine", "200-2000", "pinknoise", "gain", "-6"], check=True)
    subprocess.run(["ffmpeg", "-y", "-v", "error", "-i", wav, "-c:a", "libmp3lame", "-b:a",
                    "128k", "-id3v2_version", "0", piece], check=True)
    with open(piece, "rb") as f:
        data = f.read()
    os.remove(wav)
    os.remove(piece)
    tag = data.find(b"Info")
    flags = struct.unpack(">I", data[tag + 4:tag + 8])[0]
    # The Info frame is the first; at 128 kbit/s and 44.1 kHz every frame
    # is 417 or 418 bytes, so the next header is found near 417.
    info_len = next(i for i in (417, 418) if data[i] == 0xFF and data[i + 1] & 0xE0 == 0xE0)
    frames = data[info_len:]
    count = struct.unpack(">I", data[tag + 8:tag + 12])[0] * copies
    total = info_len + len(frames) * copies
    info = bytearray(data[:info_len])
    info[tag + 8:tag + 16] = struct.pack(">II", count, total)
    if flags & 4:
        info[tag + 16:tag + 116] = bytes(i * 256 // 100 for i in range(100))
    with open(path, "wb") as f:
        f.write(info)
        for _ in range(copies):
            f.write(frames)


def program_folder(bindir, folder, output):
    prog = os.path.join(folder, "prog-" + output)
    os.makedirs(prog)
    for name in os.listdir(bindir):
        src = os.path.join(bindir, name)
        if os.path.isfile(src):
            shutil.copy2(src, prog)
    with open(os.path.join(prog, "MSND_MP2.INI"), "w") as f:
        f.write("[Driver]\nOutput=%s\n" % output)
    return prog


def player_env(base, prog, sounds, script=None):
    env = dict(base, WIN16_BACKEND="headless", WIN16_DRIVES="C=%s;D=%s" % (prog, sounds))
    env.pop("WIN16_SCRIPT", None)
    if script:
        env["WIN16_SCRIPT"] = script
    return env


def summary(values):
    return "%.3g [%.3g–%.3g]" % (statistics.median(values), min(values), max(values))


def noserver_as_user(bindir, sounds, rounds, keep, uid=65534):
    """The no-server start-up as an ordinary user: libpulse clients of such
    a user may start a server of their own (autospawn), which root's never
    do. Its own home and runtime folder; a server so started is ended."""
    top = tempfile.mkdtemp(prefix="vorn-sound-user-")
    try:
        os.chmod(top, 0o755)
        home, run = os.path.join(top, "home"), os.path.join(top, "run")
        os.makedirs(home)
        os.makedirs(run, mode=0o700)
        folders = {}
        for output in ("default", "silent"):
            folders[output] = program_folder(bindir, top, output)
        songs = os.path.join(top, "sounds")
        shutil.copytree(sounds, songs)
        for dirpath, dirs, files in os.walk(top):
            for n in dirs + files + [""]:
                os.chown(os.path.join(dirpath, n), uid, uid)
        base = {k: v for k, v in os.environ.items()
                if k in ("PATH", "LANG", "LC_ALL", "TERM")}
        base.update(HOME=home, XDG_RUNTIME_DIR=run, USER="nobody", LOGNAME="nobody")
        pidfile = os.path.join(run, "pulse", "pid")
        spawned = 0
        for r in range(rounds + 1):  # the first round warms the caches only
            runs = [("default", folders["default"]), ("silent", folders["silent"])]
            runs = runs[r % 2:] + runs[:r % 2]
            got = {}
            for what, folder in runs:
                cmd = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups",
                       "--", "%s/maudio" % folder, "-m", "D:\\SHORT.MP2"]
                got[what] = timed(cmd, player_env(base, folder, songs))[0]
                if os.path.exists(pidfile):
                    spawned += 1
                    with open(pidfile) as f:
                        pid = int(f.read().split()[0])
                    os.kill(pid, signal.SIGTERM)
                    for _ in range(100):
                        if not os.path.exists("/proc/%d" % pid):
                            break
                        time.sleep(0.01)
                    if os.path.exists(pidfile):
                        os.remove(pidfile)
            if r:
                keep("noserver-user", "player", (got["default"] - got["silent"]) * 1000)
                keep("user-default", "player", got["default"] * 1000)
                keep("user-silent", "player", got["silent"] * 1000)
        print("ordinary user: a client started a server in %d of %d runs" %
              (spawned, 2 * (rounds + 1)), file=sys.stderr)
    finally:
        shutil.rmtree(top, ignore_errors=True)


def plot(figures, names, path):
    """Bars of the medians, with the ranges as error bars."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    labels = {"player": "player\nheadless", "window": "player\nwindow\non Xvfb",
              "mpg123": "mpg123\n-o pulse", "ffplay": "ffplay\n-nodisp",
              "qt": "minimal Qt\nwindow,\nticking"}
    fig, axes = plt.subplots(1, 2, figsize=(10, 3.8))
    for ax, what, title in ((axes[0], "cpu", "CPU s per minute of playback"),
                            (axes[1], "peak", "peak resident memory, MB")):
        shown = [n for n in names if figures.get((what, n))]
        meds = [statistics.median(figures[(what, n)]) for n in shown]
        low = [m - min(figures[(what, n)]) for m, n in zip(meds, shown)]
        high = [max(figures[(what, n)]) - m for m, n in zip(meds, shown)]
        bars = ax.bar(range(len(shown)), meds, yerr=[low, high], capsize=4,
                      color=["#3b6ea5" if n in ("player", "window") else "#999999" for n in shown])
        on_x = [n for n in ("window", "qt") if what == "cpu" and figures.get(("xcpu", n)) and n in shown]
        for n in on_x:
            ax.bar([shown.index(n)], [statistics.median(figures[("xcpu", n)])], color="#9cb7d4",
                   label="of which the X server" if n == on_x[0] else None)
        if on_x:
            ax.legend(fontsize=8)
        ax.bar_label(bars, fmt="%.2f" if what == "cpu" else "%.1f", fontsize=8)
        ax.set_xticks(range(len(shown)))
        ax.set_xticklabels([labels.get(n, n) for n in shown], fontsize=8)
        ax.set_title(title, fontsize=10)
    fig.suptitle("medians and ranges of one run, rounds rotated", fontsize=9)
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    print("plot written to %s" % path, file=sys.stderr)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--duration", type=float, default=20)
    ap.add_argument("--only", default="cpu,first,window,open,noserver")
    ap.add_argument("--plot", help="write a PNG of CPU per minute and peak memory here")
    args = ap.parse_args()
    only = set(args.only.split(","))
    bindir = os.path.join(os.path.abspath(args.build), "bin")
    for tool in ("pulseaudio", "pactl", "parec", "sox", "twolame", "mpg123", "ffmpeg", "/usr/bin/time"):
        if not shutil.which(tool):
            sys.exit("sound.py: needs %s (scripts/setup-deps.sh --test installs it)" % tool)
    have_ffplay = shutil.which("ffplay") is not None
    if "window" in only and not shutil.which("Xvfb"):
        sys.exit("sound.py: the window figures need Xvfb (scripts/setup-deps.sh --test)")

    tmp = tempfile.mkdtemp(prefix="vorn-sound-bench-")
    server = Server(os.path.join(tmp, "server"))
    xserver = None
    try:
        sounds = os.path.join(tmp, "sounds")
        os.makedirs(sounds)
        song = os.path.join(sounds, "SONG.MP2")
        make_mp2(song, args.duration)
        short = os.path.join(sounds, "SHORT.MP2")
        make_mp2(short, 1)
        prog = program_folder(bindir, tmp, "default")
        silent = program_folder(bindir, tmp, "silent")
        server.start()
        env = server.env

        players = {
            "player": lambda f: (["%s/maudio" % prog, "-m", "D:\\" + os.path.basename(f)],
                                 player_env(env, prog, sounds), True),
            "mpg123": lambda f: (["mpg123", "-q", "-o", "pulse", f], env, False),
        }
        if "window" in only:
            xserver = XServer()
            players["window"] = lambda f: (
                ["%s/maudio" % prog, "-m", "D:\\" + os.path.basename(f)],
                dict(player_env(env, prog, sounds), WIN16_BACKEND="qt",
                     DISPLAY=":%d" % xserver.display, QT_QPA_PLATFORM="xcb"), False)
            yardstick = os.path.join(os.path.abspath(args.build), "bench", "bench_minimal_qt")
            if os.access(yardstick, os.X_OK):
                players["qt"] = lambda f: (
                    [yardstick, "--idle", "%g" % args.duration],
                    dict(env, DISPLAY=":%d" % xserver.display, QT_QPA_PLATFORM="xcb"), False)
        if have_ffplay:
            players["ffplay"] = lambda f: (["ffplay", "-nodisp", "-autoexit", "-loglevel",
                                            "quiet", f], env, False)
        names = list(players)
        figures = {}  # (figure, program) -> [values per round]

        def keep(fig, name, value):
            figures.setdefault((fig, name), []).append(value)

        for r in range(args.rounds):
            order = names[r % len(names):] + names[:r % len(names)]
            for name in order:
                on_x = name in ("window", "qt")
                if "cpu" in only or on_x:
                    cmd, penv, tty = players[name](song)
                    x0 = xserver.cpu() if on_x else 0
                    steady = []
                    wall, cpu, peak, vol = timed(cmd, penv, tty, steady)
                    if steady[0] is not None:
                        keep("steady", name, steady[0])
                    if on_x:
                        xcpu = xserver.cpu() - x0
                        keep("xcpu", name, xcpu * 60 / args.duration)
                        cpu += xcpu
                    keep("cpu", name, cpu * 60 / args.duration)
                    keep("wakeups", name, vol / wall)
                    keep("peak", name, peak)
                if ("first" in only or name == "window") and name != "qt":
                    cap = Capture(server)
                    cmd, penv, _ = players[name](short)
                    t0 = time.monotonic()
                    subprocess.run(cmd, env=penv, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    time.sleep(0.1)
                    cap.stop()
                    at = cap.first_loud_after(t0)
                    if at is not None:
                        keep("first", name, (at - t0) * 1000)
            print("round %d of %d done" % (r + 1, args.rounds), file=sys.stderr)

        if "open" in only:
            long_mp2 = os.path.join(sounds, "LONG.MP2")
            # Three hours: ten seconds of frames, over and over (layer II
            # frames stand alone, so the copies make one valid stream).
            piece = os.path.join(sounds, "piece.mp2")
            make_mp2(piece, 10)
            with open(piece, "rb") as f:
                chunk = f.read()
            with open(long_mp2, "wb") as f:
                for _ in range(3 * 360):
                    f.write(chunk)
            long_mp3 = os.path.join(sounds, "LONG.MP3")
            make_long_mp3(long_mp3, 10, 3 * 360)
            exit_script = os.path.join(tmp, "exit.txt")
            with open(exit_script, "w") as f:
                f.write("menu 1010\n")
            ini = os.path.join(silent, "MSND_MP2.INI")
            with open(ini) as f:
                settings = f.read()
            for r, (kind, long_file) in itertools.product(range(args.rounds),
                                                          (("", long_mp2), ("-mp3", long_mp3))):
                open_script = os.path.join(tmp, "open%s.txt" % kind)
                with open(open_script, "w") as f:
                    f.write("menu 1000\nfile D:\\%s\nclick 501\nmenu 1010\n" %
                            os.path.basename(long_file))
                # "first": the driver has no length kept for the file, as at
                # its first open; "again": the length a first open kept.
                runs = [("first", open_script), ("again", open_script),
                        ("without", exit_script), ("mpg123", None)]
                runs = runs[r % 4:] + runs[:r % 4]
                got = {}
                for what, script in runs:
                    if what == "first" or (what == "again" and "first" not in got):
                        with open(ini, "w") as f:
                            f.write(settings)
                        if what == "again":
                            timed(["%s/maudio" % silent],
                                  player_env(env, silent, sounds, open_script))
                    if script:
                        cmd = ["%s/maudio" % silent]
                        got[what] = timed(cmd, player_env(env, silent, sounds, script))[0]
                    else:
                        got[what] = timed(["mpg123", "-q", "-t", "-n", "1", long_file], env)[0]
                keep("open" + kind, "player", (got["first"] - got["without"]) * 1000)
                keep("reopen" + kind, "player", (got["again"] - got["without"]) * 1000)
                keep("open" + kind, "mpg123", got["mpg123"] * 1000)
                keep("reopen" + kind, "mpg123", got["mpg123"] * 1000)
            # The first sample of the long files on the server, at their
            # first open: each play is ended once it has been heard.
            prog_ini = os.path.join(prog, "MSND_MP2.INI")
            with open(prog_ini) as f:
                prog_settings = f.read()
            for r, (kind, long_file) in itertools.product(range(args.rounds),
                                                          (("", long_mp2), ("-mp3", long_mp3))):
                for name in (["player", "mpg123"] if r % 2 == 0 else ["mpg123", "player"]):
                    with open(prog_ini, "w") as f:
                        f.write(prog_settings)
                    cap = Capture(server)
                    cmd, penv, _ = players[name](long_file)
                    t0 = time.monotonic()
                    proc = subprocess.Popen(cmd, env=penv, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    time.sleep(1.0)
                    proc.terminate()
                    proc.wait()
                    time.sleep(0.1)
                    cap.stop()
                    at = cap.first_loud_after(t0)
                    if at is not None:
                        keep("first-long" + kind, name, (at - t0) * 1000)

        if "noserver" in only:
            server.stop()
            nosrv = dict(env)
            for r in range(args.rounds):
                runs = [("default", prog), ("silent", silent)]
                runs = runs[r % 2:] + runs[:r % 2]
                got = {}
                for what, folder in runs:
                    cmd = ["%s/maudio" % folder, "-m", "D:\\SHORT.MP2"]
                    got[what] = timed(cmd, player_env(nosrv, folder, sounds))[0]
                keep("noserver", "player", (got["default"] - got["silent"]) * 1000)
            if os.getuid() == 0 and shutil.which("setpriv"):
                noserver_as_user(bindir, sounds, args.rounds, keep)

        units = {"cpu": "CPU s per minute", "xcpu": "of which the X server", "wakeups":
                 "wake-ups per s", "steady": "the same while playing",
                 "peak": "peak MB", "first": "ms to first sample",
                 "open": "ms to open 3 h MP2", "reopen": "the same, length kept",
                 "open-mp3": "ms to open 3 h MP3, Info", "reopen-mp3": "the same, length kept",
                 "first-long": "ms to first sample, 3 h MP2", "first-long-mp3":
                 "ms to first sample, 3 h MP3",
                 "noserver": "ms added without a server",
                 "noserver-user": "the same, ordinary user", "user-default":
                 "ms of a 1 s play, user, default", "user-silent":
                 "ms of a 1 s play, user, silent"}
        print("%-27s %-7s %-22s %-22s %s" % ("figure", "program", "median [range]",
                                             "× mpg123 median [range]", "× ffplay"))
        for fig in ("cpu", "xcpu", "wakeups", "steady", "peak", "first", "open", "reopen",
                    "open-mp3", "reopen-mp3", "first-long", "first-long-mp3",
                    "noserver",
                    "noserver-user", "user-default", "user-silent"):
            for name in names:
                vals = figures.get((fig, name))
                if not vals:
                    continue
                ratios = []
                for peer in ("mpg123", "ffplay"):
                    ref = figures.get((fig, peer))
                    ratios.append("")
                    if ref and name != peer and len(ref) == len(vals) and all(ref):
                        ratios[-1] = summary([v / m for v, m in zip(vals, ref)])
                print("%-27s %-7s %-22s %-22s %s" % (units[fig], name, summary(vals), *ratios))
        first, ref = figures.get(("first", "player")), figures.get(("first", "mpg123"))
        if first and ref and len(first) == len(ref):
            print("first sample, player less mpg123: %s ms" %
                  summary([a - b for a, b in zip(first, ref)]))
        if args.plot:
            plot(figures, names, args.plot)
    finally:
        if xserver:
            xserver.stop()
        server.stop()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
