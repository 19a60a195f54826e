// Checks that a file is a complete shared library for this machine before
// dlopen sees it: dlopen maps segments without checking them against the
// file size, and a truncated library then crashes the process (SIGBUS).
#pragma once

#include <string>

namespace win16 {

// True when `host` is an ELF shared object of this machine's class, byte
// order and architecture whose headers, segments and dynamic table all lie
// inside the file. `why` says what is wrong otherwise.
bool checkSharedLibrary(const std::string& host, std::string& why);

}  // namespace win16
