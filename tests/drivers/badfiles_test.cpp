// Bad input through the whole player: the hand-made files of tests/badfiles,
// and the ones too big or too special to keep (a long driver list, a long
// command line, long paths, a FIFO, /dev/zero), each opened by the real
// player with the real drivers. Each gives its message or plays; none
// crashes, hangs or changes a file it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"

using namespace drvtest;

namespace {

namespace fs = std::filesystem;

#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// What a file looked like before the run: its kind, and its bytes when it
// is a regular file or the target of a link.
std::string fingerprint(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "missing";
    if (S_ISLNK(st.st_mode))
        return "link:" + fs::read_symlink(path).string();
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISREG(st.st_mode))
        return "file:" + slurp(path);
    return "other";
}

class BadFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeProgramFolders(VORN_BIN_DIR, dir_);
        for (const auto& e : fs::directory_iterator(BADFILES_DIR))
            fs::copy_file(e.path(), sounds() + "/" + e.path().filename().string());
    }

    std::string prog() const { return dir_.file("prog"); }
    std::string sounds() const { return dir_.file("sounds"); }

    struct Outcome {
        int status = -1;    // exit status; -1 for a signal, -2 for the watchdog
        std::string trace, errors;
    };

    // The player with `args`, every message box answered with OK, at most
    // `seconds` of real time. Without a file to play it is left through
    // File > Exit once its start-up is over.
    Outcome player(const std::string& args, int seconds = 20)
    {
        std::string script = dir_.file("script.txt"), trace = dir_.file("trace.txt"),
                    err = dir_.file("stderr.txt");
        std::ofstream(script) << "box 1\nbox 1\nbox 1\nbox 1\n" << (args.empty() ? "menu 1010\n" : "");
        fs::remove(trace);
        // A reader that does not stop at a bound must not take the machine's
        // memory with it (the sanitizers reserve far more address space).
        std::string cmd = kSanitized ? "" : "ulimit -v 3000000; ";
        cmd += "env -u DISPLAY -u WAYLAND_DISPLAY WIN16_BACKEND=headless";
        cmd += " WIN16_SCRIPT='" + script + "' WIN16_TRACE='" + trace + "' WIN16_LIMIT=600000";
        cmd += " WIN16_RUNTIME_DIR='" + dir_.file("run") + "'";
        cmd += " WIN16_DRIVES='C=" + prog() + ";D=" + sounds() + "'";
        cmd += " timeout -s KILL " + std::to_string(seconds) + " '" + prog() + "/maudio' " + args;
        cmd += " </dev/null >/dev/null 2>'" + err + "'";
        int rc = system(cmd.c_str());
        Outcome o;
        if (WIFEXITED(rc))
            o.status = WEXITSTATUS(rc) == 137 ? -2 : WEXITSTATUS(rc);
        o.trace = slurp(trace);
        o.errors = slurp(err);
        return o;
    }

    TempDir dir_;
};

struct Case {
    const char* name;
    // Puts the bad input in place; returns the player's arguments.
    std::function<std::string(const std::string& prog, const std::string& sounds)> prepare;
    // The files whose bytes (or kind) must be the same after the run.
    std::vector<std::string> kept;
};

std::string repeat(const std::string& s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; i++)
        out += s;
    return out;
}

}  // namespace

