// Menus: a table of menu objects (bar or pop-up) with 16-bit handles.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "backend/backend.h"
#include "core/resources.h"
#include "gdi/widgets.h"

namespace win16::user {

struct MenuItem {
    uint16_t flags = 0;  // MF_SEPARATOR, MF_POPUP, MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_HELP
    uint16_t id = 0;     // command id; for a pop-up the HMENU
    std::string text;
};

struct Menu {
    bool popup = false;
    std::vector<MenuItem> items;
};

Menu* getMenu(HMENU h);
HMENU createMenu(bool popup);
HMENU menuFromResource(const res::Menu& m);

// The command item `id` in h or its pop-ups (depth first), or null; `owner`
// receives the menu that holds it.
MenuItem* findCommand(HMENU h, uint16_t id, HMENU* owner = nullptr);
// The pop-ups that lead from h to the command item `id`, outermost first,
// each with the item's position in its parent; false when h lacks it.
bool commandPath(HMENU h, uint16_t id, std::vector<std::pair<HMENU, int>>& path);
// True when h is the menu of a top-level window or one of its pop-ups.
bool menuIsShown(HMENU h);

std::vector<backend::MenuItemView> menuView(HMENU h);
std::vector<gdi::MenuLook> menuBarLooks(HMENU h);

}  // namespace win16::user
