#!/usr/bin/env python3
"""The installed player, as a user meets it.

install_test.py GROUP BUILD_DIR SOURCE_DIR CMAKE

Installs the build into a scratch prefix and checks one group:
  program   the layout, the libraries found from the installed folder, and
            a first run of the installed player without a user folder
  settings  two users' settings apart, the installed folder never written,
            the box when the settings cannot be written (read-only, full)
  userfolder  links in the user's folder lead no write out of it, a library
            put there is never loaded, and root leaves a folder not its own alone
  dialog    the Open dialog on the Qt backend lists the user's files with
            the installed ones, and a file picked there opens
  desktop   desktop-file-validate, the MIME types, xdg-mime's default
  openwith  the entry's Exec line run as a desktop runs it for a file: a
            player starts, and the next file goes to that same player
  icons     the hicolor icons, whole-factor scaled and crisp
  man       every man page renders
  package   the Debian package: its Depends, that it holds what the install
            puts down, leaves the caches to dpkg's triggers, passes
            lintian, and that the player runs from it
A group whose outside tools are missing exits 77 (skipped) with its reason.
"""
import hashlib
import os
import re
import resource
import shlex
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import zlib

GROUP, BUILD, SOURCE, CMAKE = sys.argv[1:5]
FAILURES = []
SIZES = [16, 32, 64, 96, 128, 192, 256]


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL:", what)
    return ok


def skip(reason):
    print("SKIP:", reason)
    sys.exit(77)


def need(*tools):
    for t in tools:
        if not shutil.which(t):
            skip(f"{t} is not installed (scripts/setup-deps.sh --test installs it)")


def installs_in_turn():
    """A lock that the groups, run at once, take in turn around an install
    from the build folder, whose manifest each install writes anew."""
    import fcntl
    lock = open(os.path.join(BUILD, "install_test.lock"), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    return lock


def install(prefix):
    """Installs into `prefix`; the install's manifest is kept as
    PREFIX.manifest. Returns the program folder."""
    # The component keeps the build's own install_manifest.txt, which a
    # user's real install wrote, as it is.
    with installs_in_turn():
        r = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix, "--component", "Unspecified"],
                           capture_output=True, text=True)
        if r.returncode != 0:
            print(r.stdout, r.stderr)
            sys.exit(1)
        shutil.copy(os.path.join(BUILD, "install_manifest_Unspecified.txt"), prefix + ".manifest")
    return os.path.join(prefix, "lib", "vornsound")


def snapshot(folder):
    """Every file and folder below `folder` with its kind, size and digest."""
    out = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            digest = ""
            if stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            out[os.path.relpath(path, folder)] = (stat.S_IFMT(st.st_mode), st.st_size, digest)
    return out


def make_read_only(folder, writable=False):
    for root, dirs, files in os.walk(folder):
        for name in [root] + [os.path.join(root, f) for f in files]:
            mode = os.lstat(name).st_mode
            if not stat.S_ISLNK(mode):
                os.chmod(name, (mode | stat.S_IWUSR) if writable else (mode & ~0o222))


class User:
    """A user of the machine: a home, maybe an XDG_DATA_HOME of their own."""

    def __init__(self, top, name, xdg=False):
        self.home = os.path.join(top, name)
        os.makedirs(self.home)
        self.xdg = os.path.join(self.home, "data") if xdg else None
        self.runtime = os.path.join(self.home, "rt")
        os.makedirs(self.runtime, mode=0o700)

    def folder(self):
        data = self.xdg or os.path.join(self.home, ".local", "share")
        return os.path.join(data, "vornsound", "C")

    def file(self, name):
        return os.path.join(self.folder(), name)

    def run(self, prefix, script, args=(), limit_file_size=False, qt_input=None, cwd=None):
        """Runs the installed player through its launcher; (status, trace).
        With `qt_input` the run is on the Qt backend (offscreen), driven by
        those actions through Qt's own input."""
        script_path = os.path.join(self.home, "script.txt")
        with open(script_path, "w") as f:
            f.write("\n".join(script) + "\n")
        env = {k: v for k, v in os.environ.items()
               if k in ("PATH", "LANG", "LC_ALL") or k.split("_")[0] in ("ASAN", "UBSAN", "LSAN")}
        env.update(HOME=self.home, WIN16_BACKEND="headless", WIN16_SCRIPT=script_path,
                   WIN16_TRACE="-", WIN16_RUNTIME_DIR=self.runtime, WIN16_LIMIT="600000")
        if qt_input is not None:
            input_path = os.path.join(self.home, "input.txt")
            with open(input_path, "w") as f:
                f.write("\n".join(qt_input) + "\n")
            del env["WIN16_SCRIPT"], env["WIN16_LIMIT"]
            env.update(WIN16_BACKEND="qt", QT_QPA_PLATFORM="offscreen", WIN16_QT_INPUT=input_path)
        if self.xdg:
            env["XDG_DATA_HOME"] = self.xdg

        def no_room():
            # Every write into a file fails as on a full disk; the trace goes
            # to a pipe, which the limit does not touch.
            resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        r = subprocess.run([os.path.join(prefix, "bin", "maudio"), *args], env=env, cwd=cwd or self.home,
                           capture_output=True, text=True, timeout=90,
                           preexec_fn=no_room if limit_file_size else None)
        trace = [line for line in r.stderr.splitlines() if re.match(r"^\d+ ", line)]
        return r.returncode, trace