TEST_F(BadFiles, EachGivesItsMessageOrPlaysAndNothingIsLost)
{
    auto sound = [](const char* name) {
        return [name](const std::string&, const std::string&) { return std::string("-m D:\\") + name; };
    };
    const Case cases[] = {
        {"empty MP2", sound("EMPTY.MP2"), {"sounds/EMPTY.MP2"}},
        {"one byte", sound("ONEBYTE.MP2"), {"sounds/ONEBYTE.MP2"}},
        {"a sync word alone", sound("SYNC.MP2"), {"sounds/SYNC.MP2"}},
        {"a sync word, sniffed", sound("SYNC.MP3"), {"sounds/SYNC.MP3"}},
        {"random bytes named MP2", sound("NOISE.MP2"), {"sounds/NOISE.MP2"}},
        {"random bytes, sniffed", sound("NOISE.XYZ"), {"sounds/NOISE.XYZ"}},
        {"a WAV header that claims 4 GB", sound("HUGE.WAV"), {"sounds/HUGE.WAV"}},
        {"a RIFF of another kind", sound("MOVIE.WAV"), {"sounds/MOVIE.WAV"}},
        {"a RIFF of another kind, sniffed", sound("MOVIE.XYZ"), {"sounds/MOVIE.XYZ"}},
        {"a FIFO as the sound",
         [](const std::string&, const std::string& s) {
             mkfifo((s + "/PIPE.MP2").c_str(), 0600);
             return std::string("-m D:\\PIPE.MP2");
         },
         {"sounds/PIPE.MP2"}},
        {"/dev/zero as the sound",
         [](const std::string&, const std::string&) { return std::string("-m Z:\\dev\\zero"); },
         {}},
        {"a driver list of 10 000 lines",
         [](const std::string& p, const std::string&) {
             std::ofstream(p + "/MAUD.LST") << "10000\n" << repeat("MP2,\"&Standard MPEG driver\"\n", 9999);
             return std::string("");
         },
         {"prog/MAUD.LST"}},
        {"/dev/zero as the driver list",
         [](const std::string& p, const std::string&) {
             fs::remove(p + "/MAUD.LST");
             fs::create_symlink("/dev/zero", p + "/MAUD.LST");
             return std::string("");
         },
         {"prog/MAUD.LST"}},
        {"a FIFO as the driver list",
         [](const std::string& p, const std::string&) {
             fs::remove(p + "/MAUD.LST");
             mkfifo((p + "/MAUD.LST").c_str(), 0600);
             return std::string("");
         },
         {"prog/MAUD.LST"}},
        {"a settings file with a binary section name",
         [](const std::string& p, const std::string& s) {
             fs::copy_file(s + "/BINARY.INI", p + "/VSND.ini", fs::copy_options::overwrite_existing);
             return std::string("");
         },
         {}},
        {"/dev/zero as the settings file",
         [](const std::string& p, const std::string&) {
             fs::remove(p + "/VSND.ini");
             fs::create_symlink("/dev/zero", p + "/VSND.ini");
             return std::string("");
         },
         {"prog/VSND.ini"}},
        {"a FIFO as the settings file",
         [](const std::string& p, const std::string&) {
             fs::remove(p + "/VSND.ini");
             mkfifo((p + "/VSND.ini").c_str(), 0600);
             return std::string("");
         },
         {"prog/VSND.ini"}},
        {"a command line of 100 000 characters",
         [](const std::string&, const std::string&) { return "-m D:\\" + repeat("A", 100000) + ".MP2"; },
         {}},
        {"a DOS path of 300 characters",
         [](const std::string&, const std::string&) {
             return "-m D:\\" + repeat("LONGNAME\\", 32) + "SONG.MP2";
         },
         {}},
        {"a host path of 300 characters",
         [](const std::string&, const std::string& s) {
             std::string d = s;
             for (int i = 0; i < 30; i++)
                 d += "/longfolder";
             fs::create_directories(d);
             fs::copy_file(s + "/SYNC.MP2", d + "/SONG.MP2");
             return "-m '" + d + "/SONG.MP2'";
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        fs::remove_all(prog());
        fs::remove_all(sounds());
        SetUp();
        std::string args = c.prepare(prog(), sounds());
        std::vector<std::string> before;
        for (const std::string& f : c.kept)
            before.push_back(fingerprint(dir_.file(f)));

        Outcome o = player(args);
        EXPECT_NE(o.status, -2) << "hung: killed after the time limit";
        EXPECT_NE(o.status, -1) << "ended by a signal";
        EXPECT_NE(o.status, 124) << "still running at the end of the virtual time";
        EXPECT_EQ(o.errors.find("Sanitizer"), std::string::npos) << o.errors;
        EXPECT_EQ(o.errors.find("runtime error"), std::string::npos) << o.errors;
        // Either a message was shown or the program ended on its own.
        bool told = o.trace.find(" box ") != std::string::npos ||
                    o.trace.find(" fatal ") != std::string::npos;
        bool ended = o.trace.find(" exit ") != std::string::npos;
        EXPECT_TRUE(told || ended) << o.trace.substr(0, 2000);
        for (size_t i = 0; i < c.kept.size(); i++)
            EXPECT_EQ(fingerprint(dir_.file(c.kept[i])), before[i]) << c.kept[i];
    }
}

// A settings section the player does not know, with bytes of every kind,
// comes through a run whole.
TEST_F(BadFiles, ASectionWithABinaryNameOutlivesARun)
{
    fs::copy_file(sounds() + "/BINARY.INI", prog() + "/VSND.ini", fs::copy_options::overwrite_existing);
    Outcome o = player("");
    EXPECT_EQ(o.status, 0) << o.errors;
    std::string after = slurp(prog() + "/VSND.ini");
    EXPECT_NE(after.find("[\x01\xfe\x80" "bin\x07]"), std::string::npos) << after;
    EXPECT_NE(after.find("key=\x80\x81\xff"), std::string::npos) << after;
}
