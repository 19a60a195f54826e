// The layer's resource compiler: reads a resource script (.rc) and the
// module definition (.def) and writes a C++ source file that holds the
// compiled resources as the tables of core/resources.h.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace win16::rc {

// How deep parentheses and prefix operators may nest in an expression (of
// an #if, or of a number in a statement): deeper is an error, not a stack
// run out.
constexpr int kMaxExpressionNesting = 256;

// A fault in the input, with the place it was found.
class Error : public std::runtime_error {
public:
    Error(std::string file, int line, const std::string& message)
        : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": error: " + message),
          file_(std::move(file)), line_(line) {}
    const std::string& file() const { return file_; }
    int line() const { return line_; }

private:
    std::string file_;
    int line_;
};

struct Control {
    std::string cls;   // "BUTTON", "EDIT", ... (upper case) or the class as written
    std::string text;
    uint16_t id = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t style = 0;
};

struct DialogRes {
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t style = 0;
    std::string caption;
    bool hasMenu = false;
    std::string menu;  // upper case, or "#n"
    bool hasFont = false;
    std::string font;
    int16_t pointSize = 0;
    std::vector<Control> items;
};

struct MenuNode {
    uint16_t flags = 0;  // MF_POPUP, MF_SEPARATOR, MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_HELP ...
    uint16_t id = 0;
    std::string text;
    std::vector<MenuNode> items;
};

struct AccelEntry {
    uint8_t flags = 0;  // res::kAccelVirtKey, kAccelShift ...
    uint16_t key = 0;
    uint16_t cmd = 0;
};

struct ProgramInfoRes {
    std::string identity, busName, dataFolder, desktopEntry;  // empty: not declared
    uint16_t play = 0, stop = 0, openPath = 0, position = 0, readout = 0, busyQuery = 0;
    std::vector<uint16_t> textCommands, textAnswers;
};

struct Resource {
    uint16_t type = 0;        // win16::res::Type
    std::string name;         // upper case; empty when named by number
    uint16_t number = 0;
    DialogRes dialog;         // kDialog
    std::vector<MenuNode> menu;  // kMenu: the items of the bar
    std::vector<AccelEntry> accels;  // kAccelerators
    ProgramInfoRes program;      // kProgramInfo
    std::vector<uint8_t> bytes;  // kBitmap, kIcon, kCursor (file bytes), kString (the text)
};

struct Script {
    std::vector<Resource> resources;
    std::vector<std::string> dependencies;  // included files, bitmaps, icons, cursors
};

// Parses a script file; includes and resource files are found relative to
// the script's folder. Throws Error.
Script parseScript(const std::string& path);
// Parses script text; `name` is used in messages, `baseDir` for includes.
Script parseScriptText(std::string_view text, const std::string& name, const std::string& baseDir);

struct ModuleDef {
    std::string name;         // NAME or LIBRARY
    std::string description;  // DESCRIPTION
};
ModuleDef parseDef(const std::string& path);
ModuleDef parseDefText(std::string_view text, const std::string& name);

// The C++ source of the resource table.
std::string emitCpp(const Script& script, const ModuleDef& def, const std::string& sourceName);
// A make-style dependency file for `target`.
std::string emitDepfile(const std::string& target, const std::vector<std::string>& deps);

// Values of the platform's style constants (WS_*, DS_*, BS_*, ...) known
// to every script; false for an unknown name.
bool builtinConstant(std::string_view name, int64_t& value);
// The names of all of them, in the order of the table.
std::vector<std::string_view> builtinConstantNames();

}  // namespace win16::rc
