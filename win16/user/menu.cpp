// Menus and the C-linkage menu calls. Items built from a resource are
// quiet; items appended at run time and check marks of a shown menu are
// traced.
#include "user/menu.h"

#include <functional>

#include "core/handle_table.h"
#include "core/trace.h"
#include "kernel/module.h"
#include "user/paint.h"
#include "user/window.h"

namespace win16::user {

namespace {
// The table is built on first use, and its handles come from the kMenu range. An entry stays until
// destroyMenuTree removes it.
HandleTable<Menu>& menus()
{
    static HandleTable<Menu> table(handle_range::kMenu);
    return table;
}

// Builds the items depth first. Each pop-up becomes a menu of its own in the table, and the parent
// item keeps only its handle, in `id`. The `menu` reference is held while createMenu adds further
// menus, so the table must not move a Menu it already holds.
void addFromResource(Menu& menu, const res::MenuItem* items, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i) {
        const res::MenuItem& r = items[i];
        MenuItem it;
        it.flags = r.flags;
        // A std::string cannot be built from a null pointer, so an item without text gets an empty
        // one.
        it.text = r.text ? r.text : "";
        if (r.flags & MF_POPUP) {
            HMENU sub = createMenu(true);
            addFromResource(*getMenu(sub), r.items, r.count);
            it.id = sub;
        } else {
            it.id = r.id;
        }
        menu.items.push_back(std::move(it));
    }
}

// Compares handles before looking anything up, so a root equal to the target counts even when it
// is no longer in the table. The depth limit ends the walk when a menu contains itself, which
// AppendMenu does not prevent.
bool holds(HMENU root, HMENU target, int depth = 0)
{
    if (root == target)
        return true;
    Menu* m = getMenu(root);
    if (!m || depth > 16)
        return false;
    for (auto& it : m->items)
        if ((it.flags & MF_POPUP) && holds(it.id, target, depth + 1))
            return true;
    return false;
}

// By position, the index counts in h alone; otherwise the id is sought through h and its pop-ups.
// An item that opens a pop-up can therefore be reached by position only. `owner` is written only
// on success. The pointer leads into the items vector and is good only until that menu gains an
// item or is destroyed.
MenuItem* itemOf(HMENU h, UINT id, UINT flags, HMENU* owner)
{
    if (flags & MF_BYPOSITION) {
        Menu* m = getMenu(h);
        if (!m || id >= m->items.size())
            return nullptr;
        if (owner)
            *owner = h;
        return &m->items[id];
    }
    return findCommand(h, static_cast<uint16_t>(id), owner);
}

// h may be a nested pop-up, so each window's whole tree is searched, and a window that holds h
// gets its complete bar sent again.
void refreshWindowsShowing(HMENU h)
{
    for (HWND t : topLevels()) {
        Window* w = getWindow(t);
        if (w && w->menu && holds(w->menu, h))
            refreshMenuBar(*w);
    }
}
}  // namespace

Menu* getMenu(HMENU h) { return menus().get(h); }

HMENU createMenu(bool popup)
{
    auto m = std::make_unique<Menu>();
    m->popup = popup;
    return menus().add(std::move(m));
}

HMENU menuFromResource(const res::Menu& r)
{
    HMENU h = createMenu(false);
    addFromResource(*getMenu(h), r.items, r.count);
    return h;
}

MenuItem* findCommand(HMENU h, uint16_t id, HMENU* owner)
{
    Menu* m = getMenu(h);
    if (!m)
        return nullptr;
    for (auto& it : m->items) {
        if (it.flags & MF_SEPARATOR)
            continue;
        if (it.flags & MF_POPUP) {
            // A pop-up item's `id` is a menu handle, so it is followed and never compared with the
            // command id, which could have the same number.
            if (MenuItem* found = findCommand(it.id, id, owner))
                return found;
        } else if (it.id == id) {
            if (owner)
                *owner = h;
            return &it;
        }
    }
    return nullptr;
}

