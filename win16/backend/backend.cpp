// The backend in use, and start-up's choice of it: the qt plugin is loaded
// with dlopen from beside libwin16.so only when it is asked for (or a
// display is there with "auto"), so headless runs never load Qt.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend/backend.h"
#include "backend/deferred.h"
#include "core/env.h"

namespace win16::backend {

namespace {
// The backend is held in a static inside the function, so it exists from the first call on,
// whichever code asks first.
std::unique_ptr<Backend>& slot()
{
    static std::unique_ptr<Backend> b;
    return b;
}

std::string pluginPath()
{
    Dl_info info{};
    // dladdr names the file that holds this very function, so the plugin is sought beside it:
    // /opt/w/libwin16.so gives /opt/w/libwin16qt.so.
    if (dladdr(reinterpret_cast<void*>(&pluginPath), &info) && info.dli_fname) {
        std::string lib = info.dli_fname;
        size_t slash = lib.rfind('/');
        if (slash != std::string::npos)
            return lib.substr(0, slash + 1) + WIN16_BACKEND_PLUGIN;
    }
    // The "./" matters: a name without a slash would make dlopen search the system's library
    // paths.
    return std::string("./") + WIN16_BACKEND_PLUGIN;
}

std::unique_ptr<Backend> loadPlugin(const std::string& program, std::string& why)
{
    std::string path = pluginPath();
    // RTLD_NOW makes an unresolved symbol fail here, where the reason can still be reported, and
    // not in the middle of a run.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* e = dlerror();
        why = e ? e : ("cannot load " + path);
        return nullptr;
    }
    auto create = reinterpret_cast<Win16CreateBackendFn>(dlsym(lib, WIN16_BACKEND_FACTORY));
    if (!create) {
        why = path + " has no " WIN16_BACKEND_FACTORY;
        return nullptr;
    }
    Backend* b = create(kInterfaceVersion, program.c_str());
    if (!b) {
        why = "the qt backend could not start (no display, or another interface version)";
        return nullptr;
    }
    return std::unique_ptr<Backend>(b);  // the library stays loaded for the run
}

bool haveDisplay()
{
    // A variable that is set but empty counts as no display.
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}
}  // namespace

Backend& current()
{
    auto& b = slot();
    if (!b)
        b = createHeadless();
    return *b;
}

// A desktop backend goes before the exit handlers: they destroy Qt's D-Bus
// connection, which its media bridge still needs to leave the bus. A
// headless one stays, so that the terminal's own exit handlers find it.
namespace {
void endDesktopBackend()
{
    auto& b = slot();
    if (b && std::string(b->name()) != "headless" && std::string(b->name()) != "deferred")
        b.reset();
}
}  // namespace

void install(std::unique_ptr<Backend> backend)
{
    if (!backend)
        return;
    slot() = std::move(backend);
    setBeforeExit(endDesktopBackend);
}

std::unique_ptr<Backend> select(const std::string& choice, const std::string& program,
                                const HeadlessMaker& headless, bool late)
{
    if (choice != "qt" && !(choice == "auto" && haveDisplay()))
        return headless();
    // Captured by value, because with `late` this runs long after the caller's strings are gone.
    auto start = [choice, program, headless]() -> std::unique_ptr<Backend> {
        std::string why;
        if (auto b = loadPlugin(program, why))
            return b;
        if (choice == "qt")
            std::fprintf(stderr, "win16: WIN16_BACKEND=qt: %s; running headless\n", why.c_str());
        return headless();
    };
    if (late)
        return std::make_unique<DeferredBackend>(start);
    return start();
}

}  // namespace win16::backend
