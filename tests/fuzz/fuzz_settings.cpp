// The settings calls on any settings file: every section and key the file
// lists can be read, and a value written reads back.
#include <string.h>
#include <sys/stat.h>

#include <windows.h>

#include <string>
#include <vector>

#include "fuzz_file.h"
#include "fuzz_targets.h"
#include "kernel/process.h"

namespace {

// The names of a NUL-separated list ("A\0B\0\0").
std::vector<std::string> Names(const char* list, int len)
{
    std::vector<std::string> out;
    for (int at = 0; at < len; at += (int)strlen(list + at) + 1)
        out.push_back(list + at);
    return out;
}

}  // namespace

int FuzzSettings(const uint8_t* data, size_t size)
{
    static bool started = (win16::initProcess(nullptr, nullptr), true);
    (void)started;
    if (size > (1u << 16))
        return 0;
    static char list[1 << 17], value[256];
    const char* file = FuzzInputFile(data, size);
    int n = GetPrivateProfileString(NULL, NULL, "", list, sizeof list, file);
    if (n < 0 || n >= (int)sizeof list)
        return 1;
    std::vector<std::string> sections = Names(list, n);
    for (size_t s = 0; s < sections.size() && s < 16; s++) {
        n = GetPrivateProfileString(sections[s].c_str(), NULL, "", list, sizeof list, file);
        if (n < 0 || n >= (int)sizeof list)
            return 1;
        for (const std::string& key : Names(list, n)) {
            int got = GetPrivateProfileString(sections[s].c_str(), key.c_str(), "", value, sizeof value, file);
            if (got < 0 || got >= (int)sizeof value || value[got] != '\0')
                return 1;
            GetPrivateProfileInt(sections[s].c_str(), key.c_str(), 7, file);
        }
    }
    if (!WritePrivateProfileString("Fuzz Section", "Key", "value = with blanks", file))
        return 0;  // a settings file the layer will not replace
    GetPrivateProfileString("fuzz section", "KEY", "", value, sizeof value, file);
    return strcmp(value, "value = with blanks") == 0 ? 0 : 1;
}

#ifdef VORN_FUZZ_MAIN
VORN_FUZZ_ENTRY(FuzzSettings)
#endif
