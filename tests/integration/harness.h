// Runs the real player on the headless backend with a script and the virtual
// clock, in a temporary program directory (C:), and returns its trace.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct RunResult {
    int exitCode = -1;  // -2: killed after the timeout
    std::vector<std::string> trace;
    std::vector<std::string> driverLog;
    std::string err;  // what the program wrote on standard error
};

class ProgramDir {
public:
    ProgramDir();  // a fresh directory holding maudio and libwin16.so
    ~ProgramDir();
    const std::string& host() const { return dir_; }
    std::string file(const std::string& name) const { return dir_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // A test driver (TSTDRV_FULL, _NOCONFIG, _BROKEN) under the name given.
    void install(const char* built, const std::string& name) const;

    // A variable for every later run, set after the harness's own.
    void setEnv(const std::string& name, const std::string& value) { env_.emplace_back(name, value); }

    // Runs maudio with the script; args are its command line.
    RunResult run(const std::string& script, const std::vector<std::string>& args = {},
                  bool realClock = false, int timeoutSec = 30) const;

private:
    std::string dir_;
    std::vector<std::pair<std::string, std::string>> env_;
};

// Trace matching. A pattern is compared with a line without its clock,
// token by token; "*" matches any one token. A pattern starting with "@MS "
// also requires the clock MS.
bool LineMatches(const std::string& line, const std::string& pattern, bool clocked = true);
// Index of the first line at or after from matching, or -1.
int FindLine(const std::vector<std::string>& lines, const std::string& pattern, int from = 0,
             bool clocked = true);
// Whether the patterns match lines in this order (other lines between).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& patterns, bool clocked = true);
int CountLines(const std::vector<std::string>& lines, const std::string& pattern,
               bool clocked = true);
// The same for the driver log, whose lines have no clock.
inline ::testing::AssertionResult LogInOrder(const std::vector<std::string>& log,
                                             const std::vector<std::string>& patterns)
{
    return InOrder(log, patterns, false);
}
inline int LogCount(const std::vector<std::string>& log, const std::string& pattern)
{
    return CountLines(log, pattern, false);
}
// The values "key=value" of the settings file.
std::string IniValue(const std::string& text, const std::string& key);
// MPEG audio frame headers at their frame length (two frames unless told
// otherwise) and some bytes between: what FileType takes for MPEG.
std::string MpegBytes(size_t n = 834);
