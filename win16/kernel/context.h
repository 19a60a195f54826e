// The kernel's one process-wide object: the DOS namespace and the handle
// tables of files, global memory and modules.
#pragma once

#include <string>

#include "kernel/dospath.h"
#include "kernel/file.h"
#include "kernel/globalmem.h"
#include "kernel/module_table.h"
#include "kernel/profile.h"

namespace win16 {

struct Kernel {
    Kernel();
    DosNamespace dos;
    FileTable files;
    GlobalHeap heap;
    ModuleTable modules;
    ProfileCache profiles;
    ProfileLocks profileLocks;
    bool drivesFromEnv = false;  // WIN16_DRIVES gave the map
    std::string runtimeDir;    // chosen once, on first use
    int instanceLockFd = -1;   // held until the process ends
    int instanceLockPid = 0;
    long long soundLengthMs = -1;  // the length a driver last told (W16SoundLength), -1 none
    bool startedOnFile = false;    // the command line named an existing file
};

// Made on first use and never destroyed, so that libraries unloaded at exit
// and late callers still find it.
Kernel& kernel();

}  // namespace win16
