// The table of operations between the layer's core and the host windowing
// system. The core decides what happens (windows, controls, menus, modal
// loops, timers); a backend only shows it and reports the user's input.
// `headless` keeps everything in memory; `qt` is a plugin (libwin16qt.so
// beside libwin16.so) loaded with dlopen and reached only through this
// interface, so headless runs never load Qt.
//
// Threading: every call comes from the program's one thread; a backend
// that runs threads of its own hands their results back in waitForInput.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gdi/surface.h"

namespace win16::backend {

constexpr int kInterfaceVersion = 4;

// A top-level window of the layer (a dialog box, a message box's window is
// never created here: message boxes come through beginMessageBox).
struct WindowInfo {
    uint16_t hwnd = 0;
    uint16_t owner = 0;  // 0: none
    std::string caption;
    int x = 0, y = 0;                       // screen position of the frame, pixels
    int clientWidth = 0, clientHeight = 0;  // pixels, without the menu bar
    uint32_t style = 0;                     // WS_* and DS_* bits
};

// A menu as the core holds it, copied for showing. Texts keep their "&"
// mnemonics; a pop-up's id is its HMENU.
struct MenuItemView {
    enum Kind { Command, Separator, Popup };
    Kind kind = Command;
    uint16_t id = 0;
    std::string text;
    bool checked = false;
    bool grayed = false;
    std::vector<MenuItemView> items;  // Popup only
};

enum class ShowState { Hidden, Normal, Minimized };
enum class CursorShape { Arrow, Wait };

struct MessageBoxInfo {
    uint16_t box = 0;    // token the result names
    uint16_t owner = 0;  // 0: ownerless (the whole program waits)
    std::string caption;
    std::string text;     // "\r" is a line break
    uint16_t style = 0;   // MB_* bits
    std::vector<int> buttons;  // results in the order shown (IDOK, IDCANCEL, ...)
    int defaultButton = 0;     // index into buttons
    // The box as the layer draws it (caption excluded), for backends that
    // show the layer's own pixels.
    const gdi::Surface* image = nullptr;
};

// What a top-level window says in words: the texts of its visible static
// controls and its first visible scroll bar, in the order of its controls.
// For a backend that shows a window as a line of text instead of pixels.
// One control of a window as assistive technology sees it.
struct ControlWords {
    enum Role { PushButton, CheckBox, RadioButton, Group, Slider, Text, Edit, ComboBox };
    Role role = Text;
    int id = 0;
    std::string name;          // the control's text without its "&"; a combo box's label
    std::string value;         // an edit's text, a combo box's entry
    bool enabled = true;
    bool focused = false;
    bool checked = false;
    int left = 0, top = 0, right = 0, bottom = 0;  // client pixels
    int min = 0, max = 0, pos = 0;                 // Slider
    int caret = 0, selStart = 0, selEnd = 0;       // Edit: caret and selection, in characters
};

struct WindowWords {
    std::vector<std::string> texts;
    bool hasScroll = false;
    int scrollMin = 0, scrollMax = 0, scrollPos = 0;
    long long lengthMs = -1;  // the main window's sound, as its driver told it; -1 unknown
    int readout = -1;         // the index in texts of the main window's declared time read-out; -1 none
    std::vector<ControlWords> controls;  // in the window's order
};

struct FileFilter {
    std::string description;
    std::string pattern;  // "*.MP2", may hold several patterns separated by ";"
};

struct FileDialogInfo {
    uint16_t dialog = 0;  // token the result names
    uint16_t owner = 0;
    bool save = false;
    std::string title;
    std::string initialDir;      // DOS view
    std::string initialDirHost;  // the same directory on the host; under an
                                 // overlay a private folder listing it whole
    bool listingOnly = false;    // initialDirHost is for listing: nothing is
                                 // made, renamed or deleted through the dialog
    std::string fileText;        // initial text of the name field
    std::vector<FileFilter> filters;
    int filterIndex = 1;  // from 1
    uint32_t flags = 0;   // OFN_* bits
    // What the list shows in initialDirHost: the files by these names (of
    // that folder, sorted), every folder, and nothing else; the core chose
    // them by `listPattern` (a wildcard typed into the name field, or the
    // chosen filter's patterns).
    std::string listPattern;
    std::vector<std::string> listedFiles;
};

// Keys the core understands; characters come as Char events.
enum class Key { Enter, Escape, Tab, Backspace, Delete, Left, Right, Home, End, Up, Down, PageUp, PageDown };

// What the desktop's media widgets ask of the program: the core posts the
// command the program declared for it.
enum class MediaCommand : uint8_t { None, Play, Stop, OpenPath };

struct InputEvent {
    enum Type {
        MouseDown,    // hwnd, x, y: client pixels of the top-level window
        MouseUp,
        MouseMove,
        KeyPress,     // hwnd, key, shift, alt
        Char,         // hwnd, ch, alt (Alt and a letter: a mnemonic)
        MenuCommand,  // hwnd, id: a command item was chosen
        Close,        // hwnd: close asked for (system menu, title bar button)
        Minimize,     // hwnd
        Restore,      // hwnd
        BoxResult,    // box, result: the message box ended with this button
        FileResult,   // dialog, path (DOS or host form), filterIndex; or cancel
        FileFilter,   // dialog, filterIndex: another filter was chosen
        FileFolder,   // dialog, path (host): the user went to that folder in the dialog
        Quit,         // the host asks the program to end (session end)
        Drop,         // hwnd, x, y, paths: host files dropped on the window
        Command,      // media, path, thenMedia: the program's command for
                      // `media` posted to its main window as another program
                      // would, and the one for thenMedia after it; a path (host
                      // form) goes as the address of its DOS form in lParam
        Seek,         // positionMs: the main window's scroll bar moved to that
                      // time, as a person drags its thumb there
    };
    Type type = MouseMove;
    uint16_t hwnd = 0;
    int x = 0, y = 0;
    Key key = Key::Enter;
    char ch = 0;
    bool shift = false;  // modifiers held with a key
    bool alt = false;
    uint16_t id = 0;
    MediaCommand media = MediaCommand::None;      // Command
    MediaCommand thenMedia = MediaCommand::None;  // Command
    uint16_t box = 0;
    uint16_t dialog = 0;
    int result = 0;
    bool cancel = false;
    std::string path;
    int filterIndex = 0;
    int64_t positionMs = 0;  // Seek
    std::vector<std::string> paths;  // Drop
};

// The program as a media player to the desktop, from its declaration.
struct MediaPlayer {
    std::string identity;      // the name the desktop shows
    std::string busName;       // its name's last element on the session bus
    std::string desktopEntry;  // the module name in lower case
    bool opens = true;         // it takes a file to open (a declared OPENPATH)
    bool pauses = true;        // Stop keeps a position Play resumes at (a declared POSITION)
};

// The program's main window as a desktop media widget shows it, read by
// the layer from what the window shows and answers (user/mediawatch.cpp).
struct MediaState {
    uint16_t hwnd = 0;         // 0: no main window yet
    std::string name;          // the open file's name, from the title; empty: none
    std::string hostPath;      // the file's host path; empty: not known
    bool canPlay = false;      // a file is open and Play takes it
    bool playing = false;      // playing, or a stop not yet carried out
    bool atStart = true;       // the position is at its first (or last) step
    int64_t positionMs = 0;    // the time read-out
    int64_t lengthMs = -1;     // the file's length once the read-outs tell it; -1: not yet
    bool modal = false;        // a message box or file dialog waits for its answer
    bool stopCloses = false;   // the program was started on a named file: its play
                               // ends the run, so a Stop closes the window
    unsigned seeks = 0;        // counts the moves asked for by Seek events, once done
    // From the file's tags (empty, 0: none); the title falls back to the
    // host name without its extension.
    std::string title, artist, album;
    int trackNumber = 0;
    std::string artPath;       // the cover as a host file; empty: none
    bool operator==(const MediaState&) const = default;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;

