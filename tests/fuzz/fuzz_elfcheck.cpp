// The check of a shared library's headers and tables on any bytes.
#include <string>

#include "fuzz_targets.h"
#include "kernel/elfcheck.h"

int FuzzElfCheck(const uint8_t* data, size_t size)
{
    std::string why;
    bool whole = win16::checkSharedLibraryImage(data, size, why);
    return whole == why.empty() ? 0 : 1;  // a refusal always says why
}

#ifdef VORN_FUZZ_MAIN
VORN_FUZZ_ENTRY(FuzzElfCheck)
#endif
