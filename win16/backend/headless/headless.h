// The headless backend: shows nothing and keeps what it was told in memory
// (captions, menu bars, the windows' words, the last client images when
// the core painted them, the open boxes), so that tests can look at it.
// It shows no pixels, so the core paints only for a picture or a trace.
// Its input comes from the script, which the core applies itself, or, for
// a run on the real clock without a script, from the person at the
// terminal (a Console handed to useConsole); otherwise waitForInput just
// lets real time pass.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backend/backend.h"

namespace win16::backend {

class HeadlessBackend : public Backend {
public:
    // The person at the terminal: sees the boxes and answers them, and hands
    // keys to the layer while the backend waits.
    class Console {
    public:
        virtual ~Console() = default;
        // A box opened; an answer given at once goes into `answers`.
        virtual void boxOpened(const MessageBoxInfo& info, std::vector<InputEvent>& answers) = 0;
        // Also ends when `wakeFd` (when not -1) is readable.
        virtual void wait(int timeoutMs, int wakeFd) = 0;
        virtual int exitStatus(int code) const = 0;
    };

    struct WindowState {
        WindowInfo info;
        std::vector<MenuItemView> menu;
        ShowState state = ShowState::Hidden;
        int presents = 0;
        WindowWords words;

        // The client image with the newest pixels. A present only notes the
        // layer's surface, which lives as long as the window; the pixels are
        // copied when someone looks, so a tick that nobody reads costs no copy.
        const gdi::Surface& image() const
        {
            if (source) {
                copy = *source;
                source = nullptr;
            }
            return copy;
        }

    private:
        friend class HeadlessBackend;
        mutable const gdi::Surface* source = nullptr;
        mutable gdi::Surface copy;
    };

    const char* name() const override { return "headless"; }
    void createWindow(const WindowInfo& info) override;
    void destroyWindow(uint16_t hwnd) override;
    void setCaption(uint16_t hwnd, const std::string& caption) override;
    void setMenu(uint16_t hwnd, const std::vector<MenuItemView>& bar) override;
    void present(uint16_t hwnd, const gdi::Surface& client, const std::vector<gdi::Rect>& dirty) override;
    void show(uint16_t hwnd, ShowState state) override;
    void describe(uint16_t hwnd, const WindowWords& words) override;
    void activate(uint16_t hwnd) override;
    void setCursor(CursorShape shape) override { cursor = shape; }
    void beginMessageBox(const MessageBoxInfo& info) override;
    void endMessageBox(uint16_t box) override { boxes.erase(box); }
    void beginFileDialog(const FileDialogInfo& info) override { fileDialogs[info.dialog] = info; }
    void endFileDialog(uint16_t dialog) override { fileDialogs.erase(dialog); }
    void updateFileDialog(const FileDialogInfo& info) override { fileDialogs[info.dialog] = info; }
    bool waitForInput(int timeoutMs, std::vector<InputEvent>& out) override;
    bool wakeOnReadable(int fd) override;
    int exitStatus(int code) override { return console_ ? console_->exitStatus(code) : code; }
    bool hasUser() const override { return console_ != nullptr; }
    bool showsPictures() const override { return false; }

    // The run belongs to the terminal: boxes are shown and answered there.
    void useConsole(std::unique_ptr<Console> console);

    // Input queued by a test, handed out by the next waitForInput.
    void queueInput(const InputEvent& e) { pending.push_back(e); }

    std::map<uint16_t, WindowState> windows;
    std::map<uint16_t, MessageBoxInfo> boxes;
    std::map<uint16_t, FileDialogInfo> fileDialogs;
    std::vector<InputEvent> pending;
    CursorShape cursor = CursorShape::Arrow;

private:
    void updateStatusLine();
    std::vector<uint16_t> order_;  // the windows, the one on top last
    std::unique_ptr<Console> console_;
    int wakeFd_ = -1;  // a wait also ends when this is readable
};

}  // namespace win16::backend