    virtual void createWindow(const WindowInfo& info) = 0;
    virtual void destroyWindow(uint16_t hwnd) = 0;
    virtual void setCaption(uint16_t hwnd, const std::string& caption) = 0;
    // The whole menu bar again after any change; empty items: no menu bar.
    virtual void setMenu(uint16_t hwnd, const std::vector<MenuItemView>& bar) = 0;
    // The client area changed in `dirty` (never empty); `client` stays valid
    // until the next call for this window. Only while showsPictures.
    virtual void present(uint16_t hwnd, const gdi::Surface& client,
                         const std::vector<gdi::Rect>& dirty) = 0;
    virtual void show(uint16_t hwnd, ShowState state) = 0;
    // With every present: the window's words as they are now.
    virtual void describe(uint16_t hwnd, const WindowWords& words)
    {
        (void)hwnd;
        (void)words;
    }
    virtual void setCursor(CursorShape shape) = 0;

    // Modal boxes: the core runs the modal loop and ends the box when a
    // BoxResult arrives (or a script answers it).
    virtual void beginMessageBox(const MessageBoxInfo& info) = 0;
    virtual void endMessageBox(uint16_t box) = 0;

    // The core checks a FileResult by the dialog's rules; when the result is
    // refused it shows a message box and the dialog stays open (the backend
    // keeps or re-shows it), else it calls endFileDialog.
    virtual void beginFileDialog(const FileDialogInfo& info) = 0;
    virtual void endFileDialog(uint16_t dialog) = 0;
    // The open dialog's folder or list changed (a wildcard confirmed, another
    // filter, another folder): the backend shows `info` as it now stands.
    virtual void updateFileDialog(const FileDialogInfo& info) { (void)info; }

