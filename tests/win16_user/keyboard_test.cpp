// The dialog manager's keyboard and a dropped combo box list, driven by the
// input a backend reports, in the "KEYS" dialog.
#include <gtest/gtest.h>

#include <sstream>

#include "backend/headless/headless.h"
#include "support.h"
#include "user/dialog.h"
#include "user/paint.h"
#include "user/window.h"

using namespace w16test;
namespace be = win16::backend;
using E = be::InputEvent;

namespace {
// What the dialog looks like once its input is used up: a timer, due only
// when no message waits, takes this picture and ends the dialog.
struct Outcome {
    int focus = 0;
    std::string commands;  // "ID " for each WM_COMMAND before the end
    int checked = 0;       // the radio button checked, 0: none
    bool repeat = false;   // check box 301
    int pick = -1;         // combo box 101
    bool dropped = false;
    std::string edit;      // edit 102
    std::vector<uint32_t> listPixels;  // the combo's list rectangle, when asked for
};

struct KeysScene {
    int focusFirst = 101;
    std::vector<E> input;
    std::string editText;         // edit 102 at the start
    std::vector<E> afterRefusal;  // when set, OK is refused with a box (the script answers it)
    bool boxOpen = false;
    Outcome out;
    HWND dlg = 0;
    std::vector<uint32_t> (*picture)(HWND) = nullptr;
};
KeysScene* gKeys = nullptr;

void queue(const std::vector<E>& events, HWND h)
{
    auto& headless = static_cast<be::HeadlessBackend&>(be::current());
    for (E e : events) {
        e.hwnd = h;
        headless.queueInput(e);
    }
}

BOOL CALLBACK keysProc(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    KeysScene& s = *gKeys;
    switch (m) {
    case WM_INITDIALOG: {
        s.dlg = h;
        for (const char* item : {"Alpha", "Beta", "Gamma", "Delta"})
            SendDlgItemMessage(h, 101, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        SendDlgItemMessage(h, 101, CB_SETCURSEL, 0, 0);
        CheckRadioButton(h, 201, 203, 201);
        SetDlgItemText(h, 102, s.editText.c_str());
        SetFocus(GetDlgItem(h, s.focusFirst));
        queue(s.input, h);
        SetTimer(h, 1, 10, nullptr);
        return FALSE;
    }
    case WM_TIMER: {
        if (s.boxOpen)
            return FALSE;
        Outcome& o = s.out;
        o.focus = GetDlgCtrlID(GetFocus());
        for (int id = 201; id <= 203; ++id)
            if (IsDlgButtonChecked(h, id))
                o.checked = id;
        o.repeat = IsDlgButtonChecked(h, 301) != 0;
        o.pick = static_cast<int>(SendDlgItemMessage(h, 101, CB_GETCURSEL, 0, 0));
        o.dropped = SendDlgItemMessage(h, 101, CB_GETDROPPEDSTATE, 0, 0) != 0;
        char buf[64];
        GetDlgItemText(h, 102, buf, sizeof buf);
        o.edit = buf;
        if (s.picture)
            o.listPixels = s.picture(h);
        KillTimer(h, 1);
        EndDialog(h, 0);
        return FALSE;
    }
    case WM_COMMAND:
        if (HIWORD(lp) == BN_CLICKED)  // buttons and menus, not CBN_SELCHANGE
            s.out.commands += std::to_string(wp) + " ";
        if (wp == IDOK && !s.afterRefusal.empty()) {
            s.boxOpen = true;
            MessageBox(h, "Not that.", "Keys", MB_OK | MB_ICONEXCLAMATION);
            s.boxOpen = false;
            queue(s.afterRefusal, h);
            s.afterRefusal.clear();
        }
        return FALSE;
    }
    return FALSE;
}

Outcome runKeys(KeysScene& s, const std::string& script = "")
{
    Session run_(script);
    gKeys = &s;
    DialogBox(program(), "KEYS", 0, asProc(keysProc));
    gKeys = nullptr;
    return s.out;
}

// "Tab", "S-Tab", "Down", "A-Down", "Enter", "Esc", "Home", "End", "Up",
// "Right", "Left", "PgUp", "PgDn", "Bksp", "Del": keys; "A-x": Alt and a letter; "x": a
// letter typed; "Space": a blank typed.
std::vector<E> keys(const std::string& text)
{
    static const std::pair<const char*, be::Key> named[] = {
        {"Tab", be::Key::Tab},   {"Down", be::Key::Down}, {"Up", be::Key::Up},     {"Enter", be::Key::Enter},
        {"Esc", be::Key::Escape}, {"Home", be::Key::Home}, {"End", be::Key::End}, {"Right", be::Key::Right},
        {"Left", be::Key::Left}, {"PgUp", be::Key::PageUp}, {"PgDn", be::Key::PageDown},
        {"Bksp", be::Key::Backspace}, {"Del", be::Key::Delete},
    };
    std::vector<E> out;
    std::istringstream in(text);
    for (std::string k; in >> k;) {
        E e;
        if (k.rfind("S-", 0) == 0) {
            e.shift = true;
            k = k.substr(2);
        } else if (k.rfind("A-", 0) == 0) {
            e.alt = true;
            k = k.substr(2);
        }
        e.type = E::Char;
        e.ch = k == "Space" ? ' ' : k[0];
        for (auto [name, key] : named) {
            if (k == name) {
                e.type = E::KeyPress;
                e.key = key;
            }
        }
        out.push_back(e);
    }
    return out;
}

E click(int x, int y, E::Type type)
{
    E e;
    e.type = type;
    e.x = x;
    e.y = y;
    return e;
}
}  // namespace

TEST(DialogKeys, TabMnemonicsArrowsEnterAndEscape)
{
    struct Case {
        const char* keys;
        int focusBefore;
        int focusAfter;
        const char* commands;  // WM_COMMAND ids, in order
        int checked;           // the radio button checked after
        bool repeat;
    };
    const Case cases[] = {
        // Tab and Shift+Tab go round the tab stops, past a button without one.
        {"Tab", 101, 102, "", 201, false},
        {"Tab", IDCANCEL, 101, "", 201, false},
        {"S-Tab", 101, IDCANCEL, "", 201, false},
        {"Tab", 201, 301, "", 201, false},  // the rest of the radio group has no tab stop
        {"Tab Tab S-Tab", 102, 201, "", 201, false},
        // A label's mnemonic moves to the control after it; a group box's too.
        {"A-d", 102, 101, "", 201, false},
        {"A-w", IDOK, 102, "", 201, false},
        {"A-o", IDOK, 101, "", 201, false},
        // A button's mnemonic presses it, before the menu bar's letter (&Audio).
        {"A-m", 101, 202, "202 ", 202, false},
        {"A-r", 101, 301, "301 ", 201, true},
        {"A-a", 101, 400, "400 ", 201, false},
        // A letter is a mnemonic where the focus is a button, not in an edit.
        {"r", IDOK, 301, "301 ", 201, true},
        // The arrows move round the radio group and check what they reach.
        {"Down", 201, 202, "202 ", 202, false},
        {"Up", 201, 203, "203 ", 203, false},
        {"Down Down Down", 201, 201, "202 203 201 ", 201, false},
        {"Right", 301, 301, "", 201, false},  // a group of one
        // Enter: the focused push button, else the default one; Escape: IDCANCEL.
        {"Enter", 102, 102, "1 ", 201, false},
        {"Enter", IDCANCEL, IDCANCEL, "2 ", 201, false},
        {"Esc", 102, 102, "2 ", 201, false},
    };
    for (const Case& c : cases) {
        KeysScene s;
        s.focusFirst = c.focusBefore;
        s.input = keys(c.keys);
        Outcome o = runKeys(s);
        SCOPED_TRACE(std::string(c.keys) + " from " + std::to_string(c.focusBefore));
        EXPECT_EQ(o.focus, c.focusAfter);
        EXPECT_EQ(o.commands, c.commands);
        EXPECT_EQ(o.checked, c.checked);
        EXPECT_EQ(o.repeat, c.repeat);
    }
}

TEST(DialogKeys, LettersGoToTheControlThatHasTheFocusWhenTheyAreTaken)
{
    // Queued together: the Tab moves the focus before the letters are taken.
    KeysScene s;
    s.input = keys("Tab o k");
    Outcome o = runKeys(s);
    EXPECT_EQ(o.focus, 102);
    EXPECT_EQ(o.edit, "ok");
    EXPECT_EQ(o.commands, "");
}

TEST(DialogKeys, AnEditFieldReachedByKeysIsSelectedAndTypedOver)
{
    struct Case {
        const char* keys;
        int focus;
        const char* edit;
    };
    const Case cases[] = {
        {"Tab 5 0 0", 101, "500"},           // Tab selects the whole text
        {"A-w 5 0 0", IDOK, "500"},          // so does the label's mnemonic
        {"Tab Bksp", 101, ""},               // Backspace takes the selection
        {"Tab Del", 101, ""},
        {"Tab End 5", 101, "2005"},          // a move ends the selection
        {"Tab End S-Left S-Left x", 101, "2x"},  // Shift and an arrow select
        {"Tab Home S-Right Right x", 101, "20x0"},
        {"5", 102, "2005"},                  // focus given by the program: no selection
    };
    for (const Case& c : cases) {
        KeysScene s;
        s.focusFirst = c.focus;
        s.editText = "200";
        s.input = keys(c.keys);
        Outcome o = runKeys(s);
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(o.edit, c.edit);
    }
}

TEST(DialogKeys, AfterARefusalBoxTheFieldComesBackSelected)
{
    KeysScene s;
    s.editText = "200";
    s.input = keys("Tab End 0 Enter");  // "2000", refused
    s.afterRefusal = keys("5 0 0");
    Outcome o = runKeys(s, "box 1\n");
    EXPECT_EQ(o.focus, 102);
    EXPECT_EQ(o.edit, "500");
    EXPECT_EQ(o.commands, "1 ");
}

TEST(DialogKeys, AltLetterOpensTheMenuAndItsLettersChooseItems)
{
    struct Case {
        const char* keys;
        const char* commands;
        const char* edit;
    };
    const Case cases[] = {
        {"A-f x", "1010 ", ""},
        {"A-h", "550 ", ""},               // a command on the bar is chosen at once
        {"A-f Esc x", "", "x"},            // Escape closes the menu; the letter goes to the edit
        {"A-f q", "", ""},                 // no such item: the menu swallows it
        {"A-f A-f o", "1000 ", ""},
    };
    for (const Case& c : cases) {
        KeysScene s;
        s.focusFirst = 102;
        s.input = keys(c.keys);
        Outcome o = runKeys(s);
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(o.commands, c.commands);
        EXPECT_EQ(o.edit, c.edit);
    }
}

// The "PLAYER" window: what its keys did, as commands and scroll codes.
struct PlayerScene {
    std::vector<E> input;
    int focus = 0;               // the control given the focus first, 0: none
    std::vector<int> disabled;   // controls disabled first
    bool busy = false;           // answer to message 2024; Play sets it, Stop clears it
    std::string did;             // "cID " per WM_COMMAND, "sCODE " per WM_HSCROLL, "m" per WM_INITMENU
    std::string edit;
};
PlayerScene* gPlayer = nullptr;

BOOL CALLBACK playerProc(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    PlayerScene& s = *gPlayer;
    switch (m) {
    case WM_INITDIALOG:
        for (int id : s.disabled)
            EnableWindow(GetDlgItem(h, id), FALSE);
        if (s.focus)
            SetFocus(GetDlgItem(h, s.focus));
        queue(s.input, h);
        SetTimer(h, 1, 10, nullptr);
        return FALSE;
    case 2024:
        *reinterpret_cast<uintptr_t*>(lp) = s.busy ? 1 : 0;
        return FALSE;
    case WM_INITMENU:
        s.did += "m";
        return FALSE;
    case WM_COMMAND:
        if (wp == 600)
            return FALSE;  // the edit field's notifications
        s.did += "c" + std::to_string(wp) + " ";
        if (wp == 501 || wp == 506)
            s.busy = wp == 501;
        return FALSE;
    case WM_HSCROLL:
        if (GetDlgCtrlID(static_cast<HWND>(HIWORD(lp))) == 520)
            s.did += "s" + std::to_string(wp) + " ";
        return FALSE;
    case WM_TIMER: {
        char buf[64];
        GetDlgItemText(h, 600, buf, sizeof buf);
        s.edit = buf;
        KillTimer(h, 1);
        EndDialog(h, 0);
        return FALSE;
    }
    }
    return FALSE;
}

TEST(WindowKeys, TheProgramsTableAndTheBarUnderTheFocusControlsOwnKeys)
{
    struct Case {
        const char* keys;
        int focus;
        std::vector<int> disabled;
        const char* did;
        const char* edit;
    };
    const Case cases[] = {
        // Two entries of one key switch with the window's busy answer.
        {"Space Space Space", 0, {}, "c501 c506 c501 ", ""},
        // An entry whose control is disabled is passed over; none left: nothing.
        {"Space Space", 0, {506}, "c501 c501 ", ""},
        {"Space", 0, {501, 506}, "", ""},
        // A menu command comes as the menu would give it; a greyed one not at all.
        {"r R h", 0, {}, "mc1020 mc1020 ", ""},
        // Without a focus the arrows and pages are the scroll bar's keys.
        {"Right PgDn Left PgUp Home End", 0, {}, "s1 s3 s0 s2 s6 s7 ", ""},
        {"Right PgDn", 0, {520}, "", ""},
        // A button with the focus takes Space and the arrows first.
        {"Space Space", 501, {}, "c501 c501 ", ""},
        {"Right Space", 501, {}, "c506 ", ""},
        {"r", 501, {}, "mc1020 ", ""},
        // An edit field with the focus takes them all.
        {"Space r Right", 600, {}, "", " r"},
    };
    for (const Case& c : cases) {
        Session run_;
        PlayerScene s;
        s.input = keys(c.keys);
        s.focus = c.focus;
        s.disabled = c.disabled;
        gPlayer = &s;
        DialogBox(program(), "PLAYER", 0, asProc(playerProc));
        gPlayer = nullptr;
        SCOPED_TRACE(std::string(c.keys) + " with the focus on " + std::to_string(c.focus));
        EXPECT_EQ(s.did, c.did);
        EXPECT_EQ(s.edit, c.edit);
    }
}

TEST(ComboList, KeysMoveTheHighlightAndOnlyEnterTakesIt)
{
    struct Case {
        const char* keys;
        int pick;
        bool dropped;
        const char* commands;
    };
    const Case cases[] = {
        {"A-Down", 0, true, ""},
        {"A-Down Down Down Enter", 2, false, ""},
        {"A-Down End Up Enter", 2, false, ""},
        {"A-Down End Home Enter", 0, false, ""},
        {"A-Down Down Esc", 0, false, ""},  // Escape closes only the list
        {"A-Down Down Esc Esc", 0, false, "2 "},
        {"A-Down Down Tab", 0, false, ""},  // leaving closes the list unchosen
        // Closed, the arrows step through the entries; a letter finds one.
        {"Down Down", 2, false, ""},
        {"End Up", 2, false, ""},
        {"d", 3, false, ""},
    };
    for (const Case& c : cases) {
        KeysScene s;
        s.input = keys(c.keys);
        Outcome o = runKeys(s);
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(o.pick, c.pick);
        EXPECT_EQ(o.dropped, c.dropped);
        EXPECT_EQ(o.commands, c.commands);
    }
}

// The combo box 101 lies at x 80..240, y 20..140 client pixels; its closed
// box is the top 24 rows, its list entries 16 rows each from y 44. The edit
// 102 lies at y 52..76, under the list's first and second entries.
TEST(ComboList, MouseTakesTheListAboveTheEditAndAClickElsewhereClosesIt)
{
    struct Case {
        const char* name;
        std::vector<E> input;
        int pick;
        bool dropped;
        int focus;
    };
    const Case cases[] = {
        {"drop", {click(150, 30, E::MouseDown), click(150, 30, E::MouseUp)}, 0, true, 101},
        {"entry over the edit",
         {click(150, 30, E::MouseDown), click(150, 30, E::MouseUp), click(150, 65, E::MouseDown),
          click(150, 65, E::MouseUp)},
         1, false, 101},
        {"click beside the list",
         {click(150, 30, E::MouseDown), click(150, 30, E::MouseUp), click(300, 65, E::MouseDown),
          click(300, 65, E::MouseUp)},
         0, false, 101},
        {"closed, the edit takes the click", {click(150, 65, E::MouseDown), click(150, 65, E::MouseUp)}, 0,
         false, 102},
    };
    for (const Case& c : cases) {
        KeysScene s;
        s.input = c.input;
        Outcome o = runKeys(s);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(o.pick, c.pick);
        EXPECT_EQ(o.dropped, c.dropped);
        EXPECT_EQ(o.focus, c.focus);
    }
}

namespace {
std::vector<uint32_t> listArea(HWND h)
{
    win16::gdi::Surface pic = win16::user::windowPicture(h);
    std::vector<uint32_t> out;
    // Below the menu bar: the client's list rectangle.
    int top = pic.height() - win16::user::getWindow(h)->surface.height();
    for (int y = 44; y < 140; ++y)
        for (int x = 80; x < 240; ++x)
            out.push_back(pic.pixels()[static_cast<size_t>((y + top) * pic.width() + x)]);
    return out;
}

std::vector<uint32_t> listAfterEditRedraw(HWND h)
{
    std::vector<uint32_t> before = listArea(h);
    SetDlgItemText(h, 102, "under the list");
    std::vector<uint32_t> after = listArea(h);
    return before == after ? after : std::vector<uint32_t>{};
}
}  // namespace

TEST(ComboList, DroppedListStaysAboveAControlRedrawnUnderIt)
{
    KeysScene dropped;
    dropped.input = keys("A-Down");
    dropped.picture = listAfterEditRedraw;
    Outcome o = runKeys(dropped);
    ASSERT_TRUE(o.dropped);
    EXPECT_FALSE(o.listPixels.empty()) << "the edit drew over the list";

    // The list really covers the edit: the same area closed looks otherwise.
    KeysScene closed;
    closed.picture = listArea;
    Outcome c = runKeys(closed);
    EXPECT_NE(o.listPixels, c.listPixels);
}
