#include "core/env.h"

#include <cstdio>
#include <cstdlib>

#include "core/trace.h"

namespace win16 {

RunSettings readRunSettings(const std::function<const char*(const char*)>& get)
{
    RunSettings s;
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
        char* end = nullptr;
        unsigned long long v = std::strtoull(limit.c_str(), &end, 10);
        if (*end || limit[0] == '-')
            s.errors.push_back("WIN16_LIMIT must be a number of milliseconds, not \"" + limit + "\"");
        else
            s.limit = v;
    }
    return s;
}

void endProcess(int code)
{
    Trace::instance().event("exit", std::to_string(code));
    Trace::instance().close();
    std::fflush(nullptr);
    std::exit(code);
}

}  // namespace win16
