// The module definition (.def): NAME or LIBRARY, and DESCRIPTION. The other
// statements (EXETYPE, STUB, CODE, DATA, HEAPSIZE, STACKSIZE, EXPORTS,
// IMPORTS) are accepted; exports are made by the code itself.
#include <cctype>
#include <fstream>
#include <sstream>

#include "rc/rc.h"

namespace win16::rc {

namespace {

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

ModuleDef parseDefText(std::string_view text, const std::string& name)
{
    ModuleDef def;
    std::istringstream in{std::string(text)};
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        size_t semi = line.find(';');  // comment
        if (semi != std::string::npos)
            line.erase(semi);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        std::string key = upper(word);
        if (key == "NAME" || key == "LIBRARY") {
            std::string module;
            if (!(words >> module))
                throw Error(name, lineNo, key + " needs the module name");
            def.name = upper(module);
        } else if (key == "DESCRIPTION") {
            size_t open = line.find_first_of("'\"");
            if (open == std::string::npos)
                throw Error(name, lineNo, "DESCRIPTION needs a quoted text");
            size_t close = line.find(line[open], open + 1);
            if (close == std::string::npos)
                throw Error(name, lineNo, "DESCRIPTION: missing closing quote");
            def.description = line.substr(open + 1, close - open - 1);
        }
        // anything else (EXPORTS lines included) needs nothing here
    }
    return def;
}

ModuleDef parseDef(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error(path, 0, "cannot open the module definition");
    std::ostringstream ss;
    ss << in.rdbuf();
    return parseDefText(ss.str(), path);
}

}  // namespace win16::rc
