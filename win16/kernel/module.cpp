// Modules: the program and the libraries LoadLibrary brings in with dlopen.
// A library file is checked before dlopen sees it, then loaded once in a
// child process the way it will be loaded here, so a damaged one is
// refused with code 11 instead of bringing the process down.
#include "kernel/module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/trace.h"
#include "kernel/context.h"
#include "kernel/elfcheck.h"
#include "kernel/module_table.h"

namespace win16 {

namespace {

constexpr uint16_t kErrNotFound = 2;
constexpr uint16_t kErrInvalid = 11;
// The trial load in the child uses the same flags as the real one.
constexpr int kDlopenFlags = RTLD_NOW | RTLD_LOCAL;

typedef int(PASCAL* LibMainProc)(HINSTANCE, WORD, WORD, LPSTR);
typedef int(PASCAL* WepProc)(int);

std::string baseName(const std::string& path)
{
    // The colon counts as a separator too, so "C:FOO.DLL" gives "FOO.DLL" just as "C:\FOO.DLL"
    // does.
    size_t s = path.find_last_of("/\\:");
    return s == std::string::npos ? path : path.substr(s + 1);
}

std::string upperAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

std::string stripExtension(const std::string& name)
{
    // Only the last extension goes: "A.B.DLL" becomes "A.B".
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

uint16_t ModuleTable::setProgram(const std::string& host, const res::Table* resources)
{
    // A second call keeps the handle, so instance handles already given out stay valid; only the
    // host path and the resources change.
    if (Module* m = modules_.get(program_)) {
        m->host = host;
        m->resources = resources;
        return program_;
    }
    auto m = std::make_unique<Module>();
    m->host = host;
    m->given = host;
    m->program = true;
    m->resources = resources;
    // A null name opens the main program itself, which lets symbol() look up names in it as in a
    // library.
    m->dl = ::dlopen(nullptr, RTLD_NOW);
    struct stat st;
    if (::stat(host.c_str(), &st) == 0) {
        m->dev = st.st_dev;
        m->ino = st.st_ino;
    }
    program_ = modules_.add(std::move(m));
    return program_;
}

uint16_t ModuleTable::load(const std::string& given, const std::string& host)
{
    struct stat st;
    if (host.empty() || ::stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return kErrNotFound;
    if (!S_ISREG(st.st_mode)) {
        // A FIFO would block the open below, a device never ends.
        std::fprintf(stderr, "win16: LoadLibrary %s: not a regular file\n", given.c_str());
        return kErrInvalid;
    }

    // A file is recognised by device and inode, not by path, so two spellings or links to one
    // library share a module and its count. The program is passed over, since release() refuses to
    // drop it.
    uint16_t found = 0;
    modules_.forEach([&](uint16_t h, Module& m) {
        if (!m.program && m.dev == st.st_dev && m.ino == st.st_ino)
            found = h;
    });
    if (found) {
        ++modules_.get(found)->refs;
        return found;
    }

    std::string why;
    // The order matters: dlopen runs a library's constructors, so the file check comes first, then
    // the trial, and only then the load into this process. Both checks put their reason in why.
    if (!checkSharedLibrary(host, why) || !trialLoad(host, kDlopenFlags, why)) {
        std::fprintf(stderr, "win16: LoadLibrary %s: %s\n", given.c_str(), why.c_str());
        return kErrInvalid;
    }
    void* dl = ::dlopen(host.c_str(), kDlopenFlags);
    if (!dl) {
        std::fprintf(stderr, "win16: LoadLibrary %s: %s\n", given.c_str(), ::dlerror());
        return kErrInvalid;
    }
    auto m = std::make_unique<Module>();
    m->host = host;
    m->given = given;
    m->dl = dl;
    m->dev = st.st_dev;
    m->ino = st.st_ino;
    // The module enters the table before any of its code is called: symbol() finds it by handle,
    // and LibMain is given that handle and may already use it.
    uint16_t h = modules_.add(std::move(m));
    if (!h) {
        ::dlclose(dl);
        return kErrInvalid;
    }
    typedef const res::Table* (*ResourcesProc)();
    // Asked through symbol(), so a library without resources of its own does not pick up a
    // dependency's table. It is set before LibMain, which can then find its resources.
    if (auto proc = reinterpret_cast<ResourcesProc>(symbol(h, "Win16ModuleResources")))
        modules_.get(h)->resources = proc();
    // LibMain returning 0 refuses the load: the library goes again and the
    // caller sees code 11, as for any library that cannot start.
    if (auto libMain = reinterpret_cast<LibMainProc>(symbol(h, "LibMain"))) {
        // LibMain takes its command line as a writable LPSTR, so it gets a buffer rather than a
        // literal.
        char empty[1] = "";
        if (libMain(h, 0, 0, empty) == 0) {
            // A library that refused to start is dropped without a call to its WEP.
            modules_.remove(h);
            ::dlclose(dl);
            return kErrInvalid;
        }
    }
    return h;
}

bool ModuleTable::release(uint16_t h)
{
    Module* m = modules_.get(h);
    if (!m || m->program)
        return false;
    // Two loads of one file need two releases; the first takes the count from 2 to 1 and leaves
    // the library in place.
    if (--m->refs > 0)
        return true;
    // WEP runs while the module is still in the table and mapped, so its handle and resources
    // still work inside the call.
    if (auto wep = reinterpret_cast<WepProc>(symbol(h, "WEP")))
        wep(0);  // WEP_FREE_DLL
    // Read out before remove(), after which m must not be used.
    void* dl = m->dl;
    modules_.remove(h);
    ::dlclose(dl);
    return true;
}

void* ModuleTable::symbol(uint16_t h, const char* name) const
{
    Module* m = modules_.get(h);
    if (!m || !m->dl || !name)
        return nullptr;
    ::dlerror();
    void* sym = ::dlsym(m->dl, name);
    // For the program a symbol from any object in the search is accepted; the check below is for
    // libraries only.
    if (!sym || m->program)
        return sym;
    // dlsym also searches the library's dependencies (libwin16, libc): keep
    // only what the library itself defines.
    link_map* lm = nullptr;
    Dl_info si, li;
    if (::dlinfo(m->dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm || !::dladdr(sym, &si) ||
        !::dladdr(reinterpret_cast<void*>(lm->l_ld), &li))
        return nullptr;
    // l_ld points at the library's own dynamic section, so its load base identifies the library. A
    // symbol with another base comes from a dependency and counts as not found.
    return si.dli_fbase == li.dli_fbase ? sym : nullptr;
}

uint16_t ModuleTable::findByName(const std::string& name) const
{
    // Folder and extension are ignored on both sides, so "C:\LIB\MSND_MP2.DLL" and "msnd_mp2" look
    // for the same module.
    std::string want = stripExtension(baseName(name));
    uint16_t found = 0;
    modules_.forEach([&](uint16_t h, const Module& m) {
        // forEach cannot be stopped early, so the first match is kept by skipping the rest.
        if (found)
            return;
        std::string file = stripExtension(baseName(m.host));
        const char* modName = m.resources ? m.resources->moduleName : nullptr;
        if (strcasecmp(file.c_str(), want.c_str()) == 0 || (modName && strcasecmp(modName, want.c_str()) == 0))
            found = h;
    });
    return found;
}

const res::Entry* findResource(HINSTANCE inst, uint16_t type, const char* nameOrInt)
{
    const res::Table* t = moduleResources(inst);
    if (!t || !nameOrInt)
        return nullptr;
    // This test must precede any read through the pointer: a MAKEINTRESOURCE value is a number,
    // not an address.
    bool byNumber = IS_INTRESOURCE(nameOrInt);
    uint16_t number = 0;
    if (byNumber) {
        number = LOWORD(nameOrInt);
    } else if (nameOrInt[0] == '#') {
        char* end = nullptr;
        unsigned long n = std::strtoul(nameOrInt + 1, &end, 10);
        // "#123" gives 123; "#", "#12x" and "#70000" are refused, the last because it does not fit
        // in 16 bits.
        if (end == nameOrInt + 1 || *end || n > 0xFFFF)
            return nullptr;
        byNumber = true;
        number = uint16_t(n);
    }
    for (uint32_t i = 0; i < t->count; ++i) {
        const res::Entry& e = t->entries[i];
        if (e.type != type)
            continue;
        // An entry with a name is matched by name alone, so a number never finds it, whatever its
        // number field holds.
        if (byNumber ? (!e.name && e.number == number) : (e.name && strcasecmp(e.name, nameOrInt) == 0))
            return &e;
    }
    return nullptr;
}

const res::Table* moduleResources(HINSTANCE inst)
{
    auto* m = kernel().modules.get(inst);
    return m ? m->resources : nullptr;
}

HINSTANCE programInstance() { return kernel().modules.program(); }

const res::ProgramInfo& programInfo()
{
    static const res::ProgramInfo none{};
    const res::ProgramInfo* declared = res::programInfoIn(moduleResources(programInstance()));
    return declared ? *declared : none;
}

std::string moduleDosPath(HINSTANCE inst)
{
    auto& k = kernel();
    // Handle 0 stands for the program.
    auto* m = k.modules.get(inst ? inst : k.modules.program());
    if (!m)
        return "";
    if (auto dos = k.dos.toDos(m->host))
        return *dos;
    // A library outside every drive keeps the name its first LoadLibrary used.
    if (!m->program)
        return m->given;
    // A program outside every drive (a WIN16_DRIVES map elsewhere) still
    // gets a DOS name: the root of C:, where that map puts its files.
    std::string name = upperAscii(baseName(m->host));
    if (!DosNamespace::isValid83(name)) {
        // Cut at the first dot, then to eight characters: "MY PLAYER-2" becomes "MY PLAYE" and,
        // after the loop, "MY_PLAYE".
        name = name.substr(0, name.find('.')).substr(0, 8);
        for (char& c : name)
            if (c == ' ')
                c = '_';
    }
    return "C:\\" + name;
}

}  // namespace win16

using win16::kernel;
using win16::Trace;

// A bare name ("MSND_MP2.DLL") is looked for in the current directory, then
// in the program's; ".DLL" is added to a name without an extension. Under
// the overlay of an installed folder, code comes from that folder only: a
// library the user put in their own folder, or anywhere else, would run
// with the rights of whoever runs the program.
static std::string libraryHostPath(std::string name)
{
    auto& k = kernel();
    const auto code = win16::Overlay::Use::kCode;
    const win16::Overlay* overlay = k.dos.overlay();
    auto loadable = [overlay](const std::string& host) {
        struct stat st;
        return !host.empty() && ::stat(host.c_str(), &st) == 0 && (!overlay || overlay->isShared(host));
    };
    size_t sep = name.find_last_of("\\/:");
    if (name.find('.', sep == std::string::npos ? 0 : sep + 1) == std::string::npos)
        name += ".DLL";
    std::string here = sep != std::string::npos ? k.dos.toHostLenient(name, code) : k.dos.toHost(name, code);
    if (loadable(here))
        return here;
    if (sep == std::string::npos && k.modules.get(k.modules.program())) {
        std::string dir = win16::moduleDosPath(k.modules.program());
        dir = dir.substr(0, dir.rfind('\\') + 1);
        std::string beside = k.dos.toHost(dir + name, code);
        if (loadable(beside) || !overlay)
            return beside;
    }
    if (overlay && !here.empty() && ::access(here.c_str(), F_OK) == 0)
        std::fprintf(stderr, "win16: LoadLibrary %s: %s is not in the installed folder %s: not loaded\n",
                     name.c_str(), here.c_str(), overlay->shared().c_str());
    return overlay ? "" : here;
}

W16API HINSTANCE WINAPI LoadLibrary(LPCSTR name)
{
    std::string given = name ? name : "";
    // An empty or null name becomes an empty host path, which load() answers with code 2. Failures
    // are traced too, with the code in place of a handle.
    HINSTANCE h = kernel().modules.load(given, given.empty() ? "" : libraryHostPath(given));
    Trace::instance().event("loadlib", Trace::quote(given) + " " + std::to_string(h));
    return h;
}

W16API void WINAPI FreeLibrary(HINSTANCE lib)
{
    auto& mods = kernel().modules;
    auto* m = mods.get(lib);
    if (!m || m->program)
        return;
    // Copied first, because release() may destroy the module that holds the string.
    std::string given = m->given;
    mods.release(lib);
    Trace::instance().event("freelib", Trace::quote(given));
}

W16API FARPROC WINAPI GetProcAddress(HINSTANCE lib, LPCSTR name)
{
    if (!name || IS_INTRESOURCE(name))
        return nullptr;  // no export ordinals on this platform
    return reinterpret_cast<FARPROC>(kernel().modules.symbol(lib, name));
}

W16API int WINAPI GetModuleFileName(HINSTANCE inst, LPSTR buf, int size)
{
    if (!buf || size <= 0)
        return 0;
    std::string path = win16::moduleDosPath(inst);
    // size includes the NUL: "C:\MAUDIO" with size 5 gives "C:\M" and returns 4.
    size_t n = std::min(path.size(), size_t(size - 1));
    std::memcpy(buf, path.data(), n);
    buf[n] = '\0';
    return int(n);
}

W16API BOOL WINAPI W16ProgramName(LPSTR buf, int size)
{
    if (!buf || size <= 0)
        return FALSE;
    const char* name = win16::programInfo().identity;
    if (!name) {
        const win16::res::Table* t = win16::moduleResources(win16::programInstance());
        name = t ? t->moduleName : nullptr;
    }
    std::snprintf(buf, size_t(size), "%s", name ? name : "");
    return name && std::strlen(name) < size_t(size);
}

W16API HMODULE WINAPI GetModuleHandle(LPCSTR name)
{
    if (!name)
        return kernel().modules.program();
    // The reference count stays as it is, so a handle from here must not be paired with
    // FreeLibrary.
    return kernel().modules.findByName(name);
}

// The procedure itself serves as its instance thunk, so FreeProcInstance has nothing to release.
W16API FARPROC WINAPI MakeProcInstance(FARPROC proc, HINSTANCE) { return proc; }

W16API void WINAPI FreeProcInstance(FARPROC) {}