// Walks in the same order as findCommand, so with duplicate ids both settle on the same item. With
// File at 0 and Edit at 1 and the command in Edit, (File, 0) is pushed and popped again, then
// (Edit, 1) stays. A command on the bar itself gives true with nothing added. Entries already in
// `path` count towards the depth limit.
bool commandPath(HMENU h, uint16_t id, std::vector<std::pair<HMENU, int>>& path)
{
    Menu* m = getMenu(h);
    if (!m || path.size() > 16)
        return false;
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& it = m->items[i];
        if (it.flags & MF_SEPARATOR)
            continue;
        if (it.flags & MF_POPUP) {
            path.emplace_back(it.id, static_cast<int>(i));
            if (commandPath(it.id, id, path))
                return true;
            path.pop_back();
        } else if (it.id == id) {
            return true;
        }
    }
    return false;
}

// Shown here means attached to a top-level window; whether the host displays that window is tested
// only in refreshMenuBar.
bool menuIsShown(HMENU h)
{
    for (HWND t : topLevels()) {
        Window* w = getWindow(t);
        if (w && w->menu && holds(w->menu, h))
            return true;
    }
    return false;
}

// Copies the whole tree, pop-ups included, so the result holds no pointers into the menu table. An
// unknown handle gives an empty list. Grayed and disabled items look the same in the view.
std::vector<backend::MenuItemView> menuView(HMENU h)
{
    std::vector<backend::MenuItemView> out;
    Menu* m = getMenu(h);
    if (!m)
        return out;
    for (auto& it : m->items) {
        backend::MenuItemView v;
        v.text = it.text;
        v.id = it.id;
        v.checked = (it.flags & MF_CHECKED) != 0;
        v.grayed = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        if (it.flags & MF_SEPARATOR) {
            v.kind = backend::MenuItemView::Separator;
        } else if (it.flags & MF_POPUP) {
            v.kind = backend::MenuItemView::Popup;
            v.items = menuView(it.id);
        }
        out.push_back(std::move(v));
    }
    return out;
}

// One level only: a pop-up is marked as such, but its items are not followed.
std::vector<gdi::MenuLook> menuBarLooks(HMENU h)
{
    std::vector<gdi::MenuLook> out;
    if (Menu* m = getMenu(h)) {
        for (auto& it : m->items) {
            gdi::MenuLook l;
            l.text = it.text;
            l.separator = (it.flags & MF_SEPARATOR) != 0;
            l.checked = (it.flags & MF_CHECKED) != 0;
            l.grayed = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
            l.popup = (it.flags & MF_POPUP) != 0;
            l.help = (it.flags & MF_HELP) != 0;
            out.push_back(std::move(l));
        }
    }
    return out;
}

void refreshMenuBar(Window& w)
{
    if (w.hostShown)
        backend::current().setMenu(w.hwnd, menuView(w.menu));
}

}  // namespace win16::user

using namespace win16;
using namespace win16::user;

W16API HMENU WINAPI GetMenu(HWND h)
{
    Window* w = getWindow(h);
    return w ? w->menu : 0;
}

W16API HMENU WINAPI GetSubMenu(HMENU h, int pos)
{
    Menu* m = getMenu(h);
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size())
        return 0;
    const MenuItem& it = m->items[static_cast<size_t>(pos)];
    // A pop-up that has been destroyed while its item remained gives 0, as a plain command does.
    return (it.flags & MF_POPUP) && getMenu(it.id) ? it.id : 0;
}

W16API HMENU WINAPI CreateMenu(void) { return createMenu(false); }
W16API HMENU WINAPI CreatePopupMenu(void) { return createMenu(true); }

W16API BOOL WINAPI AppendMenu(HMENU h, UINT flags, UINT id, LPCSTR text)
{
    Menu* m = getMenu(h);
    if (!m)
        return FALSE;
    MenuItem it;
    // Only bits that describe the item are kept; those that say how an item is addressed, such as
    // MF_BYPOSITION, are dropped.
    it.flags = flags & (MF_SEPARATOR | MF_POPUP | MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_HELP |
                        MF_MENUBARBREAK | MF_MENUBREAK);
    it.id = static_cast<uint16_t>(id);
    it.text = (text && !(flags & MF_SEPARATOR)) ? text : "";
    std::string fields = std::to_string(h);
    if (flags & MF_SEPARATOR)
        fields += " sep";
    else if (flags & MF_POPUP)
        fields += " popup " + std::to_string(it.id) + " " + Trace::quote(it.text);
    else
        fields += " " + std::to_string(it.id) + " " + Trace::quote(it.text);
    // The fields are built from `it`, so this has to come before the item is moved into the menu.
    Trace::instance().event("menuitem", fields);
    m->items.push_back(std::move(it));
    refreshWindowsShowing(h);
    return TRUE;
}

