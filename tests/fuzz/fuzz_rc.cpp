// The resource compiler on any resource script and module definition (the
// input split at the first NUL byte), includes looked for in the fuzz folder.
#include <string>
#include <string_view>

#include "fuzz_file.h"
#include "fuzz_targets.h"
#include "rc/rc.h"

int FuzzResourceScript(const uint8_t* data, size_t size)
{
    const std::string& folder = FuzzFolder();
    if (size > (1u << 16))
        return 0;
    std::string_view all((const char*)data, size);
    size_t nul = all.find('\0');
    std::string_view script = all.substr(0, nul), def = nul == all.npos ? "NAME FUZZ\n" : all.substr(nul + 1);
    try {
        win16::rc::Script s = win16::rc::parseScriptText(script, "fuzz.rc", folder);
        win16::rc::ModuleDef d = win16::rc::parseDefText(def, "fuzz.def");
        std::string cpp = win16::rc::emitCpp(s, d, "fuzz.rc");
        if (cpp.empty())
            return 1;
    } catch (const win16::rc::Error& e) {
        if (std::string(e.what()).find("error: ") == std::string::npos)
            return 1;  // every fault names its place and says it is an error
    }
    return 0;
}

#ifdef VORN_FUZZ_MAIN
VORN_FUZZ_ENTRY(FuzzResourceScript)
#endif
