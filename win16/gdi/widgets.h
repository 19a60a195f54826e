// The Windows 3.1 look: drawing functions for the standard controls, menus,
// message boxes and the window frame, over a Surface. USER decides what a
// control is and what state it is in; these only draw it, and give the
// rectangles of the parts so that hit testing and drawing agree.
// Everything is in pixels in the system font (8 x 16); no host fonts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/surface.h"

namespace win16::gdi {

// Windows 3.1 default colours.
constexpr Rgba kFace = kLightGray;         // button face, scroll bar arrows
constexpr Rgba kShadow = kDarkGray;        // button shadow, greyed text
constexpr Rgba kHighlight = kWhite;        // button highlight
constexpr Rgba kWindow = kWhite;           // dialog and edit background
constexpr Rgba kWindowText = kBlack;
constexpr Rgba kCaption = kNavy;           // active caption
constexpr Rgba kCaptionText = kWhite;
constexpr Rgba kInactiveCaption = kWhite;  // inactive caption
constexpr Rgba kInactiveCaptionText = kBlack;
constexpr Rgba kSelection = kNavy;         // selected list entry, menu item
constexpr Rgba kSelectionText = kWhite;
constexpr Rgba kScrollTrough = kLightGray;
constexpr Rgba kAppWorkspace = kWhite;

// ---- buttons ---------------------------------------------------------------

struct ButtonLook {
    bool pressed = false;     // held down
    bool isDefault = false;   // default push button: thick black border
    bool focused = false;     // focus rectangle around the text
    bool enabled = true;      // disabled: grey text
};
void drawPushButton(Surface& s, const Rect& r, std::string_view text, const ButtonLook& look);

// check: 0 unchecked, 1 checked, 2 indeterminate (3-state). leftText puts
// the box at the right (BS_LEFTTEXT).
struct CheckLook {
    int check = 0;
    bool pressed = false;
    bool focused = false;
    bool enabled = true;
    bool leftText = false;
};
void drawCheckBox(Surface& s, const Rect& r, std::string_view text, const CheckLook& look);
void drawRadioButton(Surface& s, const Rect& r, std::string_view text, const CheckLook& look);
void drawGroupBox(Surface& s, const Rect& r, std::string_view text, bool enabled, Rgba background = kWindow);

// ---- scroll bars -----------------------------------------------------------

enum class ScrollPart { None, LineUp, LineDown, PageUp, PageDown, Thumb };

struct ScrollBarParts {
    Rect lineUp;    // left / top arrow button
    Rect lineDown;  // right / bottom arrow button
    Rect trough;    // between the arrows
    Rect thumb;     // empty when the range is empty or there is no room
    Rect pageUp;    // trough before the thumb
    Rect pageDown;  // trough after the thumb
};
// The parts of a scroll bar in r for the range min..max and pos (clamped).
ScrollBarParts scrollBarParts(const Rect& r, bool vertical, int min, int max, int pos);
ScrollPart scrollBarHit(const ScrollBarParts& parts, int x, int y);
// The position whose thumb starts at pixel `thumbStart` (x or y) of the
// trough: for dragging the thumb. Clamped to min..max.
int scrollBarPosAt(const Rect& r, bool vertical, int min, int max, int thumbStart);

struct ScrollLook {
    bool enabled = true;  // disabled: grey arrows, no thumb
    ScrollPart pressed = ScrollPart::None;
};
void drawScrollBar(Surface& s, const Rect& r, bool vertical, int min, int max, int pos,
                   const ScrollLook& look);

// ---- edit fields, combo boxes, list boxes ----------------------------------

struct EditLook {
    bool enabled = true;
    bool focused = false;
    int caret = -1;           // caret before character `caret`, -1 for none
    int selStart = 0, selEnd = 0;  // selected characters [selStart, selEnd)
    bool password = false;    // ES_PASSWORD: '*' for every character
    bool border = true;       // WS_BORDER: black one-pixel frame
    int align = 0;            // 0 left, 1 centre, 2 right (ES_CENTER, ES_RIGHT)
};
// Draws the field; returns the index of the first character shown (the text
// scrolls left so that the caret stays visible).
int drawEdit(Surface& s, const Rect& r, std::string_view text, const EditLook& look);

// The closed combo box: the edit or list part and the drop button at the
// right. r is the closed height (the control's own height beyond it is the
// drop-down list).
constexpr int kComboButtonWidth = 17;
struct ComboLook {
    bool enabled = true;
    bool focused = false;
    bool dropped = false;   // the list is open: button drawn pressed
    bool editable = true;   // CBS_DROPDOWN (true) or CBS_DROPDOWNLIST (false)
    int caret = -1;
};
void drawComboBox(Surface& s, const Rect& r, std::string_view text, const ComboLook& look);
Rect comboButtonRect(const Rect& r);

// A list of lines (the combo box's drop-down, or a list box): entries from
// `top`, the entry `selected` highlighted (-1 none). Returns the rectangles
// of the visible entries, in order from `top`.
constexpr int kListItemHeight = 16;
std::vector<Rect> drawList(Surface& s, const Rect& r, const std::vector<std::string>& items, int top,
                           int selected, bool enabled = true);

// ---- static text ------------------------------------------------------------

// style holds the SS_* value: SS_LEFT, SS_CENTER, SS_RIGHT, SS_LEFTNOWORDWRAP,
// SS_SIMPLE, the rectangles and frames, and SS_NOPREFIX. Text wraps at
// words for SS_LEFT/CENTER/RIGHT and breaks at "\r" / "\n".
void drawStatic(Surface& s, const Rect& r, std::string_view text, uint32_t style, bool enabled,
                Rgba background = kWindow);
// Lines of text wrapped to `width` pixels ("\r\n", "\r" and "\n" break).
std::vector<std::string> wrapText(std::string_view text, int width, bool mnemonic);

// ---- message boxes -----------------------------------------------------------

struct MessageBoxLayout {
    int width = 0, height = 0;  // client area
    Rect icon;                   // empty without an icon
    Rect text;
    std::vector<std::string> lines;
    std::vector<Rect> buttons;   // in the order of the labels
};
// Icon (32 x 32) at the left, the text beside it broken at "\r" / "\n" (and
// wrapped when too wide), the buttons centred in a row below.
MessageBoxLayout layoutMessageBox(std::string_view text, bool hasIcon,
                                  const std::vector<std::string>& buttonLabels);
// Draws the client area; `icon` may be null, `focus` is the focused button.
void drawMessageBox(Surface& s, const MessageBoxLayout& layout, const Surface* icon,
                    const std::vector<std::string>& buttonLabels, int focus, int pressed = -1);

// ---- menus -----------------------------------------------------------------

struct MenuLook {
    std::string text;  // "&" marks the mnemonic; "\t" separates a right part
    bool separator = false;
    bool checked = false;
    bool grayed = false;
    bool popup = false;  // has a sub-menu: arrow (pop-up menus only)
    bool help = false;   // MF_HELP: on the bar, pushed to the right edge
};

constexpr int kMenuBarHeight = 18;
// The rectangles of the menu bar's items, in a bar of `width` pixels at (0, 0).
std::vector<Rect> layoutMenuBar(int width, const std::vector<MenuLook>& items);
void drawMenuBar(Surface& s, const Rect& bar, const std::vector<MenuLook>& items, int highlighted);

// A pop-up menu with its top-left at (0, 0): the item rectangles; the
// whole menu's size is the union plus the border (popupMenuSize).
std::vector<Rect> layoutPopupMenu(const std::vector<MenuLook>& items);
Rect popupMenuSize(const std::vector<MenuLook>& items);
void drawPopupMenu(Surface& s, int x, int y, const std::vector<MenuLook>& items, int highlighted);

// ---- window frame ------------------------------------------------------------

constexpr int kCaptionHeight = 20;
constexpr int kThickFrame = 4;  // WS_THICKFRAME border
constexpr int kThinFrame = 1;   // WS_BORDER / WS_CAPTION border
constexpr int kModalFrame = 4;  // DS_MODALFRAME border

struct FrameLook {
    std::string title;
    bool active = true;
    bool thickFrame = false;  // sizing border
    bool modalFrame = false;  // DS_MODALFRAME double border
    bool caption = true;
    bool sysMenu = false;
    bool minimizeBox = false;
    bool maximizeBox = false;
};
// Width of the border on each side for these styles.
int frameWidth(const FrameLook& look);
// The client rectangle (menu bar included) inside a window of w x h.
Rect frameClient(int w, int h, const FrameLook& look);
// Draws the border and caption of a window covering all of s.
void drawFrame(Surface& s, const FrameLook& look);

// The stock icon pictures (IDI_APPLICATION ... IDI_ASTERISK), drawn here.
Surface makeStockIcon(uint16_t id);

}  // namespace win16::gdi
