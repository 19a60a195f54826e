/*
 * Converts time read-outs to hundredths of a second and back, and narrows the range of possible
 * total lengths as read-outs come in. TotalTime::show parses its text with parseReadout,
 * intersects the range that follows from it with the one kept, and prints the total through
 * hundredthsText.
 */
#include "backend/readout.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace win16::backend {

// The colon fixes the length: two digits, a dot and two digits must end the text. "3:07.25" gives
// 3 * 6000 + 7 * 100 + 25 = 18725.
long parseReadout(const std::string& text)
{
    size_t colon = text.find(':');
    if (colon == 0 || colon == std::string::npos || text.size() != colon + 6 || text[colon + 3] != '.')
        return -1;
    long minutes = 0;
    for (size_t i = 0; i < colon; ++i) {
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

std::string hundredthsText(uint64_t h)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu:%02u.%02u", static_cast<unsigned long long>(h / 6000),
                  static_cast<unsigned>(h / 100 % 60), static_cast<unsigned>(h % 100));
    return buf;
}

std::string TotalTime::show(const std::string& text, int pos, int last)
{
    long h = parseReadout(text);
    if (h < 0 || last <= 0 || pos < 0 || pos > last)
        return text;
    if (last != last_) {
        known_ = false;
        last_ = last;
    }
    const uint64_t steps = uint64_t(last) + 1;
    // With last 99, "0:01.00" at pos 50 stands for 1000 to 1009 ms, so lo is 2000 and hi 2019.
    // Position 0 fits every length and teaches nothing.
    if (pos > 0) {
        // The read-out at pos is floor(pos x length / steps) ms, cut to hundredths.
        uint64_t lo = (10 * uint64_t(h) * steps + pos - 1) / pos;
        uint64_t hi = ((10 * uint64_t(h) + 10) * steps + pos - 1) / pos - 1;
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
    uint64_t first = lo_ * uint64_t(last) / steps / 10, final = hi_ * uint64_t(last) / steps / 10;
    if (first == final)
        return text + " / " + hundredthsText(first);
    // For 2000 to 2019 the test is 1900 > 2000, so a guess is shown: 198 and 199 hundredths round
    // to "~0:02".
    if ((hi_ - lo_) * 100 > lo_)  // not yet within one per cent
        return text;
    std::string guess = hundredthsText(((first + final) / 2 + 50) / 100 * 100);  // whole seconds
    return text + " / ~" + guess.substr(0, guess.size() - 3);
}

}  // namespace win16::backend
