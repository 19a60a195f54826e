// The program's start: its module, its drive map and its command tail.
#include "kernel/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "kernel/context.h"

namespace win16 {

namespace {

std::string programHostPath(const char* argv0)
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = '\0';
        return buf;
    }
    if (argv0 && ::realpath(argv0, buf))
        return buf;
    return argv0 ? argv0 : "";
}

std::string absoluteHost(const std::string& arg)
{
    if (!arg.empty() && arg[0] == '/')
        return arg;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return arg;
    std::string base = cwd;
    return base == "/" ? "/" + arg : base + "/" + arg;
}

}  // namespace

void initProcess(const char* argv0, const res::Table* resources)
{
    auto& k = kernel();
    std::string exe = programHostPath(argv0);
    size_t slash = exe.rfind('/');
    std::string dir = slash == std::string::npos || slash == 0 ? "/" : exe.substr(0, slash);
    // The program's directory is always C:, also under a WIN16_DRIVES map
    // that does not name C:, so its module file name is a DOS path.
    if (!k.drivesFromEnv)
        k.dos.setDefaultDrives(dir);
    else if (!k.dos.driveRoot('C')) {
        k.dos.setDrive('C', dir);
        k.dos.syncFromHost();
    }
    k.modules.setProgram(exe, resources);
}

std::string commandTail(int argc, char** argv)
{
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        std::string out = arg;
        bool option = arg.size() == 2 && (arg[0] == '-' || arg[0] == '/');
        struct stat st;
        if (!option && !arg.empty() && ::stat(arg.c_str(), &st) == 0)
            if (auto dos = kernel().dos.toDos(absoluteHost(arg)))
                out = *dos;
        if (i > 1)
            tail += ' ';
        tail += out;
    }
    return tail;
}

}  // namespace win16
