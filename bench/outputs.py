#!/usr/bin/python3
"""What each way of reaching the sound device costs, side by side.

Runs bench_output (build/bench/bench_output) with each device output in
turn, fed as the player feeds it (a 30 ms tick on the main thread), and
`mpg123 -o pulse` beside them, on a private sound server with a null sink
"bench": PulseAudio (kept rendering in 10 ms blocks by a recording of its
monitor, as bench/sound.py does), and PipeWire with pipewire-pulse and
wireplumber inside dbus-run-session (its null sink is timer-driven and
needs no recording). ROUNDS rounds, the order rotated each round:

  cpu     CPU s (user + system, wait4) per minute of real-time playback of
          a DURATION-second 192 kbit/s MP2
  wakeups voluntary context switches per second of that play (wait4: all
          threads), and (steady) from /proc, 3 s after the start to the end
  peak    peak resident memory, MB (VmHWM)
  server  the server's own CPU s per minute over that play (all processes
          of the server: pulseaudio; pipewire, pipewire-pulse, wireplumber),
          and (total) the program's and the server's together
  first   ms from exec to the first loud sample at the sink's monitor
  stop    ms from a Stop (asked 1.5 s into a play) to the last loud sample
          at the monitor: how long the Stop leaves playing (the monitor's
          arrival times put it within about 10 ms: it can read below 0)

Each figure as the median [range] over the rounds, and as ratios to
pulse-async and to mpg123 taken within each round (median [range]).

usage: bench/outputs.py [BUILD_DIR] [--rounds N] [--duration S]
                        [--servers pulseaudio,pipewire] [--variants a,b,...]

Variants: pulse-async sdl sdl-big pa-simple pipewire (the default), and
sdl-pw: the drivers' SDL queue on SDL's own PipeWire driver.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sound  # noqa: E402  (its server, capture, timing and MP2 maker)

VARIANTS = ["pulse-async", "sdl", "sdl-big", "pa-simple", "pipewire"]
# Not run unless named: the drivers' SDL queue on SDL's own PipeWire driver
# (SDL 2.26 picks its PulseAudio driver on a PipeWire server by itself).
SDL_DRIVER = {"sdl-pw": ("sdl", "pipewire")}


def command(bench, name, *args):
    """bench_output's command line and the environment it adds for `name`."""
    output, driver = SDL_DRIVER.get(name, (name, None))
    return [bench, "--output", output] + list(args), (
        {"SDL_AUDIODRIVER": driver} if driver else {})
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_of(match):
    """CPU seconds so far of the processes for which match(pid, sid) holds,
    all their threads (the scheduler's count, exact to the ns)."""
    total = 0
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                sid = int(f.read().rsplit(")", 1)[1].split()[3])
            if not match(int(name), sid):
                continue
            for tid in os.listdir("/proc/%s/task" % name):
                with open("/proc/%s/task/%s/schedstat" % (name, tid)) as f:
                    total += int(f.read().split()[0])
        except OSError:
            continue
    return total / 1e9


