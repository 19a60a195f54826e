// The automation script: one action a line (see docs/automation.md). Parsing
// only; the user module applies the actions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win16 {

struct ScriptAction {
    enum Kind {
        Wait, Click, Menu, Command, Scroll, TypeText, Pick, Close, Box, File, FileCancel, Filter,
        Minimize, Restore, Snapshot,
    };
    Kind type = Wait;
    int line = 0;
    long a = 0;         // MS, ID, CODE, N
    long b = 0;         // POS, N
    bool hasB = false;  // scroll with POS
    bool hasText = false;
    std::string text;   // TEXT, PATH
    std::string name;   // the action's word as written
};

struct Script {
    std::vector<ScriptAction> actions;
    std::vector<std::string> errors;  // "line N: ..."
};

Script parseScript(const std::string& text);
// Reads and parses the file. A file that cannot be read, a folder, a FIFO or
// device, and a file of more than 16 MB are errors.
Script loadScript(const std::string& path);

}  // namespace win16
