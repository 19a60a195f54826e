/*
 * Turns environment variables into a settings record and gives the process its way out. Values
 * come through a lookup the caller supplies, and a bad one adds a message to the record's errors
 * while reading goes on, so one run reports them together.
 */
#include "core/env.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/trace.h"

namespace win16 {

namespace {
// Decimal digits only, no sign or blank, within the platform's 32-bit
// millisecond clock.
std::optional<uint64_t> parseLimit(const std::string& text)
{
    // Ten digits is the length of 4294967295, so the 64-bit sum below cannot overflow.
    // "9999999999" passes here and is refused by the range check.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > UINT32_MAX)
        return std::nullopt;
    return v;
}
}  // namespace

RunSettings readRunSettings(const std::function<const char*(const char*)>& get)
{
    RunSettings s;
    // An unset variable and an empty one read alike, so an empty WIN16_LIMIT keeps the default.
    auto value = [&](const char* name) -> std::string {
        const char* v = get(name);
        return v ? std::string(v) : std::string();
    };
    std::string backend = value("WIN16_BACKEND");
    if (!backend.empty()) {
        if (backend == "qt" || backend == "headless" || backend == "auto")
            s.backend = backend;
        else
            s.errors.push_back("WIN16_BACKEND must be qt, headless or auto, not \"" + backend + "\"");
    }
    s.script = value("WIN16_SCRIPT");
    s.trace = value("WIN16_TRACE");
    std::string clock = value("WIN16_CLOCK");
    if (clock.empty())
        s.virtualClock = !s.script.empty();
    else if (clock == "virtual" || clock == "real")
        s.virtualClock = clock == "virtual";
    else
        s.errors.push_back("WIN16_CLOCK must be virtual or real, not \"" + clock + "\"");
    std::string limit = value("WIN16_LIMIT");
    if (!limit.empty()) {
        if (auto ms = parseLimit(limit))
            s.limit = *ms;
        else
            s.errors.push_back("WIN16_LIMIT must be a whole number of milliseconds from 0 to 4294967295, not \"" +
                               limit + "\"");
    }
    return s;
}

namespace {
void (*g_beforeExit)() = nullptr;
}

void setBeforeExit(void (*step)())
{
    g_beforeExit = step;
}

void endProcess(int code)
{
    Trace::instance().event("exit", std::to_string(code));
    Trace::instance().close();
    if (g_beforeExit)
        g_beforeExit();
    // Buffered output goes out before the exit handlers run; std::exit by itself would flush only
    // after them.
    std::fflush(nullptr);
    std::exit(code);
}

}  // namespace win16
