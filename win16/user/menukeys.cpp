/*
 * Opens menus by their underlined letters and, when the backend does not open the pop-up itself,
 * follows the keys typed into it. openMenuByKey records the pop-up in one shared KeyMenu, so at
 * most one is open at a time; keyMenuKey then moves that record into nested pop-ups or hands the
 * command to chooseMenu.
 */
#include "user/menukeys.h"

#include <cctype>

#include "backend/backend.h"
#include "user/input.h"
#include "user/menu.h"
#include "user/message.h"
#include "user/window.h"

namespace win16::user {

namespace {
// The pop-up opened from the keyboard that the core itself serves (the
// backend does not show menus of its own).
struct KeyMenu {
    // 0 while no pop-up is open.
    HWND window = 0;
    HMENU popup = 0;
};

KeyMenu& keyMenu()
{
    static KeyMenu open;
    return open;
}

// The first item of `m` whose underlined letter is `letter`, or -1.
int itemWithLetter(const Menu& m, char letter)
{
    const char want = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (size_t i = 0; i < m.items.size(); ++i) {
        const MenuItem& it = m.items[i];
        if (!(it.flags & MF_SEPARATOR) && mnemonicOf(it.text) == want)
            return static_cast<int>(i);
    }
    return -1;
}

bool grayed(const MenuItem& it) { return (it.flags & (MF_GRAYED | MF_DISABLED)) != 0; }
}  // namespace

// "&File" gives 'f', and "Save && E&xit" gives 'x'. A lone "&" at the end is ignored; 0 means no
// letter.
char mnemonicOf(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] != '&')
            return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
        ++i;  // "&&" is a plain "&"
    }
    return 0;
}

bool openMenuByKey(HWND top, char letter)
{
    Window* w = getWindow(top);
    Menu* bar = w ? getMenu(w->menu) : nullptr;
    if (!bar)
        return false;
    int pos = itemWithLetter(*bar, letter);
    if (pos < 0)
        return false;
    // A copy, since the program may change the menu while it handles the messages sent below. The
    // bar's handle is saved for the same reason.
    const MenuItem it = bar->items[static_cast<size_t>(pos)];
    // The letter did match, so the key counts as used although nothing opens.
    if (grayed(it))
        return true;
    if (!(it.flags & MF_POPUP)) {
        chooseMenu(top, it.id);
        return true;
    }
    HMENU barHandle = w->menu;
    sendMessage(top, WM_INITMENU, barHandle, 0);
    sendMessage(top, WM_INITMENUPOPUP, it.id, MAKELPARAM(pos, 0));
    if (!getWindow(top))
        return true;
    closeKeyMenu();
    if (!backend::current().openMenu(top, pos))
        keyMenu() = KeyMenu{top, it.id};
    return true;
}

bool keyMenuKey(HWND top, const MSG& msg)
{
    KeyMenu& open = keyMenu();
    if (!open.window || open.window != top)
        return false;
    Menu* m = getMenu(open.popup);
    if (!m || !getWindow(top)) {
        closeKeyMenu();
        return false;
    }
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        if (msg.wParam == 0x1B)  // Escape
            closeKeyMenu();
        // While the pop-up is open other keys are swallowed too, so they do not reach the window.
        return true;
    }
    if (msg.message != WM_CHAR && msg.message != WM_SYSCHAR)
        return false;
    int pos = itemWithLetter(*m, static_cast<char>(msg.wParam));
    if (pos < 0)
        return true;
    const MenuItem it = m->items[static_cast<size_t>(pos)];
    if (grayed(it))
        return true;
    if (it.flags & MF_POPUP) {
        sendMessage(top, WM_INITMENUPOPUP, it.id, MAKELPARAM(pos, 0));
        // The parent is not remembered, so Escape closes everything, not just this level.
        open.popup = it.id;
        return true;
    }
    closeKeyMenu();
    chooseMenu(top, it.id);
    return true;
}

void closeKeyMenu() { keyMenu() = KeyMenu{}; }

}  // namespace win16::user