def has(trace, pattern):
    return any(re.search(pattern, line) for line in trace)


def ini_value(path, key):
    try:
        with open(path) as f:
            for line in f:
                if line.split("=")[0].strip() == key:
                    return line.split("=", 1)[1].strip()
    except OSError:
        return None
    return None


def group_program(top):
    prefix = os.path.join(top, "prefix")
    prog = install(prefix)
    for name in ["maudio", "libwin16.so", "MSND_MP2.DLL", "MSND_WAV.DLL", "MAUD.LST", "VSND.ini",
                 "VORNSND.HLP", "DEMO.MP2", "SHARED.TXT"]:
        check(os.path.isfile(os.path.join(prog, name)), f"{name} is installed in lib/vornsound")
    launcher = os.path.join(prefix, "bin", "maudio")
    check(os.path.islink(launcher) and not os.readlink(launcher).startswith("/"),
          "bin/maudio is a relative link")
    check(os.path.realpath(launcher) == os.path.realpath(os.path.join(prog, "maudio")),
          "bin/maudio leads to the program in its folder")
    # The libraries come from the installed folder, not from the build.
    if shutil.which("ldd"):
        for name in ["maudio", "MSND_MP2.DLL"]:
            out = subprocess.run(["ldd", os.path.join(prog, name)], capture_output=True, text=True).stdout
            m = re.search(r"libwin16\.so => (\S+)", out)
            check(m and os.path.realpath(m.group(1)) == os.path.realpath(os.path.join(prog, "libwin16.so")),
                  f"{name} finds libwin16.so beside it: {m.group(1) if m else out}")

    # A first run, without a user folder, playing a file named by its host path.
    before = snapshot(prog)
    a = User(top, "a")
    status, trace = a.run(prefix, [], [os.path.join(prog, "DEMO.MP2")])
    check(status == 0, f"the installed player plays the demo and ends with 0, not {status}")
    check(has(trace, r'loadlib "C:\\\\MSND_MP2\.DLL" (3[2-9]|[4-9]\d|\d{3,})$'), "the MPEG driver loads")
    check(has(trace, r"pos 520 9999$"), "the demo plays to its end")
    check(has(trace, r"exit 0$"), "the window closes at the end")
    check(snapshot(prog) == before, "the installed folder is unchanged")
    check(os.path.isdir(a.folder()), "the user's folder is made")
    check(not os.path.exists(a.file("VSND.ini")), "settings that did not change are not copied")


def group_settings(top):
    prefix = os.path.join(top, "prefix")
    prog = install(prefix)
    make_read_only(prog)
    before = snapshot(prog)
    try:
        settings_apart(top, prefix, prog)
        settings_cannot_be_written(top, prefix)
    finally:
        check(snapshot(prog) == before, "the installed folder is never written")
        make_read_only(prog, writable=True)


def settings_apart(top, prefix, prog):
    # User a chooses the WAV converter and converts the demo.
    a = User(top, "a")
    status, trace = a.run(prefix, ["menu 4301", "command 1005 C:\\DEMO.MP2", "click 501", "wait 20000", "close"])
    check(status == 0, f"a's run ends with 0, not {status}")
    check(ini_value(a.file("VSND.ini"), "MP2Tag") == "MPW", "a's choice is in a's VSND.ini")
    check(ini_value(a.file("VSND.ini"), "Quality") == ini_value(os.path.join(prog, "VSND.ini"), "Quality"),
          "a's copy keeps the installed settings it did not change")
    try:
        with open(a.file("DEMO.WAV"), "rb") as f:
            head = f.read(12)
    except OSError:
        head = b""
    check(head[:4] == b"RIFF" and head[8:] == b"WAVE", "the converted WAV is in a's folder")

    # User b, with an XDG_DATA_HOME of their own, still has the installed choice.
    b = User(top, "b", xdg=True)
    status, trace = b.run(prefix, ["close"])
    check(status == 0 and has(trace, r"check 4300 1$") and not has(trace, r"check 4301 1$"),
          "b sees the installed MPEG driver, not a's")
    check(os.path.isdir(b.folder()), "b's folder is under XDG_DATA_HOME")
    check(not os.path.exists(b.file("DEMO.WAV")), "b does not see a's converted WAV")

    # And a keeps it.
    status, trace = a.run(prefix, ["close"])
    check(has(trace, r"check 4301 1$"), "a's next run reads a's own settings")


