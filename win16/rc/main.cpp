// w16rc FILE.rc -o OUT.cpp [--def FILE.def] [--depfile OUT.d]
// The layer's resource compiler: see rc.h.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "rc/rc.h"

namespace {

// Returns the exit status for a bad command line; failures of the work itself give 1.
int usage()
{
    std::cerr << "usage: w16rc FILE.rc -o OUT.cpp [--def FILE.def] [--depfile OUT.d]\n";
    return 2;
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Tested after close(), so that a failed open, a failed write and a failed last flush are all
    // seen here.
    if (!out) {
        std::cerr << "w16rc: cannot write " << path << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string rcPath, outPath, defPath, depPath;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Stores the next argument and moves i past it, so the loop doesn't read it again as an
        // option or a script name. It gives false when the option is the last argument.
        auto value = [&](std::string& slot) {
            if (i + 1 >= argc)
                return false;
            slot = argv[++i];
            return true;
        };
        if (a == "-o") {
            if (!value(outPath)) return usage();
        } else if (a == "--def") {
            if (!value(defPath)) return usage();
        } else if (a == "--depfile") {
            if (!value(depPath)) return usage();
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "w16rc: unknown option " << a << "\n";
            return usage();
        } else if (rcPath.empty()) {
            rcPath = a;
        } else {
            return usage();
        }
    }
    if (rcPath.empty() || outPath.empty())
        return usage();

    try {
        win16::rc::Script script = win16::rc::parseScript(rcPath);
        win16::rc::ModuleDef def;
        if (!defPath.empty()) {
            def = win16::rc::parseDef(defPath);
            // With this the depfile names the .def as well, so a change to it can trigger a
            // rebuild.
            script.dependencies.push_back(defPath);
        }
        // Without a name from a .def, the script's own serves: dir/app.rc gives APP.
        if (def.name.empty()) {
            def.name = std::filesystem::path(rcPath).stem().string();
            for (char& c : def.name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        std::string source = std::filesystem::path(rcPath).filename().string();
        if (!writeFile(outPath, win16::rc::emitCpp(script, def, source)))
            return 1;
        // absolute, as the build tool reads them from its own directory
        for (std::string& d : script.dependencies)
            d = std::filesystem::absolute(d).lexically_normal().string();
        if (!depPath.empty() && !writeFile(depPath, win16::rc::emitDepfile(outPath, script.dependencies)))
            return 1;
    } catch (const win16::rc::Error& e) {
        std::cerr << e.what() << "\n";
        // Removes an output of an earlier run too, so that a failed compile doesn't leave a file
        // that looks up to date.
        std::remove(outPath.c_str());
        return 1;
    }
    return 0;
}
