/*
 * Carries the layer's window, dialog and cursor calls out on Qt widgets and hands the user's
 * actions back as InputEvents. Windows, message boxes and file dialogs sit in maps under the
 * layer's 16-bit handles, and a call for an unknown handle does nothing or yields null or false.
 * The callbacks given to the widgets and to the media bridge put their events in one queue through
 * push. waitForInput runs Qt's event loop and moves that queue to the caller, so the layer has to
 * keep calling it for windows to repaint and input to arrive.
 */
#include "backend/qt/qtbackend.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdio>

#ifdef WIN16_QT_MPRIS
#include "backend/qt/mpris.h"
#else
namespace win16::qt {
// The unique_ptr member needs a complete type where the backend's constructor and destructor are
// compiled; an empty class is enough, as no object of it is made.
class MprisBridge {};  // Qt without D-Bus: no bridge
}
#endif

namespace win16::qt {

QtBackend::QtBackend()
{
    // Qt's request to end becomes an ordinary event in the queue; waitForInput sets quit_ when it
    // passes that event on.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &wake_, [this] {
        InputEvent ev;
        ev.type = InputEvent::Quit;
        push(ev);
    });
    // The program ends when the layer says so, not when its last window closes.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Test hooks: input given through Qt, and the last picture of each window.
    if (QString path = qEnvironmentVariable("WIN16_QT_INPUT"); !path.isEmpty()) {
        script_ = std::make_unique<InputScript>();
        QString error;
        // A script that fails to load is dropped, so waitForInput then behaves as if none had been
        // asked for.
        if (!script_->load(path, error)) {
            std::fprintf(stderr, "qt-input: %s\n", qPrintable(error));
            script_.reset();
        }
    }
    grabDir_ = qEnvironmentVariable("WIN16_QT_GRAB");
}

void QtBackend::mediaPlayer(const backend::MediaPlayer& player)
{
#ifdef WIN16_QT_MPRIS
    if (mpris_)
        return;
    // With no session bus start returns null: mpris_ stays empty, watchesMedia answers false, and
    // a later call tries again.
    mpris_ = MprisBridge::start(
        player, [this](InputEvent e) { push(std::move(e)); },
        [this](uint16_t hwnd) {
            // The handle is looked up when the desktop asks, since the window may have been
            // destroyed after the bridge started.
            HostWindow* w = window(hwnd);
            if (!w)
                return;
            // A minimized window is restored as its own button would.
            if (w->isMinimized()) {
                InputEvent ev;
                ev.type = InputEvent::Restore;
                ev.hwnd = hwnd;
                push(ev);
            }
            activate(hwnd);
        });
#else
    (void)player;
#endif
}

bool QtBackend::watchesMedia() const
{
    return mpris_ != nullptr;
}

void QtBackend::mediaState(const backend::MediaState& state)
{
#ifdef WIN16_QT_MPRIS
    if (mpris_)
        mpris_->update(state);
#else
    (void)state;
#endif
}

HostWindow* QtBackend::activeWindow() const
{
    // Hidden windows keep their place in shownOrder_, so they are skipped here: with 1, 2, 3 shown
    // in that order and 3 hidden since, the result is 2.
    for (auto it = shownOrder_.rbegin(); it != shownOrder_.rend(); ++it)
        if (HostWindow* w = window(*it); w && w->isVisible())
            return w;
    return nullptr;
}

QtBackend::~QtBackend()
{
    // Qt deletes child widgets with their parent. The QPointers turn null when that happens, so a
    // widget already gone is not deleted twice.
    for (auto& [id, b] : boxes_)
        delete b.data();
    for (auto& [id, d] : fileDialogs_)
        delete d.data();
    for (auto& [id, w] : windows_)
        delete w.data();
    // The override cursor belongs to the QApplication, which outlives this object, so a wait
    // cursor still set has to be taken back here.
    if (waitCursor_)
        QApplication::restoreOverrideCursor();
}