def settings_cannot_be_written(top, prefix):
    box = r'box "VORN Audio Player" "Unable to write the settings file C:\\\\VSND\.ini!\\r%s\\r'
    # A user folder that cannot be made: the data folder is a plain file.
    c = User(top, "c", xdg=True)
    os.makedirs(c.xdg)
    with open(os.path.join(c.xdg, "vornsound"), "w") as f:
        f.write("in the way\n")
    status, trace = c.run(prefix, ["menu 4301", "close", "box 4", "box 2"])
    told = [l for l in trace if re.search(box % r"The file or its folder cannot be written to\.", l)]
    check(len(told) == 2, f"a read-only place is told, and told again after Retry: {told}")
    check(has(trace, r"box-end 4$") and has(trace, r"box-end 2$") and has(trace, r"exit 0$"),
          "Retry tries again, Cancel ends the run")

    # No room: every write into a file fails.
    d = User(top, "d")
    status, trace = d.run(prefix, ["menu 4301", "close", "box 2"], limit_file_size=True)
    check(has(trace, box % r"The disk is full\."), "a full disk is told")
    left = os.listdir(d.folder()) if os.path.isdir(d.folder()) else None
    check(left == [], f"nothing is left behind in the user's folder: {left}")


FAKE_DRIVER = r"""
#include <stdio.h>
/* Marks the current folder when any process loads this library. */
__attribute__((constructor)) static void mark(void)
{
    FILE* f = fopen("fake-driver-ran", "w");
    if (f)
        fclose(f);
}
int LibMain(void) { return 1; }
"""


def settings_refused(user, prefix, what):
    """A run that changes a setting and closes: the write is refused, told as
    a place that cannot be written to, and Cancel ends the run."""
    status, trace = user.run(prefix, ["menu 4301", "close", "box 2"])
    check(status == 0 and has(trace, r"exit 0$"), f"{what}: the run ends with 0, not {status}")
    check(has(trace, r"The file or its folder cannot be written to\."), f"{what}: the refused write is told")


def group_userfolder(top):
    prefix = os.path.join(top, "prefix")
    prog = install(prefix)
    before = snapshot(prog)
    installed_ini = os.path.join(prog, "VSND.ini")

    # A library in the user's folder of the name the player loads (first,
    # while the installed settings name that library).
    cc = shutil.which("cc")
    if check(cc is not None, "a C compiler (cc) builds the fake driver"):
        c = User(top, "c")
        os.makedirs(c.folder())
        src = os.path.join(top, "fake.c")
        with open(src, "w") as f:
            f.write(FAKE_DRIVER)
        subprocess.run([cc, "-shared", "-fPIC", "-o", c.file("MSND_MP2.DLL"), src], check=True)
        status, trace = c.run(prefix, [], [os.path.join(prog, "DEMO.MP2")])
        check(not os.path.exists(os.path.join(c.home, "fake-driver-ran")), "the user's library never runs")
        check(status == 0 and has(trace, r'loadlib "C:\\\\MSND_MP2\.DLL" (3[2-9]|[4-9]\d|\d{3,})$') and
              has(trace, r"pos 520 9999$"), "the installed driver plays the demo")

    # A link named VSND.ini in the user's folder, to the installed file.
    a = User(top, "a")
    os.makedirs(a.folder())
    os.symlink(installed_ini, a.file("VSND.ini"))
    settings_refused(a, prefix, "VSND.ini linked to the installed file")
    check(os.path.islink(a.file("VSND.ini")), "the link stays a link")
    # A link to a file inside the user's folder is the user's own business.
    with open(a.file("mine.ini"), "w") as f:
        f.write("[Other]\nKeep=1\n")
    os.remove(a.file("VSND.ini"))
    os.symlink("mine.ini", a.file("VSND.ini"))
    status, trace = a.run(prefix, ["menu 4301", "close"])
    check(status == 0 and ini_value(a.file("mine.ini"), "MP2Tag") == "MPW" and
          ini_value(a.file("mine.ini"), "Keep") == "1", "a link inside the user's folder is written through")

    # A converted WAV whose name in the user's folder is a link out of it.
    e = User(top, "e")
    os.makedirs(e.folder())
    outside = os.path.join(top, "outside.wav")
    open(outside, "w").close()
    os.symlink(outside, e.file("DEMO.WAV"))
    status, trace = e.run(prefix, ["menu 4301", "command 1005 C:\\DEMO.MP2", "click 501", "box 1", "wait 500",
                                   "close"])
    check(status == 0 and has(trace, r'box "MPEG to WAV converter" "Cannot create the WAV file C:\\\\DEMO\.WAV'),
          "the converter's write through a link out is refused and told")
    check(os.path.getsize(outside) == 0, "the file the link names is not written")

    # The user's folder C itself a link to the installed folder.
    b = User(top, "b")
    os.makedirs(os.path.dirname(b.folder()))
    os.symlink(prog, b.folder())
    settings_refused(b, prefix, "C linked to the installed folder")

    # Root with another user's folder (sudo -E): nothing of root's lands there.
    if os.geteuid() == 0:
        d = User(top, "d")
        os.makedirs(d.folder())
        for folder in (d.home, os.path.join(d.home, ".local"), os.path.dirname(os.path.dirname(d.folder())),
                       os.path.dirname(d.folder()), d.folder()):
            os.chown(folder, 65534, 65534)
        settings_refused(d, prefix, "root with another user's folder")
        check(os.listdir(d.folder()) == [], "root writes nothing into another user's folder")
    check(snapshot(prog) == before, "the installed folder is never written")


