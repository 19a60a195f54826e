#include "console/console_session.h"

#include <cctype>
#include <cstdio>

#include "backend/headless/status_line.h"
#include "user/mediawatch.h"
#include "user/input.h"
#include "user/message.h"
#include "user/msgbox.h"
#include "user/window.h"

namespace win16::backend {

namespace {

const char* buttonName(int result)
{
    switch (result) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    }
    return "?";
}

bool isFailureBox(uint16_t style)
{
    unsigned icon = style & 0xF0;
    return icon == MB_ICONEXCLAMATION || icon == MB_ICONHAND;
}

// The virtual key of a terminal key, 0 for one that is typed as a character.
UINT virtualKey(TermKey k)
{
    switch (k) {
    case TermKey::Left: return VK_LEFT;
    case TermKey::Right: return VK_RIGHT;
    case TermKey::Up: return VK_UP;
    case TermKey::Down: return VK_DOWN;
    case TermKey::PageUp: return VK_PRIOR;
    case TermKey::PageDown: return VK_NEXT;
    default: return 0;
    }
}

void say(const std::string& text)
{
    statusLineEnd();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::string consoleKeyHelp()
{
    return "Keys: Space play/stop, Left/Right one step back/on and PgUp/PgDn five (while stopped),\n"
           "      r repeat on/off, q or Ctrl-C quit, Ctrl-Z stop the job, ? these keys\n";
}

std::string formatConsoleBox(const MessageBoxInfo& info, bool keys)
{
    std::string out = "\n" + info.caption + "\n  ";
    for (size_t i = 0; i < info.text.size(); ++i) {
        char c = info.text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < info.text.size() && info.text[i + 1] == '\n')
                ++i;
            out += "\n  ";
        } else {
            out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
        }
    }
    out += "\n";
    if (keys && !info.buttons.empty()) {
        // Each button once, with its letter; Enter with the default one.
        size_t def = static_cast<size_t>(info.defaultButton) < info.buttons.size() ? size_t(info.defaultButton) : 0;
        for (size_t i = 0; i < info.buttons.size(); ++i) {
            std::string name = buttonName(info.buttons[i]);
            std::string letter(1, char(std::tolower(static_cast<unsigned char>(name[0]))));
            out += std::string(i ? "  " : "") + "[" + (i == def ? "Enter/" : "") + letter + "] " + name;
        }
        out += "\n";
    }
    return out;
}

ConsoleSession::ConsoleSession() { input_.start(); }

void ConsoleSession::boxOpened(const MessageBoxInfo& info, std::vector<InputEvent>& answers)
{
    say(formatConsoleBox(info, interactive()));
    if (isFailureBox(info.style))
        failureShown_ = true;
    if (interactive())
        return;
    if (isFailureBox(info.style))
        unansweredFailure_ = true;
    // Nobody can press a key: Enter, as for the default button.
    InputEvent e;
    e.type = InputEvent::KeyPress;
    e.hwnd = info.box;
    e.key = Key::Enter;
    answers.push_back(e);
}

void ConsoleSession::wait(int timeoutMs, int wakeFd)
{
    // Keys are taken only when the program is idle (its queue empty), one a
    // turn, so that what a key did (a box that ends) has been handled before
    // the next one looks for its target.
    if (timeoutMs == 0)
        return;
    if (unansweredFailure_)
        checkNothingToPlay();
    if (closeLater_ && user::activeWindow() == user::mainWindow()) {
        closeLater_ = false;
        if (HWND main = user::mainWindow())
            user::postMessage(main, WM_CLOSE, 0, 0);
    }
    // Bounded, so that the loop looks at its timers again.
    int ms = timeoutMs < 0 || timeoutMs > 1000 ? 1000 : timeoutMs;
    std::vector<TermKeyPress> keys;
    input_.wait(keys_.empty() ? ms : 0, keys, wakeFd);
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    if (!keys_.empty()) {
        TermKeyPress k = keys_.front();
        keys_.pop_front();
        apply(k);
    }
}

int ConsoleSession::exitStatus(int code) const
{
    if (code != 0)
        return code;
    if (status_)
        return status_;
    return failureShown_ ? kExitAfterFailure : 0;
}

void ConsoleSession::checkNothingToPlay()
{
    if (user::openMessageBox())
        return;
    unansweredFailure_ = false;
    HWND main = user::mainWindow();
    user::Window* w = user::getWindow(main);
    if (!w || w->ended || w->destroying || user::windowBusy(main))
        return;
    say("Nothing to play, and no keyboard to go on with: the player ends.\n");
    status_ = kExitNothingToPlay;
    user::postMessage(main, WM_CLOSE, 0, 0);
}

void ConsoleSession::interrupt()
{
    HWND top = user::activeWindow(), main = user::mainWindow();
    if (top && top != main) {
        // Out of the box or dialog on top as its Close does (a box without
        // OK or Cancel needs its answer), then out of the window.
        user::closeWindow(top);
        closeLater_ = true;
    } else if (main) {
        user::postMessage(main, WM_CLOSE, 0, 0);
    }
}

void ConsoleSession::applyToBox(HWND box, const TermKeyPress& k)
{
    switch (k.key) {
    case TermKey::Enter: user::keyDown(box, 0x0D); break;
    case TermKey::Escape: user::keyDown(box, 0x1B); break;
    case TermKey::Char: user::typeChar(box, k.ch); break;
    default: break;
    }
}

void ConsoleSession::apply(const TermKeyPress& k)
{
    if (k.key == TermKey::Char && k.ch == '?') {
        say(consoleKeyHelp());
        return;
    }
    if (k.key == TermKey::Interrupt) {
        interrupt();
        return;
    }
    if (HWND box = user::openMessageBox()) {
        applyToBox(box, k);
        return;
    }
    HWND main = user::mainWindow();
    user::Window* w = user::getWindow(main);
    if (!w || !w->enabled || w->kind != user::Kind::Dialog)
        return;
    // The window's keys are those of its own keyboard (user/accel.h).
    if (k.key == TermKey::Char && (k.ch == 'q' || k.ch == 'Q'))
        user::postMessage(main, WM_CLOSE, 0, 0);
    else if (k.key == TermKey::Space)
        user::typeChar(main, ' ');
    else if (k.key == TermKey::Char)
        user::typeChar(main, k.ch);
    else if (UINT vk = virtualKey(k.key))
        user::keyDown(main, vk);
}

}  // namespace win16::backend
