// The automation script reader on any script text.
#include <string>

#include "core/script.h"
#include "fuzz_targets.h"

// Parses the input as a script and checks that each action's line number lies within the text.
int FuzzScript(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    std::string text((const char*)data, size);
    win16::Script s = win16::parseScript(text);
    // Text without a newline still counts as one line.
    long lines = 1;
    for (char c : text)
        lines += c == '\n';
    for (const win16::ScriptAction& a : s.actions)
        if (a.line < 1 || a.line > lines)
            return 1;
    return 0;
}

#ifdef VORN_FUZZ_MAIN
VORN_FUZZ_ENTRY(FuzzScript)
#endif