def group_dialog(top):
    prefix = os.path.join(top, "prefix")
    prog = install(prefix)
    if not os.path.isfile(os.path.join(prog, "libwin16qt.so")):
        skip("the Qt backend is not built")
    os.makedirs(os.path.join(prog, "Sub"))
    shutil.copy(os.path.join(prog, "DEMO.MP2"), os.path.join(prog, "Sub", "INST.MP2"))
    make_read_only(prog)
    before = snapshot(prog)
    try:
        # A file only the user has (a name in its own case) beside DEMO.MP2,
        # which only the installed folder has; the list is of *.MP2.
        a = User(top, "a")
        os.makedirs(a.folder())
        shutil.copy(os.path.join(prog, "DEMO.MP2"), a.file("Mine.mp2"))
        for letter, name in (("m", "MINE.MP2"), ("d", "DEMO.MP2")):
            # The first letter picks the listed file in the list (the names
            # that start with it); Return opens it.
            status, trace = a.run(prefix, [], cwd=prog, qt_input=[
                "wait 300", "menu File/Open...", "wait 500", "key Shift+Tab", "wait 100",
                f"key {letter}", "wait 200", "key Return", "wait 500",
                "file cancel", "wait 300", "menu File/Exit"])  # a dialog left open ends too
            check(status == 0, f"the run that picks {name} ends with 0, not {status}")
            check(has(trace, r'filedlg Open "Select Audio File to Load" "C:\\\\"'),
                  f"the Open dialog begins in C:\\ {trace[:12]}")
            check(has(trace, r'filedlg-end "C:\\\\%s"$' % re.escape(name)),
                  f"{name} is listed, and picked there it comes back as C:\\{name}")
            check(has(trace, r'title \d+ "VornSound Player: %s"' % re.escape(name)), f"{name} opens")
        # A wildcard typed into the name field lists what it matches in
        # both folders (an MP3 that the MPEG file type leaves out); and a
        # dialog that begins elsewhere and is taken to the installed folder
        # lists the user's files there too.
        shutil.copy(os.path.join(prog, "DEMO.MP2"), a.file("Take.mp3"))
        elsewhere = os.path.join(a.home, "music")
        os.makedirs(elsewhere)
        # Below it, and up again from there (Backspace in the list), the
        # same holds. Each way ends in the list (Shift+Tab from the name field).
        os.makedirs(a.file("Sub"))
        shutil.copy(os.path.join(prog, "DEMO.MP2"), a.file("Sub/User.mp2"))
        into_list = ["wait 300", "key Shift+Tab", "wait 100"]
        for way, cwd, to, letter, name in (
                ("*.mp3 typed", prog, ["file *.mp3", *into_list], "t", "TAKE.MP3"),
                ("browsed to", elsewhere, [f"file {prog}", *into_list], "m", "MINE.MP2"),
                ("left for a folder in it", prog, ["file Sub", *into_list], "u", "SUB\\USER.MP2"),
                ("returned to from below", prog, ["file Sub", *into_list, "key Backspace", "wait 300"],
                 "m", "MINE.MP2"),
                # Up from it is the folder that holds it, on the host.
                ("returned to from above", prog, [*into_list, "key Backspace", "wait 300", "file vornsound",
                                                  *into_list], "m", "MINE.MP2")):
            status, trace = a.run(prefix, [], cwd=cwd, qt_input=[
                "wait 300", "menu File/Open...", "wait 500", *to, f"key {letter}", "wait 200", "key Return",
                "wait 500", "file cancel", "wait 300", "menu File/Exit"])
            check(status == 0, f"the run with the installed folder {way} ends with 0, not {status}")
            # The trace doubles each backslash.
            check(has(trace, r'filedlg-end "C:\\\\%s"$' % re.escape(name.replace("\\", "\\\\"))),
                  f"with the installed folder {way}, {name} is listed and picked: "
                  f"{[line for line in trace if 'filedlg' in line]}")
        left = [n for n in os.listdir(a.runtime) if n.startswith("filedlg-")]
        check(left == [], f"the dialog's listing folder is removed: {left}")
        check(sorted(os.listdir(a.folder())) == ["Mine.mp2", "Sub", "Take.mp3"],
              "the user's folder holds only its own files")
    finally:
        check(snapshot(prog) == before, "the installed folder is never written")
        make_read_only(prog, writable=True)


