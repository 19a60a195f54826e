// Dialog boxes: creation, the modal loop and the dialog manager's defaults.
#include <gtest/gtest.h>

#include <algorithm>

#include "backend/headless/headless.h"
#include "support.h"
#include "user/dialog.h"
#include "user/window.h"

using namespace w16test;
namespace u = win16::user;

namespace {
// Settings for sceneProc mixed with what it records. A test fills in the settings before the
// dialog is created and reads the results after it has ended.
struct DialogScene {
    MessageLog log;
    BOOL initResult = FALSE;
    bool showOnInit = true;
    bool disable501 = false;
    int endWith = 42;
    bool timerOnInit = false;
    // Starts at a value that is neither a focus handle nor 0, so "no focus" differs from "never
    // recorded".
    HWND focusAtCommand = 0xFFFF;
    // Message box from the first tick.
    bool boxOnTimer = false;
    // As a setting, 1 stands for the dialog itself, whose handle is not known until it exists; 0
    // means no owner.
    HWND boxOwner = 0;
    int boxResult = -1;
    int ticksInBox = 0;
    // Starts true, so a false result proves that a tick arrived and found the dialog disabled.
    bool ownerEnabledInBox = true;
    bool inBox = false;
    std::vector<std::string> commands;
    LONG hitResult = 0;  // returned for WM_NCHITTEST on a sizing edge
    bool hitThroughMsgResult = false;
    // Input the backend hands over once the dialog exists.
    const win16::backend::InputEvent* queueOnInit = nullptr;
    HWND okButton = 0;
};
// sceneProc uses this without a null check, so it has to be set before a dialog is created and
// stay set until the window is destroyed.
DialogScene* gScene = nullptr;

BOOL CALLBACK sceneProc(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    DialogScene& s = *gScene;
    // Hit tests are kept out of the log, so they cannot disturb the exact message order a test
    // compares.
    if (m != WM_NCHITTEST)
        s.log.add(h, m, wp, lp);
    switch (m) {
    case WM_INITDIALOG:
        s.okButton = GetDlgItem(h, IDOK);
        if (s.queueOnInit) {
            // Works on a copy because the caller's event is const and the handle it needs is known
            // just now.
            win16::backend::InputEvent e = *s.queueOnInit;
            e.hwnd = h;
            static_cast<win16::backend::HeadlessBackend&>(win16::backend::current()).queueInput(e);
        }
        if (s.showOnInit)
            ShowWindow(h, SW_SHOWNORMAL);
        if (s.disable501) {
            EnableWindow(GetDlgItem(h, 501), FALSE);
            EnableWindow(GetDlgItem(h, 501), FALSE);
        }
        if (s.timerOnInit)
            SetTimer(h, 1, 30, nullptr);
        return s.initResult;
    case WM_TIMER:
        // The message box runs its own loop while the call below is still active. Ticks therefore
        // enter this procedure again and are counted here.
        if (s.inBox) {
            ++s.ticksInBox;
            s.ownerEnabledInBox = IsWindowEnabled(h);
        }
        if (s.boxOnTimer) {
            // Cleared before the box opens; otherwise the next tick, arriving inside the box,
            // would open another one.
            s.boxOnTimer = false;
            s.inBox = true;
            s.boxResult = MessageBox(s.boxOwner == 1 ? h : 0, "Hi\rthere", "Cap", MB_OKCANCEL | MB_ICONEXCLAMATION);
            s.inBox = false;
        }
        return FALSE;
    case WM_NCHITTEST: {
        LONG def = DefWindowProc(h, m, wp, lp);
        // Replaces the default answer on the sizing edges alone. Elsewhere FALSE lets the dialog
        // manager give its own result.
        if (def >= HTLEFT && def <= HTBOTTOMRIGHT && s.hitResult) {
            // A dialog procedure can answer in two ways: store the result in DWL_MSGRESULT and
            // return TRUE, or return the value directly. Both must reach the sender.
            if (s.hitThroughMsgResult) {
                SetWindowLong(h, DWL_MSGRESULT, s.hitResult);
                return TRUE;
            }
            return static_cast<BOOL>(s.hitResult);
        }
        return FALSE;
    }
    case WM_COMMAND:
        s.commands.push_back(std::to_string(wp) + "/" + std::to_string(HIWORD(lp)) +
                             (LOWORD(lp) == GetDlgItem(h, static_cast<int>(wp)) ? "/ctl" : "/-"));
        if (wp == IDOK || wp == IDCANCEL || wp == 9999) {
            // The focus is read before EndDialog, while the dialog still stands.
            s.focusAtCommand = GetFocus();
            KillTimer(h, 1);
            EndDialog(h, s.endWith);
        }
        return FALSE;
    }
    return FALSE;
}

// Runs the scene modally and returns what DialogBox gave: endWith after a normal end, -1 when the
// template does not exist.
int run(DialogScene& s, const char* tmpl = "BUTTONS")
{
    gScene = &s;
    int r = DialogBox(program(), tmpl, 0, asProc(sceneProc));
    gScene = nullptr;
    return r;
}

}  // namespace

