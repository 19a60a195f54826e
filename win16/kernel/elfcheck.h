// Checks that a file is a whole shared library for this machine before
// dlopen sees it in the program: dlopen trusts every table the library
// holds, and a truncated or damaged one crashes the process (SIGBUS or
// SIGSEGV in the loader, in the library's initialisers or at exit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace win16 {

// True when `host` is a regular file holding an ELF shared object of this
// machine's class, byte order and architecture, whose headers, segments,
// dynamic table, string, symbol, hash, relocation and version tables all
// lie where the dynamic linker will read them and agree with each other
// (and with the section headers, when the file has them). `why` says what
// is wrong otherwise. A FIFO or device is refused without blocking.
bool checkSharedLibrary(const std::string& host, std::string& why);

// The same check on the bytes of a library in memory.
bool checkSharedLibraryImage(const uint8_t* data, size_t size, std::string& why);

// Loads the library in a child process exactly as the program will
// (dlopen with `dlopenFlags`, so its initialisers run, then dlclose, so its
// finalisers run) and reports whether that child came through. False, with
// `why`, when dlopen refuses it, when the child crashes or when it does not
// finish within a few seconds. The child has WIN16_TRIAL_LOAD=1 in its
// environment, so that a library can tell the trial from the real load.
bool trialLoad(const std::string& host, int dlopenFlags, std::string& why);

}  // namespace win16
