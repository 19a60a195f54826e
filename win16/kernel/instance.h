// The runtime folder rules behind runtimeDir() and acquireInstanceLock().
#pragma once

#include <string>

namespace win16 {

// True for a real folder (not a link) that the user owns, mode 0700.
bool isPrivateDir(const std::string& dir);
// The folder from the environment, created mode 0700 with its parents if
// missing. Empty, with `why` saying what is wrong, when it is not private.
std::string chooseRuntimeDir(std::string& why);

}  // namespace win16