TEST(Dialog, CreationPaintAndCloseArriveInWindowsOrder)
{
    Session run_("close");
    DialogScene s;
    EXPECT_EQ(run(s), 42);
    // Closing passes through four messages: the system command, WM_CLOSE, the Cancel command that
    // ends the dialog, and WM_DESTROY. WM_ERASEBKGND follows WM_PAINT because the background is
    // erased while painting begins.
    std::vector<UINT> want = {WM_INITDIALOG, WM_SHOWWINDOW, WM_PAINT,  WM_ERASEBKGND, WM_DRAWITEM,
                              WM_SYSCOMMAND, WM_CLOSE,      WM_COMMAND, WM_DESTROY};
    EXPECT_EQ(s.log.messages(), want) << names(s.log.messages());
    EXPECT_EQ(s.commands, (std::vector<std::string>{"2/0/ctl"}));
    auto t = run_.trace();
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[0].substr(0, 7), "window ");
    EXPECT_NE(t[0].find("\"Buttons\" \"BUTTONS\""), std::string::npos) << t[0];
    EXPECT_EQ(t[1].substr(0, 5), "show ");
}

TEST(Dialog, MissingTemplateGivesMinusOneAndNoWindow)
{
    Session run_;
    DialogScene s;
    EXPECT_EQ(run(s, "NOSUCH"), -1);
    EXPECT_TRUE(s.log.all.empty());
    EXPECT_TRUE(run_.trace().empty());
}

TEST(Dialog, KeysAndCloseBecomeOkAndCancelCommands)
{
    using E = win16::backend::InputEvent;
    struct Case {
        const char* name;
        E event;
        const char* command;
    };
    E enter;
    enter.type = E::KeyPress;
    enter.key = win16::backend::Key::Enter;
    // Copied from enter to keep the key press type; just the key differs.
    E escape = enter;
    escape.key = win16::backend::Key::Escape;
    E close;
    close.type = E::Close;
    const Case cases[] = {
        {"Enter", enter, "1/0/ctl"},
        {"Escape", escape, "2/0/ctl"},
        {"Close", close, "2/0/ctl"},
    };
    for (const auto& c : cases) {
        Session run_;
        DialogScene s;
        s.initResult = TRUE;
        s.queueOnInit = &c.event;
        run(s);
        EXPECT_EQ(s.commands, (std::vector<std::string>{c.command})) << c.name;
    }
}

TEST(Dialog, InitDialogResultDecidesTheFocus)
{
    for (BOOL init : {TRUE, FALSE}) {
        // Command 9999 ends the dialog without pressing a button, so the focus is seen as
        // initialisation left it. After FALSE nobody has set it, and 0 is expected.
        Session run_("command 9999");
        DialogScene s;
        s.initResult = init;
        run(s);
        // TRUE: the first control that takes the focus and is a tab stop.
        EXPECT_EQ(s.focusAtCommand, init ? s.okButton : 0) << "WM_INITDIALOG returned " << init;
    }
}

TEST(Dialog, ProcedureHitTestResultReachesTheCaller)
{
    for (bool viaMsgResult : {false, true}) {
        Session run_;
        program();
        DialogScene s;
        s.hitResult = HTCAPTION;
        s.hitThroughMsgResult = viaMsgResult;
        gScene = &s;
        HWND h = u::createDialog(program(), dialogTemplate("BUTTONS"), "BUTTONS", 0, sceneProc);
        u::Window* w = u::getWindow(h);
        const auto& f = w->rect;
        // One pixel inside the left side, halfway down, is on the sizing border. The second point
        // lies 20 pixels in from the left and the bottom, in the client area, where the override
        // must not apply.
        LRESULT edge = SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(f.left + 1, (f.top + f.bottom) / 2));
        LRESULT client = SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(f.left + 20, f.bottom - 20));
        EXPECT_EQ(edge, HTCAPTION) << (viaMsgResult ? "DWL_MSGRESULT" : "return value");
        EXPECT_EQ(client, HTCLIENT);
        DestroyWindow(h);
        gScene = nullptr;
    }
}

