/*
 * Keeps one line on standard error in step with the window on top, and works out the total time of
 * what plays from its read-out. terminalWaiting creates the view once, if at all, and hands it the
 * window. updateFrom passes the read-out text and the scroll position to TotalTime, which narrows
 * its range for the length from call to call. The finished line then goes through formatStatus to
 * update, which limits how often write runs, while finish flushes what was held back.
 */
#include "backend/headless/terminal.h"

#include <algorithm>
#include <cctype>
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
        long at = std::clamp(long(scroll->pos) - scroll->min, 0L, std::max(span, 0L));
        int filled = span > 0 ? int(at * kCells / span) : 0;
        int percent = span > 0 ? int(at * 100 / span) : 0;
        // Built by hand: this runs on every tick, and printf's machinery
        // is cold by then.
        std::string pct = std::to_string(percent);
        // The percentage is padded to three places, so the line keeps its length as the number
        // grows: "  5%", " 50%", "100%". It has three digits at most, because at never exceeds
        // span.
        line += " | [" + std::string(filled, '#') + std::string(kCells - filled, '-') + "] " +
                std::string(pct.size() < 3 ? 3 - pct.size() : 0, ' ') + pct + "%";
    }
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    // In place the line has to stay on one row: after a wrap, the carriage return in write would
    // reach only the last row and leave the rest standing.
    if (width > 0 && int(line.size()) > width)
        line.resize(width);
    return line;
}

// Reads minutes, colon, two digits of seconds, a point and two digits of hundredths, and gives
// hundredths of a second, or -1 for any other form. "1:23.45" gives 6000 + 2300 + 45 = 8345, while
// "1:75.00" is refused.
long parseReadout(const std::string& text)
{
    // The length test comes before the look at colon + 3, so that index lies inside the text.
    size_t colon = text.find(':');
    if (colon == 0 || colon == std::string::npos || text.size() != colon + 6 || text[colon + 3] != '.')
        return -1;
    long minutes = 0;
    for (size_t i = 0; i < colon; ++i) {
        // The limit is tested before each further digit, so minutes cannot pass 100000009, however
        // long the number is.
        if (!std::isdigit(static_cast<unsigned char>(text[i])) || minutes > 10000000)
            return -1;
        minutes = minutes * 10 + (text[i] - '0');
    }
    const char* d = text.c_str() + colon;
    for (int i : {1, 2, 4, 5})
        if (!std::isdigit(static_cast<unsigned char>(d[i])))
            return -1;
    int secs = (d[1] - '0') * 10 + (d[2] - '0');
    if (secs > 59)
        return -1;
    return minutes * 6000 + secs * 100 + (d[4] - '0') * 10 + (d[5] - '0');
}

namespace {
std::string hundredthsText(uint64_t h)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu:%02u.%02u", static_cast<unsigned long long>(h / 6000),
                  static_cast<unsigned>(h / 100 % 60), static_cast<unsigned>(h % 100));
    return buf;
}
}  // namespace

// Every read-out at a position above 0 bounds the file's length in milliseconds, and the bounds of
// successive calls are intersected in lo_ and hi_. The text comes back unchanged while that range
// is too wide, with "~" and whole seconds once it is narrow, and with exact hundredths once both
// ends agree.
std::string TotalTime::show(const std::string& text, int pos, int last)
{
    long h = parseReadout(text);
    if (h < 0 || last <= 0 || pos < 0 || pos > last)
        return text;
    // Another scroll maximum means another scale, so the bounds gathered so far no longer apply.
    if (last != last_) {
        known_ = false;
        last_ = last;
    }
    const uint64_t steps = uint64_t(last) + 1;
    // Position 0 reads zero for any length and would divide by zero below, so it adds nothing, but
    // bounds already known still serve. With last 99, pos 50 and "0:30.00", lo is 60000 and hi is
    // 60019.
    if (pos > 0) {
        // The read-out at pos is floor(pos x length / steps) ms, cut to hundredths.
        uint64_t lo = (10 * uint64_t(h) * steps + pos - 1) / pos;
        uint64_t hi = ((10 * uint64_t(h) + 10) * steps + pos - 1) / pos - 1;
        // Ranges that do not overlap cannot belong to one length, so the newer one replaces the
        // old.
        if (known_ && std::max(lo, lo_) <= std::min(hi, hi_)) {
            lo_ = std::max(lo, lo_);
            hi_ = std::min(hi, hi_);
        } else {  // the first pair, or one of another file
            lo_ = lo;
            hi_ = hi;
            known_ = true;
        }
    }
    if (!known_)
        return text;
    // The total is what the read-out would show at the last position, one step short of the full
    // length: 60000 x 99 / 100 / 10 gives 5940 hundredths, and 60019 gives 5941.
    uint64_t first = lo_ * uint64_t(last) / steps / 10, final = hi_ * uint64_t(last) / steps / 10;
    if (first == final)
        return text + " / " + hundredthsText(first);
    if ((hi_ - lo_) * 100 > lo_)  // not yet within one per cent
        return text;
    // Adding 50 rounds to the nearest second, and the cut below drops ".00": 5940 becomes 5900 and
    // is shown as "~0:59".
    std::string guess = hundredthsText(((first + final) / 2 + 50) / 100 * 100);  // whole seconds
    return text + " / ~" + guess.substr(0, guess.size() - 3);
}

