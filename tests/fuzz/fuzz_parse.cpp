// The command line parser on any command tail.
#include <string.h>

#include <string>

#include "app/maudio.h"
#include "fuzz_targets.h"

// Parses the input as a command tail, then checks that the flags are 0 or 1 and that DefPlay is
// terminated, free of blanks and, with DoDef set, taken from the tail.
int FuzzParse(const uint8_t* data, size_t size)
{
    std::string tail((const char*)data, size);
    // Cut at the first NUL, so the later find searches only what Parse could see.
    tail = tail.substr(0, strlen(tail.c_str()));
    hiding = nomenu = DoDef = 0;
    memset(DefPlay, 0, sizeof DefPlay);
    int16_t tooLong = Parse(tail.c_str());
    if (hiding > 1 || nomenu > 1 || DoDef > 1 || tooLong > 1)
        return 1;
    if (memchr(DefPlay, 0, sizeof DefPlay) == NULL)
        return 1;
    for (const char* p = DefPlay; *p; p++)
        if ((unsigned char)*p <= ' ')
            return 1;
    if (DoDef && (DefPlay[0] == 0 || tail.find(DefPlay) == std::string::npos))
        return 1;
    return 0;
}

#ifdef VORN_FUZZ_MAIN
VORN_FUZZ_ENTRY(FuzzParse)
#endif
