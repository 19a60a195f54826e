/*
 * Runs the player as a child process in a temporary directory and gives the tests what they need
 * to judge its output. A test puts its files into a ProgramDir and then calls run, which starts
 * the program with the script, waits for it under a deadline and gathers the trace, the standard
 * error and the driver log lines added meanwhile. FindLine, InOrder and CountLines then search
 * those lines, all through LineMatches, which compares token by token. Files must be written
 * before run, as the child reads them from disk.
 */
#include <gtest/gtest.h>

#include "harness.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> ReadLines(const std::string& path)
{
    // A file that does not exist gives no lines rather than an error, so run can count the driver
    // log before a driver has written it.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

std::vector<std::string> Tokens(const std::string& s)
{
    // Quoted texts are one token, with their quotes and escapes.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            i++;
        if (i >= s.size())
            break;
        size_t start = i;
        if (s[i] == '"') {
            i++;
            while (i < s.size() && s[i] != '"') {
                // The character after a backslash is skipped, so an escaped quote inside a text
                // does not end the token.
                if (s[i] == '\\')
                    i++;
                i++;
            }
            i++;
        } else {
            while (i < s.size() && s[i] != ' ')
                i++;
        }
        out.push_back(s.substr(start, i - start));
    }
    return out;
}

}  // namespace

ProgramDir::ProgramDir()
{
    char tmpl[] = "/tmp/vpXXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::copy_file(MAUDIO_EXE, file("maudio"));
    fs::copy_file(WIN16_LIB, file(fs::path(WIN16_LIB).filename().string()));
}

ProgramDir::~ProgramDir()
{
    if (getenv("VORN_KEEP_TEST_DIRS") == nullptr) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

void ProgramDir::write(const std::string& name, const std::string& bytes) const
{
    std::ofstream(file(name), std::ios::binary) << bytes;
}

std::string ProgramDir::read(const std::string& name) const
{
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool ProgramDir::exists(const std::string& name) const
{
    return fs::exists(file(name));
}

void ProgramDir::install(const char* built, const std::string& name) const
{
    fs::copy_file(built, file(name), fs::copy_options::overwrite_existing);
}

RunResult ProgramDir::run(const std::string& script, const std::vector<std::string>& args,
                          bool realClock, int timeoutSec) const
{
    // The counter is shared by every ProgramDir in the process, so a second run in one directory
    // gets new script, trace and stderr files instead of overwriting the first run's.
    static int runs;
    std::string tag = std::to_string(++runs);
    write("script" + tag + ".txt", script);
    std::string tracePath = file("trace" + tag + ".txt");
    std::string errPath = file("stderr" + tag + ".txt");
    fs::create_directories(file("rt"));
    fs::permissions(file("rt"), fs::perms::owner_all, fs::perm_options::replace);
    // The driver log grows over the runs in one directory, so its length now marks where this
    // run's lines begin: with 12 lines before and 20 after, the result holds the last 8.
    size_t logBefore = ReadLines(file("tstdrv.log")).size();

    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir_.c_str()) != 0)
            _exit(126);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("WIN16_BACKEND", "headless", 1);
        setenv("WIN16_SCRIPT", file("script" + tag + ".txt").c_str(), 1);
        setenv("WIN16_TRACE", tracePath.c_str(), 1);
        setenv("WIN16_RUNTIME_DIR", file("rt").c_str(), 1);
        setenv("WIN16_CLOCK", realClock ? "real" : "virtual", 1);
        setenv("WIN16_LIMIT", "600000", 1);
        for (const auto& [name, value] : env_)
            setenv(name.c_str(), value.c_str(), 1);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err < 0 || dup2(err, 2) < 0)
            _exit(126);
        std::string exe = file("maudio");
        std::vector<char*> argv = {const_cast<char*>(exe.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only if execv fails. _exit leaves the parent's copied stdio buffers unflushed
        // and its exit handlers unrun in the child.
        _exit(127);
    }
    RunResult r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // Death by a signal is reported as 128 plus its number, so SIGSEGV (11) gives 139.
            r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.exitCode = -2;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.trace = ReadLines(tracePath);
    r.err = read("stderr" + tag + ".txt");
    fputs(r.err.c_str(), stderr);  // still shown with the test's output
    std::vector<std::string> log = ReadLines(file("tstdrv.log"));
    r.driverLog.assign(log.begin() + (long)std::min(logBefore, log.size()), log.end());
    return r;
}

bool LineMatches(const std::string& line, const std::string& pattern, bool clocked)
{
    std::vector<std::string> l = Tokens(line), p = Tokens(pattern);
    size_t li = 0, pi = 0;
    if (!p.empty() && p[0][0] == '@') {
        if (l.empty() || l[0] != p[0].substr(1))
            return false;
        pi = 1;
    }
    li = clocked ? 1 : 0;
    // The first test guards the unsigned subtraction: an empty line with clocked set would give 0
    // - 1, a huge number.
    if (l.size() < li || l.size() - li != p.size() - pi)
        return false;
    for (; pi < p.size(); pi++, li++)
        if (p[pi] != "*" && p[pi] != l[li])
            return false;
    return true;
}

int FindLine(const std::vector<std::string>& lines, const std::string& pattern, int from,
             bool clocked)
{
    for (size_t i = (size_t)std::max(from, 0); i < lines.size(); i++)
        if (LineMatches(lines[i], pattern, clocked))
            return (int)i;
    return -1;
}

::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& patterns, bool clocked)
{
    // Each search starts one past the last match, so a line cannot satisfy two patterns, and a
    // repeated pattern needs a repeated line.
    int at = 0;
    for (const std::string& p : patterns) {
        int found = FindLine(lines, p, at, clocked);
        if (found < 0) {
            std::string all;
            for (const std::string& l : lines)
                all += "  " + l + "\n";
            return ::testing::AssertionFailure()
                   << "no line \"" << p << "\" after line " << at << " of:\n" << all;
        }
        at = found + 1;
    }
    return ::testing::AssertionSuccess();
}

int CountLines(const std::vector<std::string>& lines, const std::string& pattern, bool clocked)
{
    int n = 0;
    for (const std::string& l : lines)
        n += LineMatches(l, pattern, clocked) ? 1 : 0;
    return n;
}

std::string IniValue(const std::string& text, const std::string& key)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Sections are ignored and the first line starting with the key wins. A key with an empty
        // value gives an empty string, unlike an absent key.
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return "<missing>";
}

std::string MpegBytes(size_t n)
{
    // MPEG 1 layer III at 128 kbit/s and 44.1 kHz: a header every 417 bytes.
    std::string s;
    while (s.size() < n) {
        // 144 * 128000 / 44100 is 417.96, cut to 417. The bytes between headers are the low seven
        // bits of their offset, so none is 0xFF and none can pass for the start of a header.
        if (s.size() % 417 == 0)
            s += "\xFF\xFB\x90\x64";
        else
            s += char(s.size() & 0x7F);
    }
    // Cuts off a header that ran past n: for n = 418 the loop ends at 421 bytes.
    s.resize(n);
    return s;
}
