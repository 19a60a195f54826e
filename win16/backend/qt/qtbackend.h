// The qt backend: the layer's windows as Qt Widgets windows.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <deque>
#include <map>
#include <memory>

#include "backend/qt/dialogs.h"
#include "backend/qt/hostwindow.h"
#include "backend/qt/qtinput.h"
#include "backend/qt/waketimer.h"

namespace win16::qt {
// A declaration is enough for the pointer below and keeps the D-Bus headers away from code that
// includes this one.
class MprisBridge;
}

namespace win16::qt {

// Owns the widgets it makes and deletes them in the destructor. State is kept without locks, so
// calls belong on the thread that runs Qt's widgets.
class QtBackend : public backend::Backend {
public:
    QtBackend();
    ~QtBackend() override;
    const char* name() const override { return "qt"; }
    bool onDesktop() const override { return true; }

    void createWindow(const backend::WindowInfo& info) override;
    void destroyWindow(uint16_t hwnd) override;
    void setCaption(uint16_t hwnd, const std::string& caption) override;
    void setMenu(uint16_t hwnd, const std::vector<backend::MenuItemView>& bar) override;
    void present(uint16_t hwnd, const gdi::Surface& client, const std::vector<gdi::Rect>& dirty) override;
    void describe(uint16_t hwnd, const backend::WindowWords& words) override;
    void show(uint16_t hwnd, backend::ShowState state) override;
    void setCursor(backend::CursorShape shape) override;
    void beginMessageBox(const backend::MessageBoxInfo& info) override;
    void endMessageBox(uint16_t box) override;
    void beginFileDialog(const backend::FileDialogInfo& info) override;
    void endFileDialog(uint16_t dialog) override;
    void updateFileDialog(const backend::FileDialogInfo& info) override;
    // A negative timeout waits without limit, 0 polls, and a positive one is the longest wait in
    // milliseconds. It can return with nothing added to out, after a timeout or a readable
    // descriptor.
    bool waitForInput(int timeoutMs, std::vector<InputEvent>& out) override;
    void beep(unsigned type) override;
    // The descriptor is watched until the backend is destroyed; it ends a wait without producing
    // an event.
    bool wakeOnReadable(int fd) override;
    void activate(uint16_t hwnd) override;
    bool openMenu(uint16_t hwnd, int position) override;
    void mediaPlayer(const backend::MediaPlayer& player) override;
    bool watchesMedia() const override;
    void mediaState(const backend::MediaState& state) override;

    HostWindow* window(uint16_t hwnd) const;
    // The most recently shown window that is on screen, or null.
    HostWindow* activeWindow() const;

private:
    void push(InputEvent ev);
    QWidget* ownerWidget(uint16_t owner) const;

    // QPointer becomes null when Qt deletes the widget by another way, so an entry can outlast its
    // widget and has to be tested before use.
    std::map<uint16_t, QPointer<HostWindow>> windows_;
    std::map<uint16_t, QPointer<QMessageBox>> boxes_;
    std::map<uint16_t, QPointer<FileDialog>> fileDialogs_;
    // Handles from the longest ago shown to the latest; hiding a window leaves its entry,
    // destroying it removes it.
    std::vector<uint16_t> shownOrder_;
    std::unique_ptr<InputScript> script_;
    std::unique_ptr<MprisBridge> mpris_;  // the desktop's media widgets, for a player
    QString grabDir_;
    std::deque<InputEvent> queue_;
    WakeTimer wake_;
    std::vector<std::unique_ptr<QSocketNotifier>> watched_;
    bool readable_ = false;  // a watched descriptor became readable
    QElapsedTimer sinceHostPass_;  // since Qt's loop last ran
    // True while this backend has an override cursor set, which must be restored exactly once.
    bool waitCursor_ = false;
    // Set when a Quit event is handed over and not cleared again.
    bool quit_ = false;
};

}  // namespace win16::qt
