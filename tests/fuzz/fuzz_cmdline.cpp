// The layer's conversion of host arguments into the DOS command tail, on
// any arguments (the input split at NUL bytes).
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "kernel/process.h"

int FuzzCommandLine(const uint8_t* data, size_t size)
{
    static bool started = (win16::initProcess(nullptr, nullptr), true);
    (void)started;
    if (size > 4096)
        return 0;
    std::vector<std::string> args = {"maudio"};
    std::string all((const char*)data, size);
    for (size_t at = 0; at <= all.size();) {
        size_t nul = all.find('\0', at);
        if (nul == std::string::npos)
            nul = all.size();
        args.push_back(all.substr(at, nul - at));
        at = nul + 1;
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::string tail = win16::commandTail((int)args.size(), argv.data());
    if (tail.find('\0') != std::string::npos)
        return 1;
    // An option passes as it is.
    for (size_t i = 1; i < args.size(); i++)
        if (args[i].size() == 2 && (args[i][0] == '-' || args[i][0] == '/') && tail.find(args[i]) == std::string::npos)
            return 1;
    return 0;
}

#ifdef VORN_FUZZ_MAIN
VORN_FUZZ_ENTRY(FuzzCommandLine)
#endif