void QtBackend::push(InputEvent ev)
{
    queue_.push_back(std::move(ev));
}

HostWindow* QtBackend::window(uint16_t hwnd) const
{
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second.data();
}

QWidget* QtBackend::ownerWidget(uint16_t owner) const
{
    if (!owner)
        return nullptr;
    // An owner may be a window, a file dialog or a message box; the maps are searched in that
    // order, and an owner found in none gives a widget without owner.
    if (HostWindow* w = window(owner))
        return w;
    if (auto it = fileDialogs_.find(owner); it != fileDialogs_.end())
        return it->second.data();
    if (auto it = boxes_.find(owner); it != boxes_.end())
        return it->second.data();
    return nullptr;
}

void QtBackend::createWindow(const backend::WindowInfo& info)
{
    // A handle used again first loses its old window; otherwise the new pointer would overwrite
    // the old one and leave that widget without anyone to delete it.
    destroyWindow(info.hwnd);
    windows_[info.hwnd] = new HostWindow(info, [this](InputEvent e) { push(std::move(e)); },
                                         ownerWidget(info.owner));
}

void QtBackend::destroyWindow(uint16_t hwnd)
{
    auto it = windows_.find(hwnd);
    if (it == windows_.end())
        return;
    // The picture has to be taken while the widget still exists. Handle 5 is saved as window-5.png
    // in the grab directory.
    if (!grabDir_.isEmpty() && it->second)
        it->second->client()->grab().save(QString("%1/window-%2.png").arg(grabDir_).arg(hwnd), "PNG");
    delete it->second.data();
    windows_.erase(it);
    // The layer may give the same number to a new window, which must not inherit the old one's
    // place in the order.
    std::erase(shownOrder_, hwnd);
}

void QtBackend::setCaption(uint16_t hwnd, const std::string& caption)
{
    // Latin-1 maps each byte to the character of the same code, so byte 0xE9 becomes é whatever
    // the host's locale.
    if (HostWindow* w = window(hwnd))
        w->setWindowTitle(QString::fromLatin1(caption));
}

void QtBackend::setMenu(uint16_t hwnd, const std::vector<backend::MenuItemView>& bar)
{
    if (HostWindow* w = window(hwnd))
        w->setMenu(bar);
}

void QtBackend::present(uint16_t hwnd, const gdi::Surface& client, const std::vector<gdi::Rect>& dirty)
{
    if (HostWindow* w = window(hwnd))
        w->present(client, dirty);
}

void QtBackend::describe(uint16_t hwnd, const backend::WindowWords& words)
{
    if (HostWindow* w = window(hwnd))
        w->describe(words);
}

void QtBackend::show(uint16_t hwnd, backend::ShowState state)
{
    HostWindow* w = window(hwnd);
    if (!w)
        return;
    w->showState(state);
    if (state != backend::ShowState::Hidden) {
        // Taking the handle out before appending keeps it in the list once: showing 1 again turns
        // 1, 2 into 2, 1.
        std::erase(shownOrder_, hwnd);
        shownOrder_.push_back(hwnd);
    }
}

