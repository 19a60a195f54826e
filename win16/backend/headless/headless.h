// The headless backend: shows nothing and keeps what it was told in memory
// (captions, menu bars, the last client images, the open boxes), so that
// tests can look at it. Its input comes from the script, which the core
// applies itself, or, for a run on the real clock without a script, from
// the terminal (see TerminalSession); otherwise waitForInput just lets real
// time pass.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "backend/headless/terminal_session.h"

namespace win16::backend {

class HeadlessBackend : public Backend {
public:
    struct WindowState {
        WindowInfo info;
        std::vector<MenuItemView> menu;
        ShowState state = ShowState::Hidden;
        int presents = 0;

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
    void setCursor(CursorShape shape) override { cursor = shape; }
    void beginMessageBox(const MessageBoxInfo& info) override;
    void endMessageBox(uint16_t box) override { boxes.erase(box); }
    void beginFileDialog(const FileDialogInfo& info) override { fileDialogs[info.dialog] = info; }
    void endFileDialog(uint16_t dialog) override { fileDialogs.erase(dialog); }
    bool waitForInput(int timeoutMs, std::vector<InputEvent>& out) override;
    int exitStatus(int code) override { return terminal_ ? terminal_->exitStatus(code) : code; }
    bool hasUser() const override { return terminal_ != nullptr; }

    // The run belongs to the terminal: boxes are shown and answered there.
    void useTerminal();

    // Input queued by a test, handed out by the next waitForInput.
    void queueInput(const InputEvent& e) { pending.push_back(e); }

    std::map<uint16_t, WindowState> windows;
    std::map<uint16_t, MessageBoxInfo> boxes;
    std::map<uint16_t, FileDialogInfo> fileDialogs;
    std::vector<InputEvent> pending;
    CursorShape cursor = CursorShape::Arrow;

private:
    std::unique_ptr<TerminalSession> terminal_;
};

}  // namespace win16::backend
