/*
 * Puts a window's title, texts and scroll position on standard error as a single line. The first
 * call of statusLineWaiting settles whether there is a view at all. A call with both pointers set
 * then runs through updateFrom, which completes the time read-out, formatStatus, which lays the
 * line out, and update, which writes it or holds it back. A line held back goes out with a later
 * update or through finish, which also runs at exit.
 */
#include "backend/headless/status_line.h"

#include <algorithm>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/clock.h"

namespace win16::backend {

std::string formatStatus(const std::string& title, const std::vector<std::string>& texts,
                         const std::optional<StatusScroll>& scroll, int width)
{
    std::string line = title;
    for (const std::string& t : texts)
        if (!t.empty())
            line += " | " + t;
    if (scroll) {
        constexpr int kCells = 20;
        long span = long(scroll->max) - scroll->min;
        // The upper bound is never below 0, so clamp keeps a valid range even if max is less than
        // min. With min 0, max 200 and pos 50 the bar fills 5 of 20 cells and reads 25%.
        long at = std::clamp(long(scroll->pos) - scroll->min, 0L, std::max(span, 0L));
        int filled = span > 0 ? int(at * kCells / span) : 0;
        int percent = span > 0 ? int(at * 100 / span) : 0;
        // Built by hand: this runs on every tick, and printf's machinery
        // is cold by then.
        std::string pct = std::to_string(percent);
        line += " | [" + std::string(filled, '#') + std::string(kCells - filled, '-') + "] " +
                std::string(pct.size() < 3 ? 3 - pct.size() : 0, ' ') + pct + "%";
    }
    // A line feed or an escape in a title would break the single line that write goes over again
    // and again.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    if (width > 0 && int(line.size()) > width)
        line.resize(width);
    return line;
}

StatusLine::StatusLine(FILE* out, bool inPlace, int width) : out_(out), inPlace_(inPlace), width_(width) {}

StatusLine StatusLine::forStderr()
{
    bool tty = isatty(STDERR_FILENO);
    int width = 0;
    struct winsize ws {};
    if (tty && ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1)
        width = ws.ws_col - 1;  // the last column would wrap the line
    return StatusLine(stderr, tty, width);
}

void StatusLine::write(const std::string& line)
{
    if (inPlace_)
        std::fprintf(out_, "\r%s\x1b[K", line.c_str());
    else
        std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
    shown_ = line;
    pending_.clear();
    wroteAny_ = true;
}

void StatusLine::update(const std::string& line, const std::string& title, uint64_t nowMs)
{
    // The state is back to what is on show, so a line still held back is stale and finish must not
    // write it.
    if (line == shown_ && wroteAny_) {
        pending_.clear();
        return;
    }
    bool newTitle = title != title_;
    title_ = title;
    uint64_t gap = inPlace_ ? 100 : 1000;
    // In place, after a write at 1000 ms, a change at 1050 is held back and one at 1100 is
    // written. A new title does not wait.
    if (!wroteAny_ || newTitle || nowMs - lastWrite_ >= gap) {
        write(line);
        lastWrite_ = nowMs;
    } else {
        pending_ = line;
    }
}

void StatusLine::finish()
{
    if (!pending_.empty())
        write(pending_);
    if (inPlace_ && wroteAny_) {
        std::fputc('\n', out_);
        std::fflush(out_);
    }
    wroteAny_ = false;
    shown_.clear();
}

void StatusLine::updateFrom(const std::string& title, const WindowWords& words, uint64_t nowMs)
{
    std::vector<std::string> texts = words.texts;
    std::optional<StatusScroll> scroll;
    if (words.hasScroll)
        scroll = StatusScroll{words.scrollMin, words.scrollMax, words.scrollPos};
    // This has to come before update, which stores the new title: bounds learnt under one title
    // must not shape the total of the next.
    if (title != title_)
        total_.reset();
    // The declared time read-out goes with the scroll bar: it gets the
    // total, the length the driver told, or else what the read-outs have shown.
    if (scroll && scroll->min == 0 && words.readout >= 0 && size_t(words.readout) < texts.size())
        if (std::string& t = texts[size_t(words.readout)]; parseReadout(t) >= 0) {
            if (words.lengthMs >= 0)
                t += " / " + hundredthsText(uint64_t(words.lengthMs) / 10);
            else
                t = total_.show(t, scroll->pos, scroll->max);
        }
    update(formatStatus(title, texts, scroll, width_), title, nowMs);
}

namespace {

StatusLine* g_view = nullptr;

void endLine()
{
    if (g_view)
        g_view->finish();
}

}  // namespace

void statusLineEnd()
{
    endLine();
}

void statusLineWaiting(const std::string* title, const WindowWords* words)
{
    static bool decided = false;
    if (!decided) {
        // Set before the test, so that a run without a view does not ask again at every wait.
        decided = true;
        const char* trace = std::getenv("WIN16_TRACE");
        if (!Clock::instance().isVirtual() && !(trace && std::string(trace) == "-")) {
            g_view = new StatusLine(StatusLine::forStderr());
            std::atexit(endLine);
        }
    }
    if (g_view && title && words)
        g_view->updateFrom(*title, *words, Clock::instance().now64());
}

}  // namespace win16::backend
