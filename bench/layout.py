#!/usr/bin/python3
"""Writes win16/layout/headless.ld: the layer's functions that a headless
play runs, so that the build places them together at the start of
libwin16.so's code.

The kernel maps a library's code into a process 64 kB at a time around each
page the process runs (fault-around). Spread over the whole library, the
functions a headless play needs map all of it; placed together they map a
third of it. A function missing from the list (new code, a renamed one)
only lands in the rest of the code: the play then maps one more 64 kB.

How: a headless `maudio -m` play of a short MP2 on a private PulseAudio
server, its terminal view on a pseudo-terminal (as bench/sound.py measures
it), run twice under callgrind; every libwin16.so function either run ran
is listed by its symbol, which names its section (the code is built with
one section a function), with the few that only some plays run. Run it after changes to what a headless play runs, then commit
the list.

usage: bench/layout.py [BUILD_DIR]   (needs valgrind, pulseaudio, sox, twolame)

BUILD_DIR (default build-layout) is configured and built without the
layout (VORN_LAYOUT=OFF), as valgrind names only what a library's .text
section holds.
"""
import bisect
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import sound  # noqa: E402  the private server and the test sound

OUT = os.path.join(ROOT, "win16", "layout", "headless.ld")
PLAY_TIMEOUT_S = 120  # a 3-second play under callgrind takes some 10 s
# Functions that a play runs only when its timing has it so, which one run
# under callgrind may miss: taking a message from the middle of the queue
# (a message that waited behind another, for another window or range).
SOMETIMES_RUN = [
    "_ZSt4moveISt15_Deque_iteratorI6tagMSGRS1_PS1_ES4_ET0_T_S6_S5_",
    "_ZSt13move_backwardISt15_Deque_iteratorI6tagMSGRS1_PS1_ES4_ET0_T_S6_S5_",
    "_ZSt14__copy_move_a1ILb1EP6tagMSGS0_EN9__gnu_cxx11__enable_ifIXsrSt23__is_random_access_iterIT0_"
    "NSt15iterator_traitsIS5_E17iterator_categoryEE7__valueESt15_Deque_iteratorIT1_RSB_PSB_EE6__typeES5_S5_SE_",
    "_ZSt23__copy_move_backward_a1ILb1EP6tagMSGS0_EN9__gnu_cxx11__enable_ifIXsrSt23__is_random_access_"
    "iterIT0_NSt15iterator_traitsIS5_E17iterator_categoryEE7__valueESt15_Deque_iteratorIT1_RSB_PSB_EE6__"
    "typeES5_S5_SE_",
]

HEADER = """\
/* The layer's functions that a headless play runs, placed together at the
   start of libwin16.so's code so that such a play maps only that part of
   it. Written by bench/layout.py from a run of one; a name that no longer
   exists matches nothing. Used by the GNU linker (win16/CMakeLists.txt). */
SECTIONS
{
  .text.played :
  {
    /* The start-up and exit code of the C runtime and of the static
       constructors (the exit code's own section would otherwise sit after
       all the rest, and map its last part at the play's end). */
    KEEP (*(SORT_NONE(.fini)))
    *crtbeginS.o(.text .text.*)
    *libc_nonshared.a:*(.text .text.*)
    *(.text.startup .text.startup.*)
"""
FOOTER = """\
  }
}
INSERT BEFORE .text;
"""


def function_symbols(path):
    """(start, end, symbol) of each function in the library at PATH."""
    table = []
    for line in subprocess.run(["nm", "--defined-only", "-S", path], capture_output=True,
                               text=True, check=True).stdout.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in "tTwW":
            start = int(fields[0], 16)
            table.append((start, start + int(fields[1], 16), fields[3]))
    return sorted(table)


