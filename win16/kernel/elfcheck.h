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

// Lets the system's dynamic linker map and relocate the library in a child
// process of its own (as "ldd -r" does, without running any of its code).
// False when that child fails or crashes: damaged relocations or symbol
// tables would otherwise crash dlopen here. True too when no dynamic linker
// is known, so that the check never refuses a good library for its own sake.
bool loaderAccepts(const std::string& host, std::string& why);

}  // namespace win16
