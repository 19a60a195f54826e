// Every dialog of the player and of its drivers, made from its resource
// script and drawn headless: whole on its first frame, and every label
// (static text, group box caption, button text) inside its control in
// the layer's own system font.
#include <gtest/gtest.h>

#include <sstream>

#include "backend/headless/headless.h"
#include "gdi/widgets.h"
#include "rc/rc.h"
#include "support.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/window.h"

using namespace w16test;
namespace u = win16::user;
namespace gdi = win16::gdi;

namespace {

// A dialog template of a parsed script, in the form createDialog takes.
struct Template {
    std::vector<win16::res::DialogItem> items;
    win16::res::Dialog dialog{};

    explicit Template(const win16::rc::DialogRes& d)
    {
        for (const auto& c : d.items)
            items.push_back({c.cls.c_str(), c.text.c_str(), c.id, c.x, c.y, c.cx, c.cy, c.style});
        dialog = {d.x, d.y, d.cx, d.cy, d.style, d.caption.c_str(), nullptr,
                  d.hasFont ? d.font.c_str() : nullptr, d.pointSize, items.data(),
                  static_cast<uint16_t>(items.size())};
    }
};

BOOL CALLBACK quietProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Why the label of control `c` does not fit, or "".
std::string cutLabel(const u::Window& c)
{
    const int w = c.rect.width(), h = c.rect.height();
    const std::string& text = c.text;
    if (text.empty())
        return "";
    if (c.kind == u::Kind::Static) {
        uint32_t type = c.style & 0x0F;
        if (type > SS_RIGHT && type != SS_LEFTNOWORDWRAP)
            return "";  // icons, rectangles and frames have no text
        bool mnemonic = !(c.style & SS_NOPREFIX);
        if (type == SS_LEFTNOWORDWRAP)
            return gdi::textWidth(text, mnemonic) > w ? "wider than its control" : "";
        std::vector<std::string> lines = gdi::wrapText(text, w, mnemonic);
        // Every break must fall at a blank or a line end: a word broken
        // inside is a cut word.
        size_t words = 0, pieces = 0;
        for (const std::string& l : lines) {
            std::istringstream in(l);
            for (std::string x; in >> x;)
                pieces++;
        }
        std::istringstream all(text);
        for (std::string x; all >> x;)
            words++;
        if (pieces != words)
            return "a word is broken across lines";
        if (static_cast<int>(lines.size()) * gdi::kSysCharHeight > h)
            return std::to_string(lines.size()) + " lines do not fit its height";
        return "";
    }
    if (c.kind == u::Kind::Button) {
        uint32_t type = c.style & 0x0F;
        if (type == BS_OWNERDRAW)
            return "";  // its owner draws it; the text is never shown
        if (type == BS_GROUPBOX)
            return gdi::textWidth(text, true) + 16 > w ? "the caption is wider than its box" : "";
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
            return gdi::textWidth(text, true) + 8 > w || gdi::kSysCharHeight + 4 > h ? "the text overflows the button" : "";
        // check boxes and radio buttons: a 12-pixel mark, a gap, the text
        return 12 + 4 + gdi::textWidth(text, true) > w ? "the text runs past the control" : "";
    }
    return "";
}

}  // namespace

TEST(Dialogs, EveryDialogIsWholeOnItsFirstFrameAndEveryLabelFits)
{
    int dialogs = 0;
    for (const char* file : {"res/maudio.rc", "drivers/mp2/mp2.rc", "drivers/mpw/mpw.rc", "drivers/wav/wav.rc"}) {
        const std::string script = std::string(VORN_SOURCE_DIR) + "/" + file;
        win16::rc::Script parsed = win16::rc::parseScript(script);
        for (const auto& r : parsed.resources) {
            if (r.type != win16::res::kDialog)
                continue;
            SCOPED_TRACE(std::string(file) + ": " + r.name);
            dialogs++;
            Session run;
            Template t(r.dialog);
            HWND h = u::createDialog(program(), t.dialog, r.name, 0, quietProc);
            ASSERT_NE(h, 0);
            ShowWindow(h, SW_SHOWNORMAL);
            u::updateNow(h);
            u::presentAll();

            // The first picture the backend got is the whole window: the same
            // as after everything has been drawn again, with no black row.
            auto& be = static_cast<win16::backend::HeadlessBackend&>(win16::backend::current());
            auto it = be.windows.find(h);
            ASSERT_NE(it, be.windows.end());
            const gdi::Surface first = it->second.image();
            ASSERT_EQ(first.width(), r.dialog.cx * u::kDluX);
            ASSERT_EQ(first.height(), r.dialog.cy * u::kDluY);
            for (int y = 0; y < first.height(); y++) {
                int black = 0;
                for (int x = 0; x < first.width(); x++)
                    black += first.pixel(x, y) == gdi::kBlack;
                ASSERT_LT(black, first.width()) << "row " << y << " is black";
            }
            InvalidateRect(h, nullptr, TRUE);
            u::updateNow(h);
            EXPECT_TRUE(first.pixels() == u::getWindow(h)->surface.pixels()) << "the first frame lacked a part";

            for (HWND c : u::getWindow(h)->children) {
                const u::Window* cw = u::getWindow(c);
                ASSERT_NE(cw, nullptr);
                EXPECT_EQ(cutLabel(*cw), "") << "control " << static_cast<int16_t>(cw->id) << " \"" << cw->text << "\"";
            }
            DestroyWindow(h);
        }
    }
    EXPECT_GE(dialogs, 5) << "the player's two windows and a dialog for each driver";
}

TEST(Dialogs, LabelCheckFindsACutLabel)
{
    // The check itself, on labels that do not fit: wrapped past the
    // control's height, a word broken, a group box caption too long.
    Session run;
    win16::res::DialogItem items[] = {
        {"STATIC", "WAV &folder:", 1, 12, 8, 42, 10, SS_LEFT | WS_VISIBLE},
        {"STATIC", "Buffer", 2, 12, 20, 10, 30, SS_LEFT | WS_VISIBLE},
        {"BUTTON", "A caption far too long", 3, 6, 40, 40, 20, BS_GROUPBOX | WS_VISIBLE},
        {"STATIC", "WAV &folder:", 4, 12, 70, 44, 10, SS_LEFT | WS_VISIBLE},
    };
    win16::res::Dialog d{0, 0, 100, 90, WS_POPUP, "", nullptr, nullptr, 0, items, 4};
    HWND h = u::createDialog(program(), d, "CUT", 0, quietProc);
    ASSERT_NE(h, 0);
    std::vector<std::string> why;
    for (HWND c : u::getWindow(h)->children)
        why.push_back(cutLabel(*u::getWindow(c)));
    EXPECT_EQ(why, (std::vector<std::string>{"2 lines do not fit its height", "a word is broken across lines",
                                             "the caption is wider than its box", ""}));
    DestroyWindow(h);
}