def mpeg_and_wav_types():
    """The MIME types (and their aliases) that shared-mime-info gives to
    MPEG audio and WAV files."""
    db = "/usr/share/mime/packages/freedesktop.org.xml"
    if not os.path.exists(db):
        skip(f"{db} is missing (package shared-mime-info)")
    import xml.etree.ElementTree as ET
    ns = "{http://www.freedesktop.org/standards/shared-mime-info}"
    types = set()
    for t in ET.parse(db).getroot().iter(ns + "mime-type"):
        globs = {g.get("pattern", "").lower() for g in t.iter(ns + "glob")}
        if t.get("type", "").startswith("audio/") and globs & {"*.mp2", "*.mp3", "*.mpga", "*.wav"}:
            types.add(t.get("type"))
            types.update(a.get("type") for a in t.iter(ns + "alias"))
    return types


def desktop_keys(path):
    keys = {}
    with open(path) as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                k, v = line.rstrip("\n").split("=", 1)
                keys[k] = v
    return keys


def group_desktop(top):
    need("desktop-file-validate", "update-desktop-database", "update-mime-database", "xdg-mime")
    home = os.path.join(top, "home")
    prefix = os.path.join(home, ".local")
    install(prefix)
    data = os.path.join(prefix, "share")
    apps = os.path.join(data, "applications")
    player = os.path.join(apps, "maudio.desktop")
    recorder = os.path.join(apps, "vrecorder.desktop")
    if not os.path.exists(recorder):
        recorder = os.path.join(SOURCE, "desktop", "vrecorder.desktop")  # not built yet
    for entry in [player, recorder]:
        r = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        check(r.returncode == 0 and not r.stdout.strip(), f"{entry} validates: {r.stdout}{r.stderr}")

    keys = desktop_keys(player)
    with open(os.path.join(SOURCE, "src", "maudio.def")) as f:
        module = re.search(r"^NAME\s+(\S+)", f.read(), re.M).group(1)
    check(keys.get("StartupWMClass") == module.lower(), "the player's StartupWMClass is its module name")
    check(desktop_keys(recorder).get("StartupWMClass") == "recorder", "the recorder's StartupWMClass")
    listed = set(filter(None, keys.get("MimeType", "").split(";")))
    wanted = mpeg_and_wav_types()
    check(wanted <= listed, f"every MPEG audio and WAV type is listed; missing {sorted(wanted - listed)}")
    check({"audio/mpeg", "audio/x-wav"} <= wanted, "the database knows MPEG audio and WAV")
    check(os.path.isfile(os.path.join(data, "icons", "hicolor", "32x32", "apps", keys.get("Icon", "") + ".png")),
          "the entry's icon is installed")

    # The association, in a scratch data folder that only this install fills.
    empty = os.path.join(top, "empty")
    os.makedirs(empty)
    os.makedirs(os.path.join(data, "mime", "packages"), exist_ok=True)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "XDG_DATA_HOME": data,
           "XDG_DATA_DIRS": empty, "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_CONFIG_DIRS": empty}
    # The install refreshed the applications' MIME cache itself.
    r = subprocess.run(["update-mime-database", os.path.join(data, "mime")], env=env, capture_output=True, text=True)
    check(r.returncode == 0, f"update-mime-database: {r.stderr}")
    def default(mime):
        r = subprocess.run(["xdg-mime", "query", "default", mime], env=env, capture_output=True, text=True)
        return r.stdout.strip()
    for mime in ["audio/mpeg", "audio/mp2", "audio/x-wav"]:
        check(default(mime) == "maudio.desktop", f"after the install xdg-mime names the player for {mime}")

    # The uninstall removes what the install put down and refreshes that
    # cache again: nothing names the player any more.
    r = subprocess.run([CMAKE, f"-DMANIFEST={prefix}.manifest", "-P",
                        os.path.join(SOURCE, "desktop", "uninstall.cmake")], capture_output=True, text=True)
    check(r.returncode == 0, f"the uninstall ends with 0: {r.stderr}")
    with open(prefix + ".manifest") as f:
        left = [p for p in f.read().split("\n") if p and os.path.lexists(p)]
    check(left == [], f"the uninstall leaves nothing of the install: {left[:5]}")
    check(not os.path.exists(os.path.join(prefix, "lib", "vornsound")), "the program folder is gone")
    cache = os.path.join(apps, "mimeinfo.cache")
    check(os.path.exists(cache) and "maudio.desktop" not in open(cache).read(),
          "the applications' MIME cache names the player no more")
    for mime in ["audio/mpeg", "audio/x-wav"]:
        check(default(mime) != "maudio.desktop", f"after the uninstall xdg-mime names no player for {mime}")


