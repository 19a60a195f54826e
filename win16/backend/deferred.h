// A backend that starts the host's windowing late: the program's window
// is kept as told (created, captioned, drawn, shown) until the program
// first waits for input, and only then is the real backend started and
// told it all at once. A program that opens and starts a sound before its
// first wait is heard before the host's toolkit has spent its start-up
// (loading Qt and meeting the display takes longer than the sound's
// first samples). A program that keeps polling instead of waiting still
// gets its windows shown once `pollBoundMs` have passed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/backend.h"

namespace win16::backend {

class DeferredBackend : public Backend {
public:
    // `start` makes the real backend and never returns null (it falls back
    // to headless itself). `nowMs` is a monotonic clock in milliseconds.
    using Starter = std::function<std::unique_ptr<Backend>()>;
    using ClockFn = std::function<int64_t()>;
    static constexpr int kPollBoundMs = 100;

    explicit DeferredBackend(Starter start, ClockFn nowMs = steadyMs, int pollBoundMs = kPollBoundMs);

    // Whether the real backend runs yet; the real one, started if need be.
    bool started() const { return real_ != nullptr; }
    Backend& real() const;

    const char* name() const override { return started() ? real_->name() : "deferred"; }

    void createWindow(const WindowInfo& info) override;
    void destroyWindow(uint16_t hwnd) override;
    void setCaption(uint16_t hwnd, const std::string& caption) override;
    void setMenu(uint16_t hwnd, const std::vector<MenuItemView>& bar) override;
    void present(uint16_t hwnd, const gdi::Surface& client, const std::vector<gdi::Rect>& dirty) override;
    void show(uint16_t hwnd, ShowState state) override;
    void describe(uint16_t hwnd, const WindowWords& words) override;
    void setCursor(CursorShape shape) override;
    void activate(uint16_t hwnd) override;
    bool wakeOnReadable(int fd) override;

    // What needs the host starts it.
    void beginMessageBox(const MessageBoxInfo& info) override { real().beginMessageBox(info); }
    void endMessageBox(uint16_t box) override { real().endMessageBox(box); }
    void beginFileDialog(const FileDialogInfo& info) override { real().beginFileDialog(info); }
    void endFileDialog(uint16_t dialog) override { real().endFileDialog(dialog); }
    void updateFileDialog(const FileDialogInfo& info) override { real().updateFileDialog(info); }
    bool openMenu(uint16_t hwnd, int position) override { return real().openMenu(hwnd, position); }
    void beep(unsigned type) override { real().beep(type); }
    bool hasUser() const override { return real().hasUser(); }
    bool onDesktop() const override { return real().onDesktop(); }
    // The host is started for pictures: until then they are kept for it.
    bool showsPictures() const override { return !started() || real_->showsPictures(); }
    bool waitForInput(int timeoutMs, std::vector<InputEvent>& out) override;

    // Until the start nothing is shown, so there is nothing to tell the
    // desktop's media widgets yet; nor does the exit need a host.
    void mediaPlayer(const MediaPlayer& player) override;
    bool watchesMedia() const override { return started() && real_->watchesMedia(); }
    void mediaState(const MediaState& state) override;
    int exitStatus(int code) override { return started() ? real_->exitStatus(code) : code; }

    static int64_t steadyMs()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

private:
    // A window as the real backend must be told it: its latest state.
    struct Pending {
        WindowInfo info;
        bool hasMenu = false;
        std::vector<MenuItemView> menu;
        const gdi::Surface* client = nullptr;  // the layer's surface, valid until its next call
        bool hasWords = false;
        WindowWords words;
        ShowState state = ShowState::Hidden;
        uint64_t shownAt = 0;  // order of the shows, for the stacking
    };

    // What the real backend is told at its start.
    struct Recorded {
        std::vector<Pending> windows;  // in the order of creation
        uint64_t shows = 0;
        bool hasCursor = false;
        CursorShape cursor = CursorShape::Arrow;
        uint16_t active = 0;
        int wakeFd = -1;
        std::optional<MediaPlayer> player;
    };

    Pending* pending(uint16_t hwnd);
    void startNow() const;

    Starter start_;
    ClockFn nowMs_;
    int pollBoundMs_;
    int64_t since_;
    // Both change when a const question (hasUser, onDesktop) starts the host.
    mutable std::unique_ptr<Backend> real_;
    mutable Recorded recorded_;
};

}  // namespace win16::backend
