// A dialog's accelerator table. Entries of one key that are both available
// are a pair that switches: the first while the window is idle, the second
// while it is busy (a Play key that stops what plays).
#include "user/accel.h"

#include <vector>

#include "core/resources.h"
#include "kernel/module.h"
#include "user/input.h"
#include "user/mediawatch.h"
#include "user/menu.h"
#include "user/message.h"
#include "user/window.h"

namespace win16::user {

namespace {

// The table named as the dialog's template, else the one named as its
// module (one table for all the dialogs of a program).
const res::Accelerators* tableOf(const Window& dlg)
{
    const res::Entry* e = nullptr;
    if (!dlg.templateName.empty())
        e = findResource(dlg.inst, res::kAccelerators, dlg.templateName.c_str());
    const res::Table* module = moduleResources(dlg.inst);
    if (!e && module && module->moduleName && *module->moduleName)
        e = findResource(dlg.inst, res::kAccelerators, module->moduleName);
    return e ? static_cast<const res::Accelerators*>(e->data) : nullptr;
}

bool matches(const res::Accel& a, const MSG& msg)
{
    const bool alt = msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSCHAR;
    if (alt != ((a.flags & res::kAccelAlt) != 0) || msg.wParam != a.key)
        return false;
    if (a.flags & res::kAccelVirtKey)
        return (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
               shiftHeld() == ((a.flags & res::kAccelShift) != 0) && !(a.flags & res::kAccelControl);
    return msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
}

// A command the window offers now: its menu item is not greyed, its
// control is visible and enabled.
bool available(const Window& dlg, uint16_t cmd)
{
    if (dlg.menu)
        if (MenuItem* it = findCommand(dlg.menu, cmd))
            return !(it->flags & (MF_GRAYED | MF_DISABLED));
    if (Window* c = getWindow(findChild(dlg.hwnd, cmd)))
        return c->visible && c->enabled;
    return true;
}

// Sent, as the platform's accelerators are, so that a second key meets
// the window as the first one left it (Space twice: Play, then Stop).
bool command(Window& dlg, uint16_t cmd)
{
    if (dlg.menu && findCommand(dlg.menu, cmd))
        return chooseMenu(dlg.hwnd, cmd, true);  // as the menu would: WM_INITMENU first
    sendMessage(dlg.hwnd, WM_COMMAND, cmd, MAKELPARAM(0, 1));
    return true;
}

bool isScrollKey(WPARAM vk) { return vk >= VK_PRIOR && vk <= VK_DOWN; }

// The window's first visible scroll bar takes the keys of a scroll bar
// while no control has the focus.
bool scrollBarKey(Window& dlg, const MSG& msg)
{
    if (msg.message != WM_KEYDOWN || !isScrollKey(msg.wParam))
        return false;
    for (HWND c : dlg.children) {
        Window* sb = getWindow(c);
        if (sb && sb->kind == Kind::ScrollBar && sb->visible) {
            sendMessage(c, WM_KEYDOWN, msg.wParam, msg.lParam);
            return true;
        }
    }
    return false;
}

}  // namespace

bool commandOffered(HWND h, uint16_t cmd)
{
    Window* dlg = getWindow(h);
    const res::Accelerators* table = dlg ? tableOf(*dlg) : nullptr;
    if (!table)
        return true;
    for (uint16_t i = 0; i < table->count; ++i) {
        const res::Accel& a = table->items[i];
        if (a.cmd != cmd)
            continue;
        for (uint16_t j = 0; j < table->count; ++j) {
            const res::Accel& b = table->items[j];
            if (j != i && b.key == a.key && b.flags == a.flags && b.cmd != cmd)
                return windowBusy(h) == (j < i);
        }
    }
    return true;
}

bool windowKey(HWND h, const MSG& msg)
{
    Window* dlg = getWindow(h);
    if (!dlg)
        return false;
    if (const res::Accelerators* table = tableOf(*dlg)) {
        std::vector<uint16_t> offered;
        for (uint16_t i = 0; i < table->count; ++i)
            if (matches(table->items[i], msg) && available(*dlg, table->items[i].cmd))
                offered.push_back(table->items[i].cmd);
        if (!offered.empty())
            return command(*dlg, offered.size() > 1 && windowBusy(h) ? offered[1] : offered[0]);
    }
    Window* f = getWindow(focusWindow());
    return (!f || f->parent != h) && scrollBarKey(*dlg, msg);
}

}  // namespace win16::user