def exec_for_file(entry, path):
    """The entry's Exec line as a desktop runs it for one file: %f is the
    file's path, %% a percent sign, and the other field codes go."""
    args = []
    for word in shlex.split(desktop_keys(entry)["Exec"]):
        if word == "%f":
            args.append(path)
        elif not re.fullmatch(r"%[a-zA-Z]", word):
            args.append(word.replace("%%", "%"))
    return args


def write_silence(path, seconds=3):
    rate = 8000
    n = rate * seconds
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + n) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 1, 1, rate, rate, 1, 8) + b"data" + struct.pack("<I", n) + b"\x80" * n)


def short_folder():
    """A new folder in the temporary folder whose name is a valid 8.3 name."""
    base = tempfile.gettempdir()
    for n in range(os.getpid() % 900000, 1000000):
        path = os.path.join(base, f"vs{n:06d}")
        try:
            os.mkdir(path, 0o700)
            return path
        except FileExistsError:
            continue
    raise RuntimeError("no free short folder name")


def live_players(runtime):
    """Process ids of the players whose windows are listed in the runtime folder."""
    pids = []
    for name in os.listdir(runtime):
        if not name.endswith(".win"):
            continue
        pid = int(name[:-4])
        try:
            os.kill(pid, 0)
            with open(os.path.join(runtime, name), "rb") as f:
                if b" VornSound Player" in f.read():
                    pids.append(pid)
        except (OSError, ValueError):
            pass
    return pids