// The menu leaves the table before its pop-ups are visited, so one that is reached a second time
// is no longer found and the walk stops there.
static void destroyMenuTree(HMENU h, int depth)
{
    auto m = menus().remove(h);
    if (!m || depth > 16)
        return;
    for (auto& it : m->items)
        if (it.flags & MF_POPUP)
            destroyMenuTree(it.id, depth + 1);
}

W16API BOOL WINAPI DestroyMenu(HMENU h)
{
    if (!getMenu(h))
        return FALSE;
    // Must be asked before the tree is destroyed, because the search follows the handles through
    // the table. Afterwards nothing tells which windows held h, so all top-level windows are
    // refreshed.
    bool shown = menuIsShown(h);
    destroyMenuTree(h, 0);
    if (shown)
        for (HWND t : topLevels())
            if (Window* w = getWindow(t))
                refreshMenuBar(*w);
    return TRUE;
}

W16API BOOL WINAPI CheckMenuItem(HMENU h, UINT id, UINT flags)
{
    HMENU owner = 0;
    MenuItem* it = itemOf(h, id, flags, &owner);
    if (!it)
        return -1;
    BOOL prev = (it->flags & MF_CHECKED) ? MF_CHECKED : MF_UNCHECKED;
    bool now = (flags & MF_CHECKED) != 0;
    // Setting the state an item already has leaves no trace and causes no refresh. Checking an
    // unchecked item 101 in a shown menu traces "101 1" and returns MF_UNCHECKED.
    if (now != (prev == MF_CHECKED)) {
        it->flags = static_cast<uint16_t>(now ? (it->flags | MF_CHECKED) : (it->flags & ~MF_CHECKED));
        if (menuIsShown(owner)) {
            Trace::instance().event("check", std::to_string(it->id) + (now ? " 1" : " 0"));
            refreshWindowsShowing(owner);
        }
    }
    return prev;
}

W16API BOOL WINAPI EnableMenuItem(HMENU h, UINT id, UINT flags)
{
    HMENU owner = 0;
    MenuItem* it = itemOf(h, id, flags, &owner);
    if (!it)
        return -1;
    BOOL prev = static_cast<BOOL>(it->flags & (MF_GRAYED | MF_DISABLED));
    // MF_ENABLED is 0, so flags with neither bit enable the item. For a grayed item that returns
    // MF_GRAYED, clears the bit and refreshes the windows.
    uint16_t state = flags & (MF_GRAYED | MF_DISABLED);
    if ((it->flags & (MF_GRAYED | MF_DISABLED)) != state) {
        it->flags = static_cast<uint16_t>((it->flags & ~(MF_GRAYED | MF_DISABLED)) | state);
        refreshWindowsShowing(owner);
    }
    return prev;
}

W16API int WINAPI GetMenuItemCount(HMENU h)
{
    Menu* m = getMenu(h);
    return m ? static_cast<int>(m->items.size()) : -1;
}

W16API UINT WINAPI GetMenuState(HMENU h, UINT id, UINT flags)
{
    MenuItem* it = itemOf(h, id, flags, nullptr);
    if (!it)
        return static_cast<UINT>(-1);
    UINT state = it->flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP |
                              MF_HELP | MF_MENUBARBREAK | MF_MENUBREAK);
    if (it->flags & MF_POPUP) {
        Menu* sub = getMenu(it->id);
        // For a pop-up the low byte holds the flags and the next one the item count: five items
        // give 0x0510. The mask removes MF_SEPARATOR (0x0800), which would otherwise read as part
        // of the count.
        state = static_cast<UINT>((state & 0xFF) | ((sub ? sub->items.size() : 0) << 8));
    }
    return state;
}

W16API void WINAPI DrawMenuBar(HWND h)
{
    if (Window* w = getWindow(h))
        refreshMenuBar(*w);
}

// Each call builds a new tree with handles of its own, so changes to one loaded menu do not show
// in another.
W16API HMENU WINAPI LoadMenu(HINSTANCE inst, LPCSTR name)
{
    const res::Entry* e = findResource(inst, res::kMenu, name);
    if (!e || !e->data)
        return 0;
    return menuFromResource(*static_cast<const res::Menu*>(e->data));
}
