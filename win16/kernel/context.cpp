#include "kernel/context.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstdio>

namespace win16 {

// Until initProcess names the program's directory, C: is the current
// directory; WIN16_DRIVES replaces the whole map.
Kernel::Kernel()
{
    const char* drives = std::getenv("WIN16_DRIVES");
    if (drives && *drives) {
        drivesFromEnv = dos.setDrivesFromMap(drives);
        if (drivesFromEnv)
            return;
        std::fprintf(stderr, "win16: WIN16_DRIVES=\"%s\" names no drive (expected C=/host/dir;D=/other)\n", drives);
    }
    char cwd[PATH_MAX];
    dos.setDefaultDrives(::getcwd(cwd, sizeof cwd) ? cwd : "/");
}

Kernel& kernel()
{
    static Kernel* k = new Kernel;
    return *k;
}

}  // namespace win16