def group_openwith(top):
    prefix = os.path.join(top, "prefix")
    prog = install(prefix)
    bin_dir = os.path.join(prefix, "bin")
    if not os.path.exists(os.path.join(bin_dir, "maudio-remote")):
        skip("maudio-remote is not built")
    entry = os.path.join(prefix, "share", "applications", "maudio.desktop")
    user = User(top, "a")
    idle = os.path.join(user.home, "idle.txt")
    with open(idle, "w") as f:
        f.write("wait 1\n")
    # A desktop session: the installed launchers on PATH, no display.
    env = {k: v for k, v in os.environ.items()
           if k in ("LANG", "LC_ALL") or k.split("_")[0] in ("ASAN", "UBSAN", "LSAN")}
    env.update(PATH=bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"), HOME=user.home,
               WIN16_BACKEND="headless", WIN16_CLOCK="real", WIN16_SCRIPT=idle,
               WIN16_RUNTIME_DIR=user.runtime, SDL_AUDIODRIVER="dummy",
               WIN16_TRACE=os.path.join(user.home, "trace.txt"))

    def open_with(path):
        # Pipes on its streams, as a file manager that reads them: the call
        # must end without waiting for the player it starts.
        try:
            r = subprocess.run(exec_for_file(entry, path), env=env, cwd=user.home,
                               capture_output=True, text=True, timeout=30)
        except subprocess.TimeoutExpired:
            check(False, f"opening {path} ends, and does not wait for the player")
            return
        check(r.returncode == 0, f"opening {path} ends with 0, not {r.returncode}: {r.stderr}")

    def shows(pattern):
        deadline = time.monotonic() + 10
        out = ""
        while time.monotonic() < deadline:
            out = subprocess.run([os.path.join(bin_dir, "maudio-remote"), "status"], env=env,
                                 capture_output=True, text=True, timeout=10).stdout
            if re.search(pattern, out):
                return True, out
            time.sleep(0.05)
        return False, out

    # The remote names the file by its DOS path, which the player resolves
    # in turn: a folder with a valid 8.3 name needs no alias, which the
    # scratch folders beside it could otherwise shift between the two.
    music = short_folder()
    tone = os.path.join(music, "tone.wav")
    write_silence(tone)
    try:
        open_with(os.path.join(prog, "DEMO.MP2"))
        ok, out = shows(r"title: VornSound Player: DEMO\.MP2\n.*\nstate: playing C:\\DEMO\.MP2\n")
        check(ok, f"with no player running, one starts and plays the demo: {out!r}")
        first = live_players(user.runtime)
        check(len(first) == 1, f"one player runs: {first}")

        open_with(tone)
        ok, out = shows(r"title: VornSound Player: TONE\.WAV\n.*\nstate: playing Z:\\.*\\TONE\.WAV\n")
        check(ok, f"the running player gets the next file and plays it: {out!r}")
        check(live_players(user.runtime) == first, f"still that one player: {live_players(user.runtime)}")
        if FAILURES:  # what the player did, without its clock ticks
            with open(env["WIN16_TRACE"]) as f:
                print("".join(l for l in f if not re.match(r"\d+ (pos|text 516|paint|timer) ", l)))
    finally:
        for pid in live_players(user.runtime):
            os.kill(pid, signal.SIGKILL)
        shutil.rmtree(music, ignore_errors=True)


