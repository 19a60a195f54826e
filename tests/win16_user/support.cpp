/*
 * Builds a small test program out of constant resource tables and runs scripted tests against it.
 * The tables nest by pointer and count: items belong to dialogs and menus, those to the entry
 * list, and that list to the table handed to initProcess. A Session registers the table, opens a
 * trace in a temporary folder, makes the clock virtual and then starts the script. The trace is
 * read back from disk, so it must be read while the Session lives, because the destructor deletes
 * it.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/clock.h"
#include "core/trace.h"
#include "kernel/module.h"
#include "kernel/process.h"
#include "user/automation.h"
#include "user/window.h"

namespace w16test {

namespace {
using win16::res::Accel;
using win16::res::Accelerators;
using win16::res::Dialog;
using win16::res::DialogItem;
using win16::res::Entry;
using win16::res::Menu;
using win16::res::MenuItem;
using win16::res::Table;

// OK spells its class "button" in lower case, so this dialog also relies on class names matching
// without regard to case.
const DialogItem kButtonsItems[] = {
    {"BUTTON", "PLAY", 501, 3, 3, 12, 12, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW},
    {"button", "OK", IDOK, 20, 3, 30, 12, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 55, 3, 30, 12, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP},
    {"SCROLLBAR", "", 520, 3, 20, 120, 8, WS_CHILD | WS_VISIBLE | SBS_HORZ},
    {"STATIC", "0:00.00", 516, 125, 20, 36, 12, WS_CHILD | WS_VISIBLE | SS_RIGHT},
    {"EDIT", "", 600, 3, 35, 80, 12, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP},
    {"COMBOBOX", "", 700, 90, 35, 60, 50, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST},
};
// The last number must equal the length of the item array, since the pointer carries no size; the
// same holds for the other templates, menus and key tables.
const Dialog kButtons = {50, 8, 170, 90, WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
                         "Buttons", "MENU", nullptr, 0, kButtonsItems, 7};

const DialogItem kPlainItems[] = {
    {"BUTTON", "OK", IDOK, 10, 10, 40, 14, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON},
};
// Unlike the other dialogs, this one has no WS_VISIBLE, so its style alone does not show it.
const Dialog kPlain = {0, 0, 80, 40, WS_CAPTION | DS_MODALFRAME, "Plain", nullptr, nullptr, 0, kPlainItems, 1};

// A dialog for the keyboard: labels with mnemonics before a combo box whose
// list drops over the edit below it, a group of radio buttons, a check box
// and buttons, one of them outside the tab order.
const DialogItem kKeysItems[] = {
    {"BUTTON", "&Output", 0xFFFF, 4, 2, 150, 50, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
    {"STATIC", "&Device:", 0xFFFF, 8, 12, 30, 10, WS_CHILD | WS_VISIBLE},
    {"COMBOBOX", "", 101, 40, 10, 80, 60, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_TABSTOP},
    {"STATIC", "&WAV file:", 0xFFFF, 8, 28, 30, 10, WS_CHILD | WS_VISIBLE},
    {"EDIT", "", 102, 40, 26, 80, 12, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP},
    {"BUTTON", "&Low", 201, 8, 60, 40, 10, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
    {"BUTTON", "&Mid", 202, 8, 70, 40, 10, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON},
    {"BUTTON", "&Top", 203, 8, 80, 40, 10, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON},
    {"BUTTON", "&Repeat", 301, 60, 60, 50, 10, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP},
    {"BUTTON", "OK", IDOK, 60, 80, 36, 14, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 100, 80, 36, 14, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "&Apply", 400, 140, 80, 36, 14, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON},
};
// The combo's height of 60 includes its list: it reaches from y 10 to 70 and so covers the edit at
// 26 to 38. WS_GROUP on 201 opens the radio group, and the one on 301 ends it after 203.
const Dialog kKeys = {10, 10, 190, 100, WS_VISIBLE | WS_CAPTION | WS_SYSMENU, "Keys", "MENU", nullptr, 0,
                      kKeysItems, 12};

// A window with the player's controls and keys of its own: Space for Play,
// or Stop while busy; r and R for Repeat; h for the greyed High.
const DialogItem kPlayerItems[] = {
    {"BUTTON", "PLAY", 501, 3, 3, 12, 12, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW},
    {"BUTTON", "STOP", 506, 19, 3, 12, 12, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW},
    {"SCROLLBAR", "", 520, 35, 5, 80, 8, WS_CHILD | WS_VISIBLE | SBS_HORZ},
    {"EDIT", "", 600, 3, 20, 80, 12, WS_CHILD | WS_VISIBLE | WS_BORDER},
};
const Dialog kPlayer = {50, 8, 161, 36, WS_VISIBLE | WS_CAPTION | WS_SYSMENU, "Player", "MENU", nullptr, 0,
                        kPlayerItems, 4};
// With flags of 0 the keys match as characters, which depend on case, so r and R each need an
// entry. Id 2010 is the greyed item in kQuality.
const Accel kPlayerKeyItems[] = {
    {0, ' ', 501}, {0, ' ', 506}, {0, 'r', 1020}, {0, 'R', 1020}, {0, 'h', 2010},
};
const Accelerators kPlayerKeys = {kPlayerKeyItems, 5};

const MenuItem kFile[] = {
    {0, 1000, "&Open...", nullptr, 0},
    {MF_SEPARATOR, 0, "", nullptr, 0},
    {0, 1010, "E&xit", nullptr, 0},
};
const MenuItem kQuality[] = {
    {0, 2000, "&Low", nullptr, 0},
    {MF_GRAYED, 2010, "&High", nullptr, 0},
};
const MenuItem kAudio[] = {
    {0, 1020, "&Repeat", nullptr, 0},
    {MF_POPUP, 0, "&Quality", kQuality, 2},
};
// Help is a plain command directly on the bar; the pop-ups have id 0 and are reached through their
// item arrays.
const MenuItem kBar[] = {
    {MF_POPUP, 0, "&File", kFile, 3},
    {MF_POPUP, 0, "&Audio", kAudio, 2},
    {0, 550, "&Help", nullptr, 0},
};
const Menu kMenu = {kBar, 3};

// What the test program declares of itself: the player's ids.
const uint16_t kTextCommands[] = {1005};
const uint16_t kTextAnswers[] = {2024};
// 1005 and 2024 each stand here twice, as a field and in the lists above, so change both together.
// The control ids 501, 506, 516 and 520 must match items in the dialogs.
const win16::res::ProgramInfo kDeclared = {"Test Player", "w16utest", 501, 506, 1005, 520, 516, 2024,
                                           kTextCommands, 1, kTextAnswers, 1, nullptr, nullptr};

// PLAYER names both a dialog and a key table; the type tells them apart. The name MENU must stay
// equal to the menu name in the dialog templates.
const Entry kEntries[] = {
    {win16::res::kDialog, "BUTTONS", 0, &kButtons, 0},
    {win16::res::kDialog, "PLAIN", 0, &kPlain, 0},
    {win16::res::kDialog, "KEYS", 0, &kKeys, 0},
    {win16::res::kMenu, "MENU", 0, &kMenu, 0},
    {win16::res::kDialog, "PLAYER", 0, &kPlayer, 0},
    {win16::res::kAccelerators, "PLAYER", 0, &kPlayerKeys, 0},
    {win16::res::kProgramInfo, "W16UTEST", 0, &kDeclared, 0},
};
const Table kTable = {"W16UTEST", "user module tests", kEntries, 7};
}  // namespace

HINSTANCE program()
{
    // Keeps the registration to one run per process, however many tests share it.
    static bool done = false;
    if (!done) {
        win16::initProcess("w16usertest", &kTable);
        done = true;
    }
    return win16::programInstance();
}

const win16::res::Dialog& dialogTemplate(const char* name)
{
    // Calling program() here ensures that the table is registered before the lookup. The cast
    // below relies on kDialog entries pointing at a Dialog.
    const win16::res::Entry* e = win16::findResource(program(), win16::res::kDialog, name);
    EXPECT_NE(e, nullptr) << name;
    return *static_cast<const win16::res::Dialog*>(e->data);
}

Session::Session(const std::string& script, uint64_t limitMs)
{
    program();
    // mkdtemp writes the folder's real name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/w16user-XXXXXX";
    const char* d = mkdtemp(tmpl);
    // If no folder could be made, the trace goes straight into /tmp.
    dir_ = d ? d : "/tmp";
    tracePath_ = dir_ + "/trace.txt";
    win16::Trace::instance().open(tracePath_);
    win16::Clock::instance().setVirtual(true);
    win16::Script s = win16::parseScript(script);
    // A parse error marks the test as failed but does not stop it, and only the first error is
    // printed.
    EXPECT_TRUE(s.errors.empty()) << (s.errors.empty() ? "" : s.errors[0]);
    win16::user::startAutomation(std::move(s.actions), limitMs);
}

Session::~Session()
{
    // The first window of the program is its main window: one a test leaves
    // would be the next test's main window when the tests share a process.
    const std::vector<HWND> left = win16::user::topLevels();
    // Walks a copy of the list, so windows that vanish during the loop do not disturb the
    // iteration.
    for (HWND h : left)
        DestroyWindow(h);
    win16::Trace::instance().close();
    // Removed by name, so the trace also goes when dir_ is plain /tmp and the folder is kept.
    std::remove(tracePath_.c_str());
    std::string cmd = "rm -rf '" + dir_ + "'";
    // Only a folder with the mkdtemp prefix is deleted recursively; with the /tmp fallback the
    // command is not run.
    if (dir_.rfind("/tmp/w16user-", 0) == 0)
        (void)std::system(cmd.c_str());
}

std::vector<std::string> Session::traceWithTimes() const
{
    // Reads the file afresh on each call; if it cannot be opened, the result is empty.
    std::ifstream f(tracePath_);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(f, line))
        out.push_back(line);
    return out;
}

std::vector<std::string> Session::trace() const
{
    std::vector<std::string> out;
    for (auto& l : traceWithTimes()) {
        // Cuts at the first space only: "40 a b" becomes "a b", and a line without a space is kept
        // whole.
        size_t sp = l.find(' ');
        out.push_back(sp == std::string::npos ? l : l.substr(sp + 1));
    }
    return out;
}

void MessageLog::add(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    // Dropping these lets a test compare whole message sequences without focus changes or pointer
    // movement getting into them.
    switch (m) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_NCHITTEST:
    case WM_SETCURSOR:
    case WM_MOUSEMOVE:
    case WM_CTLCOLOR:
    case WM_NULL:
        return;
    }
    all.push_back(Msg{h, m, wp, lp});
}

std::vector<UINT> MessageLog::messages() const
{
    std::vector<UINT> out;
    for (auto& m : all)
        out.push_back(m.message);
    return out;
}

std::string names(const std::vector<UINT>& msgs)
{
    std::string out;
    // Four digits are a minimum: the longest value, "0xFFFFFFFF " with its space, takes 11
    // characters and the terminator, which fits in 16.
    char buf[16];
    for (UINT m : msgs) {
        std::snprintf(buf, sizeof buf, "0x%04X ", m);
        out += buf;
    }
    return out;
}

}  // namespace w16test