    // Waits up to timeoutMs (negative: without limit, 0: only what is there)
    // and appends the input that arrived. Returns false when the host can no
    // longer deliver input (its windows are gone).
    virtual bool waitForInput(int timeoutMs, std::vector<InputEvent>& out) = 0;

    virtual void beep(unsigned type) { (void)type; }

    // Makes every later wait for input also end when `fd` is readable (the
    // socket other programs reach this process through). False when the
    // backend cannot: the caller then keeps its waits short and looks itself.
    virtual bool wakeOnReadable(int fd)
    {
        (void)fd;
        return false;
    }

    // The keyboard focus goes to this top-level window (a modal dialog as it
    // opens, its owner when it closes).
    virtual void activate(uint16_t hwnd) { (void)hwnd; }
    // Opens the pop-up at `position` of the window's menu bar, chosen from
    // the keyboard. True when the backend shows it and reports the item
    // chosen as a MenuCommand; false leaves the menu's keys to the core.
    virtual bool openMenu(uint16_t hwnd, int position)
    {
        (void)hwnd;
        (void)position;
        return false;
    }
    // The exit status of a run whose program returned `code`.
    virtual int exitStatus(int code) { return code; }
    // Whether a person sees and answers the boxes (not so in a scripted run).
    virtual bool hasUser() const { return true; }
    // Whether the windows' pixels are shown. A backend that shows only
    // their words (and their captions, menus and boxes) says no: the core
    // then paints nothing until a picture is asked for.
    virtual bool showsPictures() const { return true; }
    // Whether the windows are on a desktop, where another program's window
    // (the help viewer) can be seen beside them.
    virtual bool onDesktop() const { return false; }
    // The program declared itself a media player: a backend that can show
    // it to the desktop's media widgets does so from now on (watchesMedia)
    // and gets the main window's MediaState whenever it changes.
    virtual void mediaPlayer(const MediaPlayer& player) { (void)player; }
    virtual bool watchesMedia() const { return false; }
    virtual void mediaState(const MediaState& state) { (void)state; }
};

// The backend in use; headless until start-up selects another.
Backend& current();
void install(std::unique_ptr<Backend> backend);

std::unique_ptr<Backend> createHeadless();

// Start-up's choice by WIN16_BACKEND ("qt", "headless", "auto"): qt loads
// the plugin; auto takes it only with DISPLAY or WAYLAND_DISPLAY set and
// the plugin present. Writes the reason to stderr when "qt" was asked for
// and cannot be had, and then runs on `headless()`, as it does when the
// plugin is not wanted. `program` is the program's module name, which
// names it to the desktop. With `late` the plugin is loaded at the
// program's first wait for input (deferred.h) instead of now.
using HeadlessMaker = std::function<std::unique_ptr<Backend>()>;
std::unique_ptr<Backend> select(const std::string& choice, const std::string& program,
                                const HeadlessMaker& headless, bool late);

}  // namespace win16::backend

// The plugin's factory, exported by libwin16qt.so: a new backend, or null
// when the interface version differs or no display can be opened. Its
// windows are the program's `programName` (the module name) to the desktop.
extern "C" {
typedef win16::backend::Backend* (*Win16CreateBackendFn)(int interfaceVersion, const char* programName);
}
#define WIN16_BACKEND_FACTORY "Win16CreateQtBackend"
#define WIN16_BACKEND_PLUGIN "libwin16qt.so"