def read_png(path):
    """(width, height, rows of RGBA tuples) of an 8-bit RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6), "8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        ftype, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        prev = line
    return width, height, rows


def group_icons(top):
    prefix = os.path.join(top, "prefix")
    install(prefix)
    icons = os.path.join(prefix, "share", "icons", "hicolor")
    images = {}
    for size in SIZES:
        path = os.path.join(icons, f"{size}x{size}", "apps", "maudio.png")
        if check(os.path.isfile(path), f"the {size} x {size} icon is installed"):
            images[size] = read_png(path)
            check(images[size][:2] == (size, size), f"the {size} x {size} icon has that size")
    if 32 not in images:
        return
    base = images[32][2]
    alphas = {p[3] for row in base for p in row}
    check(alphas == {0, 255}, f"the icon is opaque where drawn and clear around it: alphas {sorted(alphas)}")
    check(len({p for row in base for p in row if p[3]}) >= 3, "the icon has a picture")
    for size, (_, _, rows) in images.items():
        same = all(rows[y][x] == base[y * 32 // size][x * 32 // size] for y in range(size) for x in range(size))
        check(same, f"the {size} x {size} icon is the 32 x 32 picture scaled by whole pixels")


def group_man(top):
    if not shutil.which("man") and not shutil.which("groff"):
        skip("neither man nor groff is installed")
    prefix = os.path.join(top, "prefix")
    install(prefix)
    man1 = os.path.join(prefix, "share", "man", "man1")
    check(os.path.isfile(os.path.join(man1, "maudio.1")), "maudio.1 is installed")
    for name in ["maudio", "maudio-remote", "vrecorder"]:
        page = os.path.join(man1, name + ".1")
        if not os.path.exists(page):
            page = os.path.join(SOURCE, "desktop", name + ".1")  # its program is not built yet
        if shutil.which("groff"):
            r = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", page], capture_output=True, text=True)
            check(r.returncode == 0 and not r.stderr.strip(), f"{name}.1 renders without warnings: {r.stderr}")
        if shutil.which("man"):
            r = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                               env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
            text = re.sub(r".\x08", "", r.stdout)
            check(r.returncode == 0 and "NAME" in text and "SYNOPSIS" in text and name in text,
                  f"man -l {name}.1 shows the page")


def group_package(top):
    need("dpkg-deb", "dpkg-shlibdeps")
    cpack = os.path.join(os.path.dirname(shutil.which(CMAKE) or CMAKE), "cpack")
    if not os.path.exists(cpack):
        skip(f"{cpack} is missing")
    out = os.path.join(top, "pkg")
    with installs_in_turn():
        r = subprocess.run([cpack, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out],
                           capture_output=True, text=True)
    if not check(r.returncode == 0, f"cpack makes the package: {r.stdout[-2000:]}{r.stderr[-2000:]}"):
        return
    debs = [os.path.join(out, n) for n in os.listdir(out) if n.startswith("vornsound_") and n.endswith(".deb")]
    if not check(len(debs) == 1, f"one package vornsound_*.deb: {os.listdir(out)}"):
        return
    deb = debs[0]

    def field(name):
        return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True).stdout.strip()
    depends = {d.strip().split(" ")[0] for d in field("Depends").split(",")}
    # What the programs and drivers link, as the package names of Debian 12.
    check({"libc6", "libstdc++6", "libqt6widgets6", "libqt6gui6", "libqt6dbus6", "libmpg123-0", "libsndfile1",
           "libpulse0", "libsdl2-2.0-0", "libpng16-16"} <= depends, f"Depends names the linked libraries' packages: {sorted(depends)}")
    check(field("Architecture") == subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                                                  text=True).stdout.strip(), "built for this machine")

    # The files an install puts down, with the man pages compressed and the
    # changelog and copyright beside them; and no cache of any desktop.
    root = os.path.join(top, "root")
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    prefix = os.path.join(top, "prefix")
    install(prefix)
    with open(prefix + ".manifest") as f:
        installed = {os.path.relpath(p, prefix) for p in f.read().split("\n") if p}
    installed = {p + ".gz" if re.match(r"share/man/man1/.*\.1$", p) else p for p in installed}
    installed |= {"share/doc/vornsound/copyright", "share/doc/vornsound/changelog.gz"}
    packaged = set()
    for dirpath, dirs, files in os.walk(os.path.join(root, "usr")):
        for n in files + [d for d in dirs if os.path.islink(os.path.join(dirpath, d))]:
            packaged.add(os.path.relpath(os.path.join(dirpath, n), os.path.join(root, "usr")))
    check(packaged == installed, f"the package holds what the install puts down under /usr: "
          f"more {sorted(packaged - installed)}, less {sorted(installed - packaged)}")
    check(os.readlink(os.path.join(root, "usr", "bin", "maudio")) == "../lib/vornsound/maudio",
          "/usr/bin/maudio leads into the program folder")

    # The caches: the packages that keep them have dpkg trigger on the
    # folders the package fills, and its own scripts touch none of them.
    control = os.path.join(top, "control")
    subprocess.run(["dpkg-deb", "-e", deb, control], check=True)
    for name in os.listdir(control):
        with open(os.path.join(control, name), errors="replace") as f:
            text = f.read()
        check(not re.search(r"update-desktop-database|update-mime-database|gtk-update-icon-cache|mimeinfo", text),
              f"the package's {name} leaves the caches to the triggers")
    interests = set()
    info = "/var/lib/dpkg/info"
    for n in os.listdir(info) if os.path.isdir(info) else []:
        if n.endswith(".triggers"):
            with open(os.path.join(info, n)) as f:
                interests |= {line.split()[1] for line in f if line.startswith("interest") and len(line.split()) > 1}
    for folder in ["/usr/share/applications", "/usr/share/icons/hicolor"]:
        check(folder in interests, f"a dpkg trigger refreshes the cache of {folder} as the package fills or leaves it")

    # The player runs from the unpacked package and says its version.
    r = subprocess.run([os.path.join(root, "usr", "bin", "maudio"), "--version"], capture_output=True, text=True,
                       timeout=30)
    check(r.returncode == 0 and r.stdout.strip() == "VornSound Player " + field("Version"),
          f"maudio --version runs from the package and gives its version: {r.returncode} {r.stdout!r}{r.stderr}")

    if shutil.which("lintian"):
        r = subprocess.run(["lintian", deb], capture_output=True, text=True, timeout=240)
        errors = [line for line in r.stdout.splitlines() if line.startswith("E:")]
        check(errors == [], f"lintian reports no error: {errors}")
    else:
        print("lintian is not installed (scripts/setup-deps.sh --test installs it): not run")


def main():
    groups = {"program": group_program, "settings": group_settings, "userfolder": group_userfolder,
              "dialog": group_dialog,
              "desktop": group_desktop,
              "openwith": group_openwith,
              "icons": group_icons, "man": group_man, "package": group_package}
    top = tempfile.mkdtemp(prefix="vorn-install-")
    try:
        groups[GROUP](top)
    finally:
        for root, dirs, files in os.walk(top):
            for d in dirs:
                p = os.path.join(root, d)
                if not os.path.islink(p):
                    os.chmod(p, 0o700)
        shutil.rmtree(top, ignore_errors=True)
    if FAILURES:
        print(f"{len(FAILURES)} check(s) failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
