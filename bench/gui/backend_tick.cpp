// The qt backend's share of the player's budget: the player's window as
// the layer would show it (menu bar, 322 x 36 client), with the thumb and
// the time read-out redrawn every 30 ms and presented as dirty rectangles.
//
//   bench_backend_tick SECONDS
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>

#include "backend/backend.h"

using namespace win16;

// Loads the backend from a plugin, creates one window under handle 2 and redraws a single surface
// until the run time is up. Each turn derives the thumb and the text from the elapsed time instead
// of counting turns, so a slow turn does not make them lag. Drawing changes only the surface;
// present hands it to the window, and the wait for input paces the loop.
int main(int argc, char** argv)
{
    int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    // Setting the variable to any value, even an empty one, drops the present of each turn but
    // keeps the drawing, so two runs compared show what presenting costs.
    bool present = !std::getenv("BENCH_NOPRESENT");
    void* lib = dlopen(WIN16QT_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto make = reinterpret_cast<Win16CreateBackendFn>(dlsym(lib, WIN16_BACKEND_FACTORY));
    std::unique_ptr<backend::Backend> be(make ? make(backend::kInterfaceVersion, "bench") : nullptr);
    if (!be) {
        std::fprintf(stderr, "no qt backend (set QT_QPA_PLATFORM=offscreen without a display)\n");
        return 2;
    }
    backend::WindowInfo info;
    info.hwnd = 2;
    info.caption = "VornSound Player: SONG.MP2";
    info.clientWidth = 322;
    info.clientHeight = 36;
    info.style = 0x10CA0000;  // visible, caption, system menu, sizing frame, minimise box
    be->createWindow(info);
    using MI = backend::MenuItemView;
    be->setMenu(2, {{MI::Popup, 10, "&File", false, false, {{MI::Command, 1000, "&Open...", false, false, {}}}},
                    {MI::Popup, 11, "&Audio", false, false, {{MI::Command, 1020, "&Repeat", false, false, {}}}},
                    {MI::Command, 550, "&Help", false, false, {}}});
    be->show(2, backend::ShowState::Normal);

    gdi::Surface s(322, 36, gdi::kLightGray);
    const gdi::Rect bar{70, 10, 230, 26}, text{242, 10, 314, 26};
    be->present(2, s, {{0, 0, 322, 36}});
    auto start = std::chrono::steady_clock::now();
    std::vector<backend::InputEvent> in;
    for (;;) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (ms >= seconds * 1000LL)
            break;
        // The thumb is 16 wide and travels 160 - 48 = 112 pixels from x = 86: halfway through 60 s
        // it is at 86 + 56 = 142. A run of 0 seconds has already left the loop, so the divisor is
        // not zero.
        int thumb = bar.left + 16 + int(ms * (bar.width() - 48) / (seconds * 1000LL));
        s.fillRect(bar, gdi::kLightGray);
        s.frameRect(bar, gdi::kBlack);
        s.fillRect({thumb, bar.top + 1, thumb + 16, bar.bottom - 1}, gdi::kWhite);
        char t[32];
        std::snprintf(t, sizeof t, "%d:%02d.%02d", int(ms / 60000), int(ms / 1000 % 60), int(ms / 10 % 100));
        s.fillRect(text, gdi::kLightGray);
        s.drawText(text.right - gdi::textWidth(t), text.top, t, gdi::kBlack);
        if (present)
            be->present(2, s, {bar, text});
        in.clear();
        be->waitForInput(30, in);
    }
    return 0;
}
