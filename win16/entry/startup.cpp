// Win16Start: the environment, the trace and the clock, the backend and the
// script, the program's module, then WINMAIN.
#include "entry/startup.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "backend/headless/headless.h"
#include "core/clock.h"
#include "core/env.h"
#include "core/script.h"
#include "core/trace.h"
#include "kernel/module.h"
#include "kernel/process.h"
#include "console/console_session.h"
#include "user/automation.h"

extern "C" WINAPI_EXPORT int Win16Start(int argc, char** argv, WIN16ENTRY entry,
                                        const win16::res::Table* resources)
{
    using namespace win16;
    RunSettings rs = readRunSettings([](const char* n) { return std::getenv(n); });
    for (const auto& e : rs.errors)
        std::fprintf(stderr, "win16: %s\n", e.c_str());
    if (!rs.errors.empty())
        return 2;

    Script script;
    if (!rs.script.empty()) {
        script = loadScript(rs.script);
        for (const auto& e : script.errors)
            std::fprintf(stderr, "win16: script %s: %s\n", rs.script.c_str(), e.c_str());
        if (!script.errors.empty())
            return 2;
    }

    Trace::instance().open(rs.trace);
    if (!rs.trace.empty() && !Trace::instance().enabled()) {
        std::fprintf(stderr, "win16: cannot write the trace file %s\n", rs.trace.c_str());
        return 2;
    }
    Clock::instance().setVirtual(rs.virtualClock);
    std::string module = resources && resources->moduleName ? resources->moduleName : "";
    if (module.empty() && argc > 0) {
        module = argv[0];
        size_t slash = module.rfind('/');
        if (slash != std::string::npos)
            module = module.substr(slash + 1);
        for (char& c : module)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The desktop knows a program by its module name in lower case.
    std::string desktopName = module;
    for (char& c : desktopName)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Without a script and on the real clock a person runs the program: a
    // headless run is the terminal's, and the windows start at the first
    // wait for input, so that a sound started before it is heard at once.
    const bool person = !rs.virtualClock && rs.script.empty();
    auto headless = [person]() -> std::unique_ptr<backend::Backend> {
        auto h = std::make_unique<backend::HeadlessBackend>();
        if (person)
            h->useConsole(std::make_unique<backend::ConsoleSession>());
        return h;
    };
    backend::install(backend::select(rs.backend, desktopName, headless, person));
    user::startAutomation(std::move(script.actions), rs.limit);

    initProcess(argc > 0 ? argv[0] : "", resources);
    // A program that declares itself a media player is one to the desktop.
    if (const res::ProgramInfo& info = programInfo(); info.busName)
        backend::current().mediaPlayer({info.identity ? info.identity : module, info.busName,
                                         info.desktopEntry ? info.desktopEntry : desktopName,
                                         info.openPath != 0, info.position != 0});
    HINSTANCE hInst = programInstance();
    HINSTANCE hPrev = acquireInstanceLock(module.c_str());
    std::string tail = commandTail(argc, argv);
    std::vector<char> line(tail.begin(), tail.end());
    line.push_back(0);

    int16_t code = entry(hInst, hPrev, line.data(), SW_SHOWNORMAL);
    endProcess(backend::current().exitStatus(code));
}