void QtBackend::setCursor(backend::CursorShape shape)
{
    bool wait = shape == backend::CursorShape::Wait;
    // Qt stacks override cursors. Acting only on a change keeps one set matched by one restore;
    // two waits in a row would otherwise need two restores.
    if (wait == waitCursor_)
        return;
    waitCursor_ = wait;
    if (wait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtBackend::beginMessageBox(const backend::MessageBoxInfo& info)
{
    endMessageBox(info.box);
    QMessageBox* box = makeMessageBox(info, ownerWidget(info.owner), [this](InputEvent e) { push(std::move(e)); });
    boxes_[info.box] = box;
    box->show();
    box->activateWindow();  // the keyboard goes to the box, with or without a window manager
}

void QtBackend::endMessageBox(uint16_t token)
{
    auto it = boxes_.find(token);
    if (it == boxes_.end())
        return;
    delete it->second.data();
    boxes_.erase(it);
}

void QtBackend::beginFileDialog(const backend::FileDialogInfo& info)
{
    endFileDialog(info.dialog);
    auto* d = new FileDialog(info, ownerWidget(info.owner), [this](InputEvent e) { push(std::move(e)); });
    fileDialogs_[info.dialog] = d;
    d->show();
    d->activateWindow();
}

void QtBackend::updateFileDialog(const backend::FileDialogInfo& info)
{
    // The dialog may be unknown or its widget already deleted; the new list is then dropped.
    if (auto it = fileDialogs_.find(info.dialog); it != fileDialogs_.end() && it->second)
        it->second->showList(info);
}

void QtBackend::endFileDialog(uint16_t token)
{
    auto it = fileDialogs_.find(token);
    if (it == fileDialogs_.end())
        return;
    delete it->second.data();
    fileDialogs_.erase(it);
}

bool QtBackend::waitForInput(int timeoutMs, std::vector<InputEvent>& out)
{
    // Pending Qt events are handled first, and the script acts only if they brought no input, so
    // an action does not overtake the events of the one before.
    if (script_ && queue_.empty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (queue_.empty())
            script_->run(*this);
        // The wait is shortened to the next action: with no limit (-1) and an action due in 250 ms
        // it becomes 250. An action due now gives 1, since 0 would mean a poll.
        int due = script_->dueIn();
        if (due >= 0 && (timeoutMs < 0 || due < timeoutMs))
            timeoutMs = std::max(due, 1);
    }
    // With events already queued Qt still gets one pass that does not sleep, so newer input joins
    // the same batch. After a quit no call blocks.
    if (!queue_.empty() || timeoutMs == 0 || quit_) {
        // The layer also asks between two messages of one tick: Qt's loop
        // runs at most once a millisecond for those, which input never notices.
        bool justRan = timeoutMs == 0 && queue_.empty() && !quit_ && !script_ && sinceHostPass_.isValid() &&
                       sinceHostPass_.nsecsElapsed() < 1000000;
        if (!justRan) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            sinceHostPass_.start();
        }
    } else {
        // Each pass of Qt's dispatcher handles what is there and then sleeps
        // until something arrives: no polling between the layer's ticks, and
        // no nested event loop to start and stop a tick.
        if (timeoutMs > 0)
            wake_.arm(timeoutMs);
        // Marks left from an earlier wait would end the loop below after its first pass.
        wake_.clearFired();
        readable_ = false;
        do
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        while (queue_.empty() && !wake_.fired() && !readable_ && !quit_);
        wake_.disarm();
        // Outside a running event loop Qt deletes objects handed to
        // deleteLater (a closed pop-up menu, say) only when asked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sinceHostPass_.start();
    }
    // Events are appended in the order they arrived, and whatever out already holds stays in front
    // of them.
    for (auto& e : queue_) {
        if (e.type == InputEvent::Quit)
            quit_ = true;
        out.push_back(std::move(e));
    }
    queue_.clear();
    return true;
}

void QtBackend::activate(uint16_t hwnd)
{
    if (HostWindow* w = window(hwnd); w && w->isVisible())
        w->activate();
}

bool QtBackend::openMenu(uint16_t hwnd, int position)
{
    HostWindow* w = window(hwnd);
    return w && w->isVisible() && w->openMenu(position);
}

bool QtBackend::wakeOnReadable(int fd)
{
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    // The handler just ends the wait; reading the descriptor is left to the caller. With wake_ as
    // context the connection ends when wake_ is destroyed.
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &wake_, [this] { readable_ = true; });
    watched_.push_back(std::move(notifier));
    return true;
}

void QtBackend::beep(unsigned)
{
    QApplication::beep();
}

}  // namespace win16::qt