TerminalView::TerminalView(FILE* out, bool inPlace, int width) : out_(out), inPlace_(inPlace), width_(width) {}

TerminalView TerminalView::forStderr()
{
    bool tty = isatty(STDERR_FILENO);
    int width = 0;
    struct winsize ws {};
    if (tty && ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1)
        width = ws.ws_col - 1;  // the last column would wrap the line
    return TerminalView(stderr, tty, width);
}

void TerminalView::write(const std::string& line)
{
    // The erase sequence after the text clears what a longer line before it left on the row.
    if (inPlace_)
        std::fprintf(out_, "\r%s\x1b[K", line.c_str());
    else
        std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
    shown_ = line;
    pending_.clear();
    wroteAny_ = true;
}

void TerminalView::update(const std::string& line, const std::string& title, uint64_t nowMs)
{
    if (line == shown_ && wroteAny_) {
        pending_.clear();
        return;
    }
    bool newTitle = title != title_;
    title_ = title;
    uint64_t gap = inPlace_ ? 100 : 1000;
    if (!wroteAny_ || newTitle || nowMs - lastWrite_ >= gap) {
        write(line);
        lastWrite_ = nowMs;
    } else {
        pending_ = line;
    }
}

void TerminalView::finish()
{
    if (!pending_.empty())
        write(pending_);
    if (inPlace_ && wroteAny_) {
        std::fputc('\n', out_);
        std::fflush(out_);
    }
    // With this reset the next update writes at once, even if its line equals the last one shown.
    wroteAny_ = false;
    shown_.clear();
}

void TerminalView::updateFrom(const std::string& title, const WindowWords& words, uint64_t nowMs)
{
    std::vector<std::string> texts = words.texts;
    std::optional<StatusScroll> scroll;
    if (words.hasScroll)
        scroll = StatusScroll{words.scrollMin, words.scrollMax, words.scrollPos};
    if (title != title_)
        total_.reset();
    // The declared time read-out goes with the scroll bar: it gets the
    // total, the length the driver told, or else what the read-outs have shown.
    if (scroll && scroll->min == 0 && words.readout >= 0 && size_t(words.readout) < texts.size())
        if (std::string& t = texts[size_t(words.readout)]; parseReadout(t) >= 0) {
            // Milliseconds become hundredths here: a length of 83450 gives 8345, shown as
            // "1:23.45".
            if (words.lengthMs >= 0)
                t += " / " + hundredthsText(uint64_t(words.lengthMs) / 10);
            else
                t = total_.show(t, scroll->pos, scroll->max);
        }
    update(formatStatus(title, texts, scroll, width_), title, nowMs);
}

namespace {

TerminalView* g_view = nullptr;

void endLine()
{
    if (g_view)
        g_view->finish();
}

}  // namespace

void terminalEndLine()
{
    endLine();
}

void terminalWaiting(const std::string* title, const WindowWords* words)
{
    static bool decided = false;
    if (!decided) {
        decided = true;
        const char* trace = std::getenv("WIN16_TRACE");
        if (!Clock::instance().isVirtual() && !(trace && std::string(trace) == "-")) {
            g_view = new TerminalView(TerminalView::forStderr());
            std::atexit(endLine);
        }
    }
    // With no window on top the line shown last is left as it is.
    if (g_view && title && words)
        g_view->updateFrom(*title, *words, Clock::instance().now64());
}

}  // namespace win16::backend
