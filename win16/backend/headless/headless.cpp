/*
 * Keeps each window's latest state in a map and the stacking order in a separate list, and turns
 * waits for input into queued events, a console wait or a bounded sleep. Calls naming an unknown
 * window are ignored. The last handle in the order list is the top window, whose caption and words
 * go to the status line before a wait that may block. Creating and destroying a window must keep
 * the map and the list in step.
 */
#include "backend/headless/headless.h"
#include "backend/headless/status_line.h"

#include <poll.h>

#include <algorithm>

namespace win16::backend {

void HeadlessBackend::createWindow(const WindowInfo& info)
{
    WindowState& w = windows[info.hwnd];
    w.info = info;
    // Must follow the insertion, as activate ignores handles that are not in the map.
    activate(info.hwnd);
}

void HeadlessBackend::destroyWindow(uint16_t hwnd)
{
    windows.erase(hwnd);
    order_.erase(std::remove(order_.begin(), order_.end(), hwnd), order_.end());
}

void HeadlessBackend::activate(uint16_t hwnd)
{
    if (!windows.count(hwnd))
        return;
    // Removing before appending keeps each handle in the list once: activating 3 in {3, 5, 7}
    // gives {5, 7, 3}.
    order_.erase(std::remove(order_.begin(), order_.end(), hwnd), order_.end());
    order_.push_back(hwnd);
}

void HeadlessBackend::describe(uint16_t hwnd, const WindowWords& words)
{
    auto it = windows.find(hwnd);
    if (it != windows.end())
        it->second.words = words;
}

void HeadlessBackend::setCaption(uint16_t hwnd, const std::string& caption)
{
    auto it = windows.find(hwnd);
    if (it != windows.end())
        it->second.info.caption = caption;
}

void HeadlessBackend::setMenu(uint16_t hwnd, const std::vector<MenuItemView>& bar)
{
    auto it = windows.find(hwnd);
    if (it != windows.end())
        it->second.menu = bar;
}

void HeadlessBackend::present(uint16_t hwnd, const gdi::Surface& client, const std::vector<gdi::Rect>&)
{
    auto it = windows.find(hwnd);
    if (it == windows.end())
        return;
    it->second.source = &client;
    ++it->second.presents;
}

void HeadlessBackend::show(uint16_t hwnd, ShowState state)
{
    auto it = windows.find(hwnd);
    if (it != windows.end())
        it->second.state = state;
}

// The first console stays; a later one is dropped.
void HeadlessBackend::useConsole(std::unique_ptr<Console> console)
{
    if (!console_)
        console_ = std::move(console);
}

void HeadlessBackend::updateStatusLine()
{
    if (order_.empty()) {
        statusLineWaiting(nullptr, nullptr);
        return;
    }
    const WindowState& top = windows[order_.back()];
    statusLineWaiting(&top.info.caption, &top.words);
}

void HeadlessBackend::beginMessageBox(const MessageBoxInfo& info)
{
    // Stored before the console is told, which may put its answer straight into pending for the
    // next waitForInput.
    boxes[info.box] = info;
    if (console_)
        console_->boxOpened(info, pending);
}

bool HeadlessBackend::waitForInput(int timeoutMs, std::vector<InputEvent>& out)
{
    // Queued input is handed out at once, whatever the timeout.
    if (!pending.empty()) {
        out.insert(out.end(), pending.begin(), pending.end());
        pending.clear();
        return true;
    }
    if (console_) {
        if (timeoutMs != 0)
            updateStatusLine();
        console_->wait(timeoutMs, wakeFd_);
        return true;
    }
    if (timeoutMs != 0) {
        updateStatusLine();
        // No input will ever arrive; let real time pass in bounded steps,
        // or until another program connects.
        int ms = timeoutMs < 0 || timeoutMs > 1000 ? 1000 : timeoutMs;
        // poll ignores a descriptor of -1 and then merely sleeps. Timeouts of -1 and 5000 both
        // wait at most 1000 ms, while 250 stays 250, so a caller wanting longer must call again.
        pollfd fd{wakeFd_, POLLIN, 0};
        ::poll(&fd, 1, ms);
    }
    return true;
}

bool HeadlessBackend::wakeOnReadable(int fd)
{
    // One descriptor is all the layer watches: the socket of its node.
    if (wakeFd_ >= 0 && wakeFd_ != fd)
        return false;
    wakeFd_ = fd;
    return true;
}

std::unique_ptr<Backend> createHeadless() { return std::make_unique<HeadlessBackend>(); }

}  // namespace win16::backend