TEST(Dialog, MessageBoxLoopKeepsTimersTickingAndBlocksTheOwner)
{
    for (int owned : {1, 0}) {
        // 300 of waiting with a tick every 30 gives ten ticks; the first opens the box, which
        // leaves nine inside it. Answer 6 is refused, 2 cancels the box, and close then ends the
        // dialog.
        Session run_("wait 300\nbox 6\nbox 2\nclose");
        DialogScene s;
        s.timerOnInit = true;
        s.boxOnTimer = true;
        s.boxOwner = static_cast<HWND>(owned);
        run(s, "BUTTONS");
        EXPECT_EQ(s.boxResult, IDCANCEL);
        EXPECT_GE(s.ticksInBox, 9) << "ticks while the box was open";
        // The dialog must be disabled even when the box was given no owner.
        EXPECT_FALSE(s.ownerEnabledInBox) << (owned ? "owned" : "ownerless");
        auto t = run_.trace();
        auto has = [&](const std::string& line) { return std::find(t.begin(), t.end(), line) != t.end(); };
        // 0x0031 is MB_OKCANCEL, 1, combined with MB_ICONEXCLAMATION, 0x30. The carriage return is
        // traced as a backslash and an r, which keeps the entry on one line.
        EXPECT_TRUE(has("box \"Cap\" \"Hi\\rthere\" 0x0031"));
        EXPECT_TRUE(has("ignored box 6")) << "the box has no Yes button";
        EXPECT_TRUE(has("box-end 2"));
    }
}

TEST(Dialog, DlgItemIntReadsOnlyWholeNumbers)
{
    Session run_;
    HWND h = u::createDialog(program(), dialogTemplate("BUTTONS"), "BUTTONS", 0, nullptr);
    struct Case {
        const char* text;
        BOOL isSigned;
        BOOL ok;
        UINT value;
    };
    // Values must fit 16 bits: 65536 is one too many unsigned, and 40000 exceeds the signed limit
    // of 32767. Spaces around the number are accepted, while trailing letters, a minus sign in
    // unsigned mode and empty text fail with 0.
    const Case cases[] = {
        {"123", FALSE, TRUE, 123},     {"  42 ", FALSE, TRUE, 42}, {"-5", TRUE, TRUE, static_cast<UINT>(-5)},
        {"-5", FALSE, FALSE, 0},       {"12a", FALSE, FALSE, 0},   {"", FALSE, FALSE, 0},
        {"65535", FALSE, TRUE, 65535}, {"65536", FALSE, FALSE, 0}, {"40000", TRUE, FALSE, 0},
    };
    for (const auto& c : cases) {
        SetDlgItemText(h, 600, c.text);
        // Neither TRUE nor FALSE, so a call that forgets to write the flag is noticed.
        BOOL ok = 2;
        UINT v = GetDlgItemInt(h, 600, &ok, c.isSigned);
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    }
    SetDlgItemInt(h, 600, static_cast<UINT>(-7), TRUE);
    char buf[8];
    GetDlgItemText(h, 600, buf, sizeof buf);
    EXPECT_STREQ(buf, "-7");
    // Every call is traced, changed or not.
    SetDlgItemText(h, 516, "0:01.00");
    SetDlgItemText(h, 516, "0:01.00");
    auto t = run_.trace();
    EXPECT_EQ(std::count(t.begin(), t.end(), "text 516 \"0:01.00\""), 2);
    DestroyWindow(h);
}

TEST(MessageBoxRun, CloseAnswersCancelOrALoneOkAndNothingElse)
{
    struct Case {
        UINT style;
        const char* script;
        int result;
        bool closeIgnored;
    };
    // Close answers Cancel where there is such a button, and OK where that is the lone one. A
    // Yes/No box has neither, so close is ignored and the script needs "box 7" to finish.
    const Case cases[] = {
        {MB_OKCANCEL, "close", IDCANCEL, false},
        {MB_OK | MB_ICONHAND, "close", IDOK, false},
        {MB_YESNOCANCEL, "close", IDCANCEL, false},
        {MB_YESNO | MB_ICONQUESTION, "close\nbox 7", IDNO, true},
        {MB_RETRYCANCEL, "click 4", IDRETRY, false},
    };
    for (const auto& c : cases) {
        Session run_(c.script);
        EXPECT_EQ(MessageBox(0, "text", "caption", c.style), c.result) << c.script;
        auto t = run_.trace();
        // front and back must not be called on an empty trace, so the test stops here if nothing
        // was recorded.
        ASSERT_FALSE(t.empty());
        char box[64];
        std::snprintf(box, sizeof box, "box \"caption\" \"text\" 0x%04X", c.style);
        EXPECT_EQ(t.front(), box);
        EXPECT_EQ(t.back(), "box-end " + std::to_string(c.result));
        EXPECT_EQ(std::find(t.begin(), t.end(), "ignored close") != t.end(), c.closeIgnored) << c.script;
    }
}
