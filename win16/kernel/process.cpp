// The program's start: its module, its drive map and its command tail.
#include "kernel/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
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

// A name with a blank or a control character, where the program's parser
// would end it. Blanks alone name nothing and are skipped by the parser.
bool endsAName(const std::string& arg)
{
    bool cut = false, name = false;
    for (unsigned char c : arg)
        (c <= ' ' ? cut : name) = true;
    return cut && name;
}

// A "/" after the first character, and no drive letter: a host path, not
// an option or a DOS path.
bool isHostPath(const std::string& arg)
{
    bool drive = arg.size() >= 2 && arg[1] == ':' && std::isalpha(static_cast<unsigned char>(arg[0]));
    return !drive && arg.find('/', 1) != std::string::npos;
}

// Where a user's writes to the installed program folder go: the folder the
// program declares, else its module name in lower case.
std::string dataFolder(const res::Table* resources)
{
    const res::ProgramInfo* declared = res::programInfoIn(resources);
    if (declared && declared->dataFolder)
        return declared->dataFolder;
    const bool named = resources && resources->moduleName && *resources->moduleName;
    std::string name = named ? resources->moduleName : "win16";
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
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
    // An installed program folder is shared and read-only to its users:
    // each user's writes to it go to their own folder.
    if (auto overlay = Overlay::forProgramFolder(dir, dataFolder(resources))) {
        overlay->makeUserRoot();
        k.dos.setOverlay(*overlay);
    }
    k.modules.setProgram(exe, resources);
}

std::string commandTail(int argc, char** argv)
{
    std::string tail;
    bool first = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        bool option = arg.size() == 2 && (arg[0] == '-' || arg[0] == '/');
        struct stat st;
        bool names = !option && !arg.empty() && ::stat(arg.c_str(), &st) == 0;
        std::string out = arg;
        if (names || (!option && (endsAName(arg) || isHostPath(arg)))) {
            if (auto dos = kernel().dos.toDos(absoluteHost(arg))) {
                out = *dos;
                kernel().startedOnFile = kernel().startedOnFile || names;
            } else if (endsAName(arg)) {
                std::fprintf(stderr,
                             "win16: \"%s\" lies outside every drive, so it has no DOS name; "
                             "it is left out of the command line\n",
                             arg.c_str());
                continue;
            }
        }
        if (!first)
            tail += ' ';
        tail += out;
        first = false;
    }
    return tail;
}

}  // namespace win16
