// Menus: check marks by command through nested pop-ups, the trace rules,
// and choosing items as the mouse (or a script) does.
#include <gtest/gtest.h>

#include <algorithm>

#include "support.h"
#include "user/dialog.h"
#include "user/window.h"

using namespace w16test;
namespace u = win16::user;

TEST(Menu, CheckMenuItemFindsCommandsInNestedPopupsAndReturnsThePreviousState)
{
    Session run;
    // Loaded straight from the resources and attached to no window, so the changes below leave the
    // trace empty.
    HMENU m = LoadMenu(program(), "MENU");
    ASSERT_NE(m, 0);
    EXPECT_EQ(CheckMenuItem(m, 2000, MF_CHECKED), MF_UNCHECKED);
    // The return value is the state before the call: the first call finds the item unchecked, the
    // second finds the mark that the first one set.
    EXPECT_EQ(CheckMenuItem(m, 2000, MF_CHECKED), MF_CHECKED);
    EXPECT_TRUE(GetMenuState(m, 2000, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(m, 4100, MF_CHECKED), -1) << "an id the menu lacks";

    HMENU audio = GetSubMenu(m, 1);
    ASSERT_NE(audio, 0);
    // A position counts only inside the given menu. Entry 0 of this pop-up is command 1020, as the
    // next line shows by finding the mark from the bar by command.
    EXPECT_EQ(CheckMenuItem(audio, 0, MF_BYPOSITION | MF_CHECKED), MF_UNCHECKED);
    EXPECT_TRUE(GetMenuState(m, 1020, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(GetMenuItemCount(m), 3);
    // For a pop-up the low byte holds the flags and the byte above it the number of entries, hence
    // the shift by 8.
    EXPECT_EQ(GetMenuState(m, 1, MF_BYPOSITION) >> 8, 2u) << "a pop-up's state holds its item count";
    EXPECT_EQ(GetSubMenu(m, 2), 0) << "&Help is a command on the bar";
    EXPECT_TRUE(GetMenuState(m, 2010, MF_BYCOMMAND) & MF_GRAYED);
    // EnableMenuItem also answers with the state before the call, so MF_GRAYED here means the item
    // was gray until now.
    EXPECT_EQ(EnableMenuItem(m, 2010, MF_ENABLED), MF_GRAYED);
    EXPECT_FALSE(GetMenuState(m, 2010, MF_BYCOMMAND) & MF_GRAYED);
    DestroyMenu(m);
    EXPECT_TRUE(run.trace().empty()) << "a menu no window shows is not traced, nor one loaded from resources";
}

// Five calls leave three lines. The second check of 1020 changes nothing, and the call for 4110
// leaves no line either.
TEST(Menu, CheckMarksOfTheWindowsMenuAreTracedOnChangeOnly)
{
    Session run;
    HWND h = u::createDialog(program(), dialogTemplate("BUTTONS"), "BUTTONS", 0, nullptr);
    HMENU m = GetMenu(h);
    ASSERT_NE(m, 0);
    CheckMenuItem(m, 1020, MF_CHECKED);
    CheckMenuItem(m, 1020, MF_CHECKED);
    CheckMenuItem(m, 2000, MF_CHECKED);
    CheckMenuItem(m, 1020, MF_UNCHECKED);
    CheckMenuItem(m, 4110, MF_CHECKED);
    EXPECT_EQ(run.trace(), (std::vector<std::string>{"check 1020 1", "check 2000 1", "check 1020 0"}));
    DestroyWindow(h);
}

TEST(Menu, ItemsAppendedAtRunTimeAreTraced)
{
    Session run;
    HWND h = u::createDialog(program(), dialogTemplate("BUTTONS"), "BUTTONS", 0, nullptr);
    HMENU audio = GetSubMenu(GetMenu(h), 1);
    // The pop-up is filled before it is attached. Its two entries are traced all the same, under
    // its own handle, although no window shows it yet.
    HMENU popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 4300, "MP2 \"fast\"");
    AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
    // The pop-up &Audio has two entries from the resources, at 0 and 1, so this one lands at
    // position 2, which the last checks rely on.
    AppendMenu(audio, MF_POPUP, popup, "&MPEG");
    // Menu handles are known only at run time, so the expected lines are built from them. Quotes
    // inside an item's text appear in the trace with a backslash before them.
    std::string p = std::to_string(popup), a = std::to_string(audio);
    EXPECT_EQ(run.trace(), (std::vector<std::string>{"menuitem " + p + " 4300 \"MP2 \\\"fast\\\"\"",
                                                     "menuitem " + p + " sep",
                                                     "menuitem " + a + " popup " + p + " \"&MPEG\""}));
    // Now shown by the window: its check marks are traced.
    CheckMenuItem(GetMenu(h), 4300, MF_CHECKED);
    EXPECT_EQ(run.trace().back(), "check 4300 1");
    EXPECT_TRUE(DestroyMenu(popup));
    // Position 1 is the pop-up from the resources: destroying the appended one must leave its
    // neighbour in place.
    EXPECT_NE(GetSubMenu(audio, 1), 0);
    EXPECT_EQ(GetSubMenu(audio, 2), 0) << "a destroyed pop-up is no longer reached";
    DestroyWindow(h);
}

namespace {
// Must be set before the dialog opens, because menuProc uses it without a null check.
std::vector<WPARAM>* gCommands = nullptr;
// Records every WM_COMMAND in order and ends the dialog on IDCANCEL. That one is left out of the
// lParam check because it carries a button's handle.
BOOL CALLBACK menuProc(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_COMMAND) {
        gCommands->push_back(wp);
        if (wp == IDCANCEL)
            EndDialog(h, 0);
        else
            EXPECT_EQ(lp, 0) << "a menu command has lParam 0";
    }
    return FALSE;
}
}  // namespace

TEST(Menu, ChoosingAnItemSendsItsCommandAndMissingOrGrayedItemsAreIgnored)
{
    // Two of the five menu lines are ignored, which leaves three commands; the IDCANCEL from
    // "close" makes the fourth.
    Session run("menu 2010\nmenu 9999\nmenu 1020\nmenu 550\nmenu 1000\nclose");
    std::vector<WPARAM> commands;
    gCommands = &commands;
    DialogBox(program(), "BUTTONS", 0, asProc(menuProc));
    gCommands = nullptr;
    // The close's IDCANCEL comes from the dialog manager, with the button's handle.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0], 1020);
    EXPECT_EQ(commands[1], 550);
    EXPECT_EQ(commands[2], 1000);
    auto t = run.trace();
    EXPECT_NE(std::find(t.begin(), t.end(), "ignored menu 2010"), t.end()) << "grayed";
    EXPECT_NE(std::find(t.begin(), t.end(), "ignored menu 9999"), t.end()) << "missing";
}

namespace {
struct OpenLog {
    std::vector<std::string> seen;
    // When set, openProc grays command 2000 while the menu is opening, before the choice is
    // carried out.
    bool grayOnOpen = false;
};
OpenLog* gOpen = nullptr;
BOOL CALLBACK openProc(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    switch (m) {
    case WM_INITMENU:
        gOpen->seen.push_back(wp == GetMenu(h) ? "initmenu bar" : "initmenu ?");
        return FALSE;
    case WM_INITMENUPOPUP:
        // wParam is the pop-up's handle and the low word of lParam its position in the menu above
        // it, so "popup 1 2" means position 1 with two entries.
        gOpen->seen.push_back("popup " + std::to_string(LOWORD(lp)) + " " + std::to_string(GetMenuItemCount(wp)));
        // GetMenuState gives -1 for a command the menu does not contain, so only a pop-up that
        // leads to 2000 is touched.
        if (gOpen->grayOnOpen && GetMenuItemCount(wp) == 2 && GetMenuState(wp, 2000, MF_BYCOMMAND) != UINT(-1))
            EnableMenuItem(wp, 2000, MF_GRAYED);
        return FALSE;
    case WM_COMMAND:
        if (wp == IDCANCEL)
            EndDialog(h, 0);
        else
            gOpen->seen.push_back("command " + std::to_string(wp));
        return FALSE;
    }
    return FALSE;
}
}  // namespace

TEST(Menu, ChoosingOpensTheMenuAndEachPopupOnTheWayFirst)
{
    for (bool gray : {false, true}) {
        Session run("menu 2000\nclose");
        OpenLog log;
        log.grayOnOpen = gray;
        gOpen = &log;
        DialogBox(program(), "BUTTONS", 0, asProc(openProc));
        gOpen = nullptr;
        // The way to 2000 goes through position 1 of the bar and then position 1 of that pop-up.
        // Both have two entries, so the same line comes twice.
        std::vector<std::string> want = {"initmenu bar", "popup 1 2", "popup 1 2"};
        if (!gray)
            want.push_back("command 2000");
        EXPECT_EQ(log.seen, want) << (gray ? "grayed while opening" : "plain");
        auto t = run.trace();
        // The item was enabled when the choice began, so this holds only if its state is looked at
        // after the opening messages: gray then means no command and an "ignored" line.
        EXPECT_EQ(std::find(t.begin(), t.end(), "ignored menu 2000") != t.end(), gray);
    }
}
