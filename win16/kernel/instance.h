// The runtime folder rules behind runtimeDir() and acquireInstanceLock().
#pragma once

#include <string>

namespace win16 {

// True for a real folder (not a link) that the user owns and that neither
// group nor others may write to.
bool isPrivateDir(const std::string& dir);
// The folder from the environment, created if missing, or a fresh private
// temporary folder (with a warning on stderr) when it is not private.
std::string chooseRuntimeDir();

}  // namespace win16
