// Start-up services of the kernel for Win16Start: the program's module and
// drive map, the DOS command tail, and the single-instance lock.
#pragma once

#include <windows.h>

#include <string>

#include "core/resources.h"
#include "kernel/module.h"

namespace win16 {

// Records the program's host path (from /proc/self/exe, else argv0), sets the
// default drive map (C: = the program's directory, Z: = /) unless
// WIN16_DRIVES is set, and registers the program module with its resources;
// programInstance() then gives its handle.
void initProcess(const char* argv0, const res::Table* resources);

// The DOS command tail: the arguments joined by one blank. An argument that
// is an option ("-X" or "/X") stays as it is; one that names an existing host
// file or directory becomes its DOS path. So does any other argument with a
// blank, a control character or a "/" inside: its missing names get aliases
// that no existing file has, so that it is never split into another file's
// name. The rest pass unchanged, as do host paths outside every drive, but
// for one with a blank or control character: that is left out, with a
// warning on stderr.
std::string commandTail(int argc, char** argv);

// Takes the lock "<runtime dir>/<moduleName>.lock" for this process's whole
// life. 0 when no other copy holds it, else a nonzero handle standing for
// the copy that runs (the program's hPrevInstance). A lock that cannot be
// opened, or is not a plain file of the user's own with one name (a link,
// a folder, a pipe), ends the process with a message on stderr and exit
// status 2: a copy that locked another file would run beside the first.
HINSTANCE acquireInstanceLock(const char* moduleName);

// The private per-user runtime folder (WIN16_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/win16, else /tmp/win16-<uid>), created mode 0700. A folder
// that is not the user's own with mode 0700 ends the process with a message
// on stderr and exit status 2.
std::string runtimeDir();

}  // namespace win16
