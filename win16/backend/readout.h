// The time read-out a window shows ("M:SS.hh"), as the terminal status line
// and the desktop bridge both read it: its value, and the total time worked
// out from the read-outs seen along the scroll bar.
#pragma once

#include <cstdint>
#include <string>

namespace win16::backend {

// The time read-out of a window ("M:SS.hh") with the total: what the
// read-out will show at the last step of the scroll bar. The window shows no
// total, so it is worked out from the pairs of position and read-out seen so
// far (the read-out is position x length / steps, cut to hundredths): exact
// as soon as every length that fits them gives the same last read-out,
// "~M:SS" while the lengths that fit are within 1 % of each other, and
// nothing before.
class TotalTime {
public:
    // The read-out `text` at `pos` of a scroll bar from 0 to `last`; the
    // text with " / " and the total when one is known, else `text`.
    std::string show(const std::string& text, int pos, int last);
    // Forgets what was learnt (another file).
    void reset() { known_ = false; }
    // The lengths in ms that fit what was seen, lo to hi; false before any.
    bool lengths(uint64_t& lo, uint64_t& hi) const
    {
        lo = lo_;
        hi = hi_;
        return known_;
    }

private:
    bool known_ = false;
    int last_ = 0;
    uint64_t lo_ = 0, hi_ = 0;  // the lengths in ms that fit, lo_ to hi_
};

// "M:SS.hh" as hundredths, or -1 when the text is not such a time.
long parseReadout(const std::string& text);

// Hundredths as "M:SS.hh".
std::string hundredthsText(uint64_t hundredths);

}  // namespace win16::backend
