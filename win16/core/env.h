// The environment of a run on the layer (WIN16_BACKEND, WIN16_CLOCK,
// WIN16_SCRIPT, WIN16_TRACE, WIN16_LIMIT), read once at start-up; the rules
// for each are in docs/automation.md.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace win16 {

struct RunSettings {
    std::string backend = "auto";  // qt, headless, auto
    bool virtualClock = false;
    std::string script;  // empty: none
    std::string trace;   // empty: none; "-": standard error
    uint64_t limit = 3600000;  // virtual milliseconds
    std::vector<std::string> errors;
};

// `get` returns a variable's value or null.
RunSettings readRunSettings(const std::function<const char*(const char*)>& get);

// Ends the process: the trace line "exit CODE", the step below, then exit
// with CODE.
[[noreturn]] void endProcess(int code);

// The one step endProcess takes before the process's exit handlers run:
// what a higher module holds in libraries whose own globals those handlers
// destroy (the desktop's D-Bus connection) is torn down while they stand.
void setBeforeExit(void (*step)());

}  // namespace win16
