// Windows of the layer: one table of 16-bit handles for top-level windows
// (dialog boxes, message boxes, file dialogs) and their child controls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/handle_table.h"
#include "gdi/surface.h"

namespace win16::user {

enum class Kind { Generic, Dialog, Button, ScrollBar, Static, Edit, ComboBox, MessageBox, FileDialog };

struct Window {
    HWND hwnd = 0;
    HWND parent = 0;  // child controls: the dialog; top-level: 0
    HWND owner = 0;   // top-level only
    Kind kind = Kind::Generic;
    uint32_t style = 0;
    uint16_t id = 0;
    std::string text;
    std::string templateName;
    HINSTANCE inst = 0;

    gdi::Rect rect;  // child: in the parent's client pixels; top-level: frame on the screen
    int clientWidth = 0, clientHeight = 0;  // top-level: without the menu bar

    WNDPROC proc = nullptr;
    W16DLGPROC dlgProc = nullptr;
    bool enabled = true;
    bool visible = false;
    bool iconic = false;
    bool destroying = false;
    bool hostShown = false;  // the backend has been told of this window (top-level)
    bool acceptsFiles = false;  // DragAcceptFiles: gets WM_DROPFILES
    HMENU menu = 0;
    std::vector<HWND> children;

    // Painting: the update region as one rectangle, in client pixels.
    bool invalid = false;
    bool eraseNeeded = false;
    gdi::Rect update;
    gdi::Surface surface;  // top-level: the client area (or the icon while iconic), while painting
    std::vector<gdi::Rect> dirty;  // changed since the last present
    bool wordsChanged = false;     // top-level: changed since its words were last described

    // Dialog box state.
    LONG msgResult = 0;
    bool ended = false;
    int endResult = 0;
    HWND focus = 0;

    // Control state.
    int check = 0;          // buttons
    bool pressed = false;   // buttons: held down; scroll bars: a part held
    bool mouseInside = false;
    int sbMin = 0, sbMax = 100, sbPos = 0;  // scroll bars
    int sbPart = 0;         // the part held (gdi::ScrollPart as int)
    bool tracking = false;  // thumb dragged
    int trackPos = 0;
    int trackGrab = 0;      // pixel offset of the mouse within the thumb
    std::vector<std::string> items;  // combo box entries
    int curSel = -1;
    bool dropped = false;
    int listHot = -1;       // combo box: the dropped list's highlighted entry
    int limit = 0;          // edit: EM_LIMITTEXT (0: no limit)
    int caret = 0;
    int selAnchor = -1;     // edit: the other end of the selection from the caret, -1: none
    int result = 0;         // message box / file dialog result
    std::vector<int> buttons;  // message box: results of its buttons
    HICON icon = 0;         // SS_ICON, message box icon
    void* extra = nullptr;  // file dialog session
};

HandleTable<Window>& windows();
Window* getWindow(HWND h);

// Creation and destruction (children first); sends WM_DESTROY.
HWND createWindow(Kind kind, HWND parent, HWND owner, const std::string& text, uint32_t style,
                  const gdi::Rect& rect, uint16_t id, WNDPROC proc);
void destroyWindow(HWND h);

// Top-level windows, oldest first; the last one is on top.
const std::vector<HWND>& topLevels();
void bringToTop(HWND h);
HWND activeWindow();  // the top window, or 0
HWND mainWindow();    // the first top-level window, or 0
Window* topLevelOf(HWND h);
// Whether `inner` is `outer` or lies inside it.
bool isWithin(HWND inner, HWND outer);

// A child of `parent` by control id.
HWND findChild(HWND parent, int id);
// The visible, enabled child at client pixel (x, y), or 0.
HWND childAt(HWND parent, int x, int y);

// The origin of a window's client area on its top-level window's surface.
gdi::Rect clientOnSurface(HWND h);

// The default WM_SETTEXT: a top-level window's caption is traced and shown.
void setWindowText(Window& w, const std::string& text);

// Minimises (iconic) or restores a top-level window; it then paints anew.
void minimize(HWND h, bool iconic);

// Tells the backend about a top-level window once it is first shown.
void hostShow(Window& w);

// The input focus.
HWND focusWindow();
void setFocusWindow(HWND h);

// Mouse capture: the control that gets the mouse until the button is released.
HWND captureWindow();
void setCaptureWindow(HWND h);

// Disables (EnableWindow) every top-level window but `except` (a modal box);
// returns the windows whose state changed, for putting them back.
std::vector<HWND> disableTopLevels(HWND except);

}  // namespace win16::user
