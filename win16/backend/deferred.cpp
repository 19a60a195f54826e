// The late start of the host's windowing: record until the first wait,
// then tell the real backend the windows as they are now.
#include "backend/deferred.h"

#include <algorithm>

namespace win16::backend {

// The clock is read through the member nowMs_, since the parameter has been moved from by then.
// That relies on nowMs_ being declared before since_, because members are initialised in
// declaration order.
DeferredBackend::DeferredBackend(Starter start, ClockFn nowMs, int pollBoundMs)
    : start_(std::move(start)), nowMs_(std::move(nowMs)), pollBoundMs_(pollBoundMs), since_(nowMs_())
{
}

Backend& DeferredBackend::real() const
{
    if (!real_)
        startNow();
    return *real_;
}

// Makes the real backend and replays the recorded state into it. Once real_ is set, started() is
// true and the other methods forward instead of recording, so this runs once.
void DeferredBackend::startNow() const
{
    real_ = start_();
    Recorded told = std::move(recorded_);
    recorded_ = Recorded{};
    Backend& be = *real_;
    if (told.player)
        be.mediaPlayer(*told.player);
    // Creation order is kept, so an owner recorded before its dialog is also told before it.
    for (const Pending& w : told.windows) {
        be.createWindow(w.info);
        if (w.hasMenu)
            be.setMenu(w.info.hwnd, w.menu);
        // The dirty rectangles of earlier presents were not recorded, so the whole surface counts
        // as changed: a 300 by 200 client gives {0, 0, 300, 200}.
        if (w.client)
            be.present(w.info.hwnd, *w.client, {gdi::Rect{0, 0, w.client->width(), w.client->height()}});
        if (w.hasWords)
            be.describe(w.info.hwnd, w.words);
    }
    // Windows are shown in the order of their latest show, not of their creation. If A is shown
    // (1), then B (2), then A again (3), the replay shows B first and A last. The pointers stay
    // good because told.windows no longer changes.
    std::vector<const Pending*> shown;
    for (const Pending& w : told.windows)
        if (w.state != ShowState::Hidden)
            shown.push_back(&w);
    std::sort(shown.begin(), shown.end(), [](const Pending* a, const Pending* b) { return a->shownAt < b->shownAt; });
    for (const Pending* w : shown)
        be.show(w->info.hwnd, w->state);
    if (told.hasCursor)
        be.setCursor(told.cursor);
    if (told.wakeFd >= 0)
        be.wakeOnReadable(told.wakeFd);
    if (told.active)
        be.activate(told.active);
}

// Null for a handle that was not recorded, which the callers ignore. The pointer holds only until
// a window is added or removed.
DeferredBackend::Pending* DeferredBackend::pending(uint16_t hwnd)
{
    for (Pending& w : recorded_.windows)
        if (w.info.hwnd == hwnd)
            return &w;
    return nullptr;
}

void DeferredBackend::createWindow(const WindowInfo& info)
{
    if (started())
        return real_->createWindow(info);
    destroyWindow(info.hwnd);  // a handle made anew is another window
    Pending w;
    w.info = info;
    recorded_.windows.push_back(std::move(w));
}

void DeferredBackend::destroyWindow(uint16_t hwnd)
{
    if (started())
        return real_->destroyWindow(hwnd);
    std::erase_if(recorded_.windows, [hwnd](const Pending& w) { return w.info.hwnd == hwnd; });
    // Otherwise the start would activate a window it never created.
    if (recorded_.active == hwnd)
        recorded_.active = 0;
}

void DeferredBackend::setCaption(uint16_t hwnd, const std::string& caption)
{
    if (started())
        return real_->setCaption(hwnd, caption);
    // Written into the creation data, so createWindow at the start already carries the latest
    // caption.
    if (Pending* w = pending(hwnd))
        w->info.caption = caption;
}

void DeferredBackend::setMenu(uint16_t hwnd, const std::vector<MenuItemView>& bar)
{
    if (started())
        return real_->setMenu(hwnd, bar);
    if (Pending* w = pending(hwnd)) {
        // Tells an empty menu bar that was set from one never set.
        w->hasMenu = true;
        w->menu = bar;
    }
}

void DeferredBackend::present(uint16_t hwnd, const gdi::Surface& client, const std::vector<gdi::Rect>& dirty)
{
    if (started())
        return real_->present(hwnd, client, dirty);
    if (Pending* w = pending(hwnd))
        w->client = &client;  // all of it is drawn at the start
}

void DeferredBackend::show(uint16_t hwnd, ShowState state)
{
    if (started())
        return real_->show(hwnd, state);
    if (Pending* w = pending(hwnd)) {
        w->state = state;
        // Each show takes a fresh number, so showing a window again moves it to the end of the
        // replay. Hiding needs none, as the replay skips hidden windows.
        if (state != ShowState::Hidden)
            w->shownAt = ++recorded_.shows;
    }
}

void DeferredBackend::describe(uint16_t hwnd, const WindowWords& words)
{
    if (started())
        return real_->describe(hwnd, words);
    if (Pending* w = pending(hwnd)) {
        w->hasWords = true;
        w->words = words;
    }
}

void DeferredBackend::setCursor(CursorShape shape)
{
    if (started())
        return real_->setCursor(shape);
    recorded_.hasCursor = true;
    recorded_.cursor = shape;
}

void DeferredBackend::activate(uint16_t hwnd)
{
    if (started())
        return real_->activate(hwnd);
    recorded_.active = hwnd;
}

bool DeferredBackend::wakeOnReadable(int fd)
{
    if (started())
        return real_->wakeOnReadable(fd);
    // One descriptor, as each backend watches; handed on at the start.
    if (recorded_.wakeFd >= 0 && recorded_.wakeFd != fd)
        return false;
    // The same descriptor may be given again; a different one was refused above.
    recorded_.wakeFd = fd;
    return true;
}

void DeferredBackend::mediaPlayer(const MediaPlayer& player)
{
    if (started())
        real_->mediaPlayer(player);
    else
        recorded_.player = player;
}

void DeferredBackend::mediaState(const MediaState& state)
{
    if (started())
        real_->mediaState(state);
}

bool DeferredBackend::waitForInput(int timeoutMs, std::vector<InputEvent>& out)
{
    // A look between two messages finds no input while nothing is shown.
    if (!started() && timeoutMs == 0 && nowMs_() - since_ < pollBoundMs_)
        return true;
    // Reached by any real wait, or by a poll once the bound has passed. With a bound of 100 and
    // since_ at 1000, a poll at 1099 returns at once and one at 1100 starts the host.
    return real().waitForInput(timeoutMs, out);
}

}  // namespace win16::backend
