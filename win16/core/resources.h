// Compiled resources of one module, as the resource compiler (win16/rc)
// emits them from a .rc script and the layer reads them at run time.
#pragma once

#include <cstdint>

namespace win16::res {

// Resource types, with the platform's numbers.
enum Type : uint16_t {
    kCursor = 1,
    kBitmap = 2,
    kIcon = 3,
    kMenu = 4,
    kDialog = 5,
    kString = 6,
    kAccelerators = 9,
    kRcData = 10,
    // The layer's own, above the platform's numbers.
    kProgramInfo = 0x100,
};

struct DialogItem {
    const char* cls;   // "BUTTON", "SCROLLBAR", "STATIC", "EDIT", "COMBOBOX", ...
    const char* text;  // never null
    uint16_t id;
    int16_t x, y, cx, cy;  // dialog units
    uint32_t style;
};

struct Dialog {
    int16_t x, y, cx, cy;  // dialog units
    uint32_t style;
    const char* caption;  // never null
    const char* menu;     // menu resource name, or null
    const char* font;     // face name, or null for the system font
    int16_t pointSize;
    const DialogItem* items;
    uint16_t count;
};

// A menu template: a pop-up item has children, a command item an id.
struct MenuItem {
    uint16_t flags;  // MF_POPUP, MF_SEPARATOR, MF_CHECKED, MF_GRAYED, MF_HELP ...
    uint16_t id;
    const char* text;  // never null; "" for a separator
    const MenuItem* items;
    uint16_t count;
};

struct Menu {
    const MenuItem* items;
    uint16_t count;
};

// One key of an accelerator table: a character as typed, or with
// kAccelVirtKey a virtual key and the Shift, Ctrl and Alt it needs.
constexpr uint8_t kAccelVirtKey = 0x01, kAccelNoInvert = 0x02, kAccelShift = 0x04, kAccelControl = 0x08,
                  kAccelAlt = 0x10;

struct Accel {
    uint8_t flags;
    uint16_t key;
    uint16_t cmd;  // the WM_COMMAND id the key gives
};

struct Accelerators {
    const Accel* items;
    uint16_t count;
};

// What a program declares of itself (PROGRAMINFO): what the layer's views
// of it (the terminal view, the desktop's media widgets) may ask of it, and
// which of its messages carry a text to another process and which way. An
// id of 0 declares nothing.
struct ProgramInfo {
    const char* identity;  // the name the desktop shows, or null
    const char* busName;   // the media player's name on the session bus, or null: none
    uint16_t play, stop;   // WM_COMMAND ids
    uint16_t openPath;     // WM_COMMAND id whose lParam is the DOS path of a file to open
    uint16_t position;     // control id: the scroll bar of the position
    uint16_t readout;      // control id: the static text of the time ("M:SS.hh")
    uint16_t busyQuery;    // message whose lParam slot is answered with the busy file's path, 0 idle
    // WM_COMMAND ids whose lParam is a text for the window (openPath among them).
    const uint16_t* textCommands;
    uint16_t textCommandCount;
    // Messages, only sent, whose lParam slot is answered with the address of
    // a text (busyQuery among them).
    const uint16_t* textAnswers;
    uint16_t textAnswerCount;
    // The folder under $XDG_DATA_HOME that takes a user's writes to an
    // installed program folder (programs that share files name the same);
    // null: the module name in lower case.
    const char* dataFolder;
    // The name of the program's desktop entry (its .desktop file without
    // the suffix); null: the module name in lower case.
    const char* desktopEntry;
};

struct Entry {
    uint16_t type;     // Type
    const char* name;  // upper-cased name, or null when named by number
    uint16_t number;   // the number when name is null
    const void* data;  // Dialog*, Menu*, Accelerators*, ProgramInfo*, or the bytes of a .bmp / .ico file / string
    uint32_t size;     // byte count for bitmaps, icons, cursors, strings and raw data
};

struct Table {
    const char* moduleName;   // NAME of the module definition, in upper case
    const char* description;  // DESCRIPTION of the module definition
    const Entry* entries;
    uint32_t count;
};

// The PROGRAMINFO of a module's resources, or null.
inline const ProgramInfo* programInfoIn(const Table* t)
{
    for (uint32_t i = 0; t && i < t->count; ++i)
        if (t->entries[i].type == kProgramInfo)
            return static_cast<const ProgramInfo*>(t->entries[i].data);
    return nullptr;
}

}  // namespace win16::res

// Every module built with resources defines this; the layer finds it in a
// library with dlsym and is handed it by the program's start-up stub.
extern "C" __attribute__((visibility("default"))) const win16::res::Table* Win16ModuleResources();