def played_functions(callgrind_out, library):
    """The symbols of LIBRARY's functions that the run executed (those with
    a cost block of their own, "fn=", under the library's object, "ob="),
    and how many functions the sound driver ran. Callgrind names a function
    outside the library's .text section by its address: the library's own
    symbol table names it here."""
    names, objects = {}, {}  # the output names each string once, by number
    current_ob, seen, driver, path = None, set(), set(), None
    for line in open(callgrind_out, errors="replace"):
        m = re.match(r"^(c?ob|c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if not m:
            continue
        kind, ident, text = m.groups()
        table = objects if kind.endswith("ob") else names
        if text is not None:
            table[ident] = text
        if kind == "ob":
            current_ob = objects.get(ident)
        elif kind == "fn" and current_ob and current_ob.endswith("/" + library):
            path = current_ob
            seen.add(names.get(ident, ""))
        elif kind == "fn" and current_ob and current_ob.endswith(".DLL"):
            driver.add(ident)
    symbols = function_symbols(path) if path else []
    starts = [start for start, _, _ in symbols]
    at_address = {}
    for start, _, symbol in symbols:
        at_address.setdefault(start, []).append(symbol)
    address_of = {symbol: start for start, _, symbol in symbols}
    sections = set()
    for name in seen:
        name = name.split("'")[0]  # callgrind's mark of a recursion level
        if name.startswith("0x"):
            i = bisect.bisect_right(starts, int(name, 16)) - 1
            name = symbols[i][2] if i >= 0 and int(name, 16) < symbols[i][1] else ""
        if not name:
            continue
        # One function under several symbols (a constructor's complete and
        # base object, instances the compiler found identical) is in the
        # section of one of them.
        sections.update(at_address.get(address_of.get(name), [name]))
    return sorted(sections), len(driver)


def read_all(fd):
    try:
        while os.read(fd, 4096):
            pass
    except OSError:  # the terminal closes with its last process
        pass


def play_once(tmp, prog, env, attempt):
    primary, secondary = pty.openpty()
    # One file a process: only the player's own run counts, not its trials.
    out = os.path.join(tmp, "callgrind-%d.%%p" % attempt)
    play = subprocess.Popen(["valgrind", "--tool=callgrind", "--demangle=no",
                             "--callgrind-out-file=" + out,
                             os.path.join(prog, "maudio"), "-m", "D:\\SONG.MP2"],
                            env=env, stdin=secondary, stdout=secondary, stderr=subprocess.PIPE)
    os.close(secondary)
    # The terminal view writes its status line at every tick: read it, or
    # the play stops when the terminal's buffer is full.
    drain = threading.Thread(target=read_all, args=(primary,), daemon=True)
    drain.start()
    try:
        _, err = play.communicate(timeout=PLAY_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        # Under callgrind a play now and then never starts its sound.
        play.kill()
        play.communicate()
        os.close(primary)
        print("layout.py: a play did not end in time; trying again")
        return [], 0
    drain.join(5)
    os.close(primary)
    if play.returncode != 0:
        sys.exit("layout.py: the play ended with %d:\n%s" % (play.returncode, err.decode()))
    return played_functions(out.replace("%p", str(play.pid)), "libwin16.so")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-layout"))
    for tool in ("valgrind", "pulseaudio", "pactl", "parec", "sox", "twolame"):
        if not shutil.which(tool):
            sys.exit("layout.py: %s is not installed" % tool)
    # Valgrind names only the functions of a library's .text section: the
    # run is of a build without the layout.
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DVORN_LAYOUT=OFF", "-DVORN_TESTS=OFF", "-DVORN_QT=OFF"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build], check=True, stdout=subprocess.DEVNULL)
    tmp = tempfile.mkdtemp(prefix="vorn-layout-")
    server = sound.Server(tmp)
    try:
        sounds = os.path.join(tmp, "sounds")
        os.makedirs(sounds)
        sound.make_mp2(os.path.join(sounds, "SONG.MP2"), 3)
        prog = sound.program_folder(os.path.join(build, "bin"), tmp, "default")
        server.start()
        env = sound.player_env(server.env, prog, sounds)
        # The layer tries a library in a child of its own, for 5 s at most,
        # before loading it; under callgrind that can take longer, and the
        # play then ends without sound: such a run is tried again, as one
        # that does not end. Two plays that sound, each with a runtime
        # folder of its own (a play killed leaves its entry in the window
        # registry, which the next would find): the functions either ran.
        functions, played = set(), 0
        for attempt in range(8):
            env["WIN16_RUNTIME_DIR"] = os.path.join(tmp, "runtime-%d" % attempt)
            ran, driver = play_once(tmp, prog, env, attempt)
            if driver >= 20:
                functions |= set(ran)
                played += 1
                if played == 2:
                    break
        else:
            sys.exit("layout.py: the driver played in fewer than two of eight runs")
    finally:
        server.stop()
        shutil.rmtree(tmp, ignore_errors=True)
    if len(functions) < 100:
        sys.exit("layout.py: only %d functions seen; not writing %s" % (len(functions), OUT))
    functions = sorted(functions | set(SOMETIMES_RUN))
    with open(OUT, "w") as f:
        f.write(HEADER)
        for name in functions:
            f.write("    *(.text.%s)\n" % name)
        f.write(FOOTER)
    print("layout.py: %d functions written to %s" % (len(functions), os.path.relpath(OUT, ROOT)))


if __name__ == "__main__":
    main()
