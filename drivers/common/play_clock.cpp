/*
 * Keeps one reading from two sources, the backend's played frames or, once silent or drained,
 * timeGetTime; lose() and resume() switch between them, and a drained clock never switches back.
 */
#include "play_clock.h"

#include <mmsystem.h>

#include <algorithm>

namespace msnd {

long PlayClock::wrote(long frames)
{
    const long drop = std::min(frames, toDrop());
    // The drop is worked out first, since advancing written_ shrinks the gap that toDrop()
    // measures.
    written_ += frames;
    return drop;
}

uint32_t PlayClock::playing(int64_t heard, bool playedOut)
{
    if (silent_ || drained_)
        return runOn();
    // Until written_ catches up with stretchStart_ after a resume, the position holds at
    // stretchStart_.
    const int64_t at = std::min(stretchStart_ + std::max<int64_t>(heard, 0),
                                std::max(written_, stretchStart_));
    if (finished_ && (playedOut || at >= written_)) {
        // Played out: past the length once all of it was heard (counted in
        // whole ms, so the last fraction of one is still to come otherwise).
        drained_ = true;
        runOnAt_ = timeGetTime();
        runOnFrom_ = std::max(last_, msOf(at) + (at >= written_ ? 1 : 0));
        return runOn();
    }
    last_ = std::max(last_, msOf(at));
    return start_ + last_;
}

void PlayClock::lose(uint32_t at)
{
    if (silent_ || drained_)
        return;
    silent_ = true;
    runOnFrom_ = last_;
    runOnAt_ = at;
}

// Unsigned subtraction keeps the elapsed time right across a timeGetTime wrap.
uint32_t PlayClock::runOn() const { return start_ + runOnFrom_ + (timeGetTime() - runOnAt_); }

long PlayClock::silentRoom(int leadMs) const
{
    const uint64_t due = uint64_t(uint32_t(runOn() - start_)) + uint64_t(leadMs > 0 ? leadMs : 0);
    const int64_t frames = int64_t(due * uint64_t(rate_) / 1000u) - written_;
    return frames > 0 ? long(frames) : 0;
}

void PlayClock::resume()
{
    if (!mayResume())
        return;
    const uint32_t now = runOn() - start_;
    // At 22050 Hz and 2000 ms with 40000 frames written, the stretch starts at 44100 and 4100
    // frames get dropped; with 48000 written it starts at 48000.
    stretchStart_ = std::max(written_, int64_t(now) * rate_ / 1000);
    last_ = std::max(now, msOf(stretchStart_));
    silent_ = false;
}

}  // namespace msnd