def peak_mb(pid):
    """The largest resident set of `pid` so far (VmHWM, which an exec
    starts afresh: wait4's ru_maxrss would count the forking bench's)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return None


def switches(pid):
    """Voluntary context switches so far of all the threads of `pid`."""
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches"):
                    total += int(line.split()[1])
    return total


def timed(cmd, env):
    """Wall s, CPU s (user + system, wait4), peak MB (/proc, its last
    reading before the end), voluntary switches per second (wait4, all
    threads) of one run, and its switches per second while it plays: from
    /proc, 3 s after the start to its last sample."""
    t0 = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    samples, next_sample, peak = [], 0.0, None
    while True:
        # wait4 without waiting: the child's own rusage once it has ended.
        pid, status, use = os.wait4(proc.pid, os.WNOHANG)
        now = time.monotonic() - t0
        if pid:
            break
        if now >= next_sample:
            try:
                samples.append((now, switches(proc.pid)))
                peak = peak_mb(proc.pid)
            except (OSError, ValueError):
                pass
            next_sample = now + 0.25
        time.sleep(0.01)
    wall = now
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError("%s exited with %d" % (cmd[0], proc.returncode))
    kept = [x for x in samples if x[0] >= 3][:-1]
    steady = ((kept[-1][1] - kept[0][1]) / (kept[-1][0] - kept[0][0])
              if len(kept) >= 2 and kept[-1][0] - kept[0][0] >= 2 else None)
    return wall, use.ru_utime + use.ru_stime, peak, use.ru_nvcsw / wall, steady


class PulseServer(sound.Server):
    kind = "PulseAudio"

    def cpu(self):
        pid = self.procs[0].pid
        return cpu_of(lambda p, sid: p == pid)


class PipeWireServer(sound.Server):
    """PipeWire, pipewire-pulse and wireplumber on a session bus of their
    own; its graph runs at 44.1 kHz, so that nothing is resampled."""
    kind = "PipeWire"

    def start(self):
        conf = os.path.join(self.home, ".config", "pipewire", "pipewire.conf.d")
        os.makedirs(conf)
        with open(os.path.join(conf, "rate.conf"), "w") as f:
            f.write("context.properties = { default.clock.rate = 44100 "
                    "default.clock.allowed-rates = [ 44100 ] }\n")
        log = open(os.path.join(self.home, "server.log"), "w")
        self.procs.append(subprocess.Popen(
            ["dbus-run-session", "--", "sh", "-c",
             "pipewire & sleep 0.3; wireplumber & pipewire-pulse & wait"],
            env=self.env, stdout=log, stderr=log, start_new_session=True))
        for _ in range(250):
            if self.pactl("info") is not None:
                break
            time.sleep(0.02)
        else:
            sys.exit("outputs.py: PipeWire did not start (see %s/server.log)" % self.home)
        self.pactl("load-module", "module-null-sink", "rate=44100", "channels=2",
                   "format=s16le", "sink_name=bench")
        self.pactl("set-default-sink", "bench")
        for _ in range(100):
            if "bench" in (self.pactl("list", "short", "sinks") or ""):
                break
            time.sleep(0.02)
        else:
            sys.exit("outputs.py: PipeWire made no null sink (see %s/server.log)" % self.home)

    def pactl(self, *args):
        r = subprocess.run(["pactl"] + list(args), env=self.env, capture_output=True, text=True)
        return r.stdout if r.returncode == 0 else None

    def cpu(self):
        sid = self.procs[0].pid
        return cpu_of(lambda p, s: s == sid)

    def stop(self):
        for p in self.procs:
            os.killpg(p.pid, signal.SIGTERM)
            p.wait()
        self.procs = []


def first_and_stop(server, cmd, env, stops):
    """ms from exec to the first loud sample; with `stops`, ms from the Stop
    the program prints to the last loud sample (nothing else plays)."""
    cap = sound.Capture(server)
    t0 = time.monotonic()
    out = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True).stdout
    time.sleep(0.5)
    cap.stop()
    at = cap.first_loud_after(t0)
    first = (at - t0) * 1000 if at is not None else None
    stop = None
    if stops and out.startswith("stopped "):
        asked = float(out.split()[1])
        samples = memoryview(cap.data).cast("h")
        last = last_loud(samples)
        if last is not None:
            f = last // 2
            for end, arrived in cap.pieces:
                if end > f:
                    stop = (arrived - (end - f) / sound.RATE - asked) * 1000
                    break
    return first, stop


def last_loud(samples):
    for i in range(len(samples) - 1, -1, -1):
        if abs(samples[i]) > 2000:
            return i
    return None


def run_server(server, bench, variants, song, args, figures):
    server.start()
    try:
        for v in variants:
            if v.startswith("sdl"):
                cmd, extra = command(bench, v, "--stop-at", "0", song)
                r = subprocess.run(cmd, env=dict(server.env, BENCH_SAY_DRIVER="1", **extra),
                                   capture_output=True, text=True)
                print("%s on %s: %s" % (v, server.kind, r.stderr.strip()), file=sys.stderr)
        names = variants + ["mpg123"]

        def keep(fig, name, value):
            if value is not None:
                figures.setdefault((server.kind, fig, name), []).append(value)

        for r in range(args.rounds):
            order = names[r % len(names):] + names[:r % len(names)]
            for name in order:
                env = server.env
                if name == "mpg123":
                    cmd = ["mpg123", "-q", "-o", "pulse", song]
                    short = ["mpg123", "-q", "-o", "pulse", "-n", "40", song]
                else:
                    cmd, extra = command(bench, name, song)
                    short = command(bench, name, "--stop-at", "1500", song)[0]
                    env = dict(env, **extra)
                s0 = server.cpu()
                wall, cpu, peak, wakeups, steady = timed(cmd, env)
                scpu = server.cpu() - s0
                keep("server", name, scpu * 60 / args.duration)
                keep("total", name, (cpu + scpu) * 60 / args.duration)
                keep("cpu", name, cpu * 60 / args.duration)
                keep("wakeups", name, wakeups)
                keep("steady", name, steady)
                keep("peak", name, peak)
                first, stop = first_and_stop(server, short, env, name != "mpg123")
                keep("first", name, first)
                keep("stop", name, stop)
            print("%s: round %d of %d done" % (server.kind, r + 1, args.rounds), file=sys.stderr)
    finally:
        server.stop()
    return names


def ratio(figures, kind, fig, name, peer):
    vals, ref = figures.get((kind, fig, name)), figures.get((kind, fig, peer))
    if not vals or not ref or name == peer or len(vals) != len(ref) or not all(ref):
        return ""
    return sound.summary([v / m for v, m in zip(vals, ref)])


def report(figures, kind, names):
    units = {"cpu": "CPU s per minute", "wakeups": "wake-ups per s",
             "steady": "the same while playing", "peak": "peak MB",
             "server": "server CPU s per minute", "total": "both CPU s per minute",
             "first": "ms to first sample",
             "stop": "ms a Stop leaves playing"}
    print("\n%s\n%-25s %-12s %-22s %-22s %s" % (kind, "figure", "output", "median [range]",
                                                "× pulse-async", "× mpg123"))
    for fig in units:
        for name in names:
            vals = figures.get((kind, fig, name))
            if vals:
                print("%-25s %-12s %-22s %-22s %s" % (
                    units[fig], name, sound.summary(vals),
                    # A Stop's figure is near 0 and may be below it: no ratios.
                    ratio(figures, kind, fig, name, "pulse-async") if fig != "stop" else "",
                    ratio(figures, kind, fig, name, "mpg123") if fig != "stop" else ""))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default=os.path.join(sound.ROOT, "build"))
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--duration", type=float, default=20)
    ap.add_argument("--servers", default="pulseaudio,pipewire")
    ap.add_argument("--variants", default=",".join(VARIANTS))
    args = ap.parse_args()
    bench = os.path.join(os.path.abspath(args.build), "bench", "bench_output")
    if not os.access(bench, os.X_OK):
        sys.exit("outputs.py: build bench_output first (%s)" % bench)
    servers = args.servers.split(",")
    tools = ["pactl", "parec", "sox", "twolame", "mpg123", "/usr/bin/time"]
    tools += ["pulseaudio"] if "pulseaudio" in servers else []
    tools += (["pipewire", "pipewire-pulse", "wireplumber", "dbus-run-session"]
              if "pipewire" in servers else [])
    for tool in tools:
        if not shutil.which(tool):
            sys.exit("outputs.py: needs %s (scripts/setup-deps.sh --test installs it)" % tool)
    variants = args.variants.split(",")

    tmp = tempfile.mkdtemp(prefix="vorn-outputs-bench-")
    figures = {}
    try:
        song = os.path.join(tmp, "SONG.MP2")
        sound.make_mp2(song, args.duration)
        done = []
        for which in servers:
            if which == "pulseaudio":
                # The native PipeWire stream has no PulseAudio server to reach.
                server = PulseServer(os.path.join(tmp, which))
                used = [v for v in variants if v not in ("pipewire", "sdl-pw")]
            else:
                server = PipeWireServer(os.path.join(tmp, which))
                used = variants
            done.append((server.kind, run_server(server, bench, used, song, args, figures)))
        for kind, names in done:
            report(figures, kind, names)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
