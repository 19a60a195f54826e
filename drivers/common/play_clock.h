// The play clock that every output keeps the same way. It counts the frames
// given to the output and turns what the backend says it has played into
// the reading the player shows: `start` when the first frame is heard, then
// what has been played, never going back, and on past the end once the
// last frame has been played. While no backend plays (a silent output, or
// one whose device or server has gone) it runs on with timeGetTime from
// where it stood. A backend that comes back starts a new stretch at the
// reading of that moment: frames decoded for the time already passed in
// silence are dropped, so that the sound goes on where the read-out is.
#pragma once

#include <cstdint>

namespace msnd {

class PlayClock {
public:
    PlayClock(long rate, uint32_t start) : rate_(rate > 0 ? rate : 1), start_(start) {}

    // `frames` more are given to the output; how many of them, from the
    // first, fall before the backend's stretch and are not to be sent.
    long wrote(long frames);
    void finish() { finished_ = true; }
    bool finished() const { return finished_; }

    // Frames given to the backend in its stretch (dropped frames not
    // counted), and frames still to be dropped before it.
    int64_t writtenInStretch() const { return written_ - stretchStart_; }
    long toDrop() const { return stretchStart_ > written_ ? long(stretchStart_ - written_) : 0; }

    // The reading while a backend plays: it has played `heard` of the
    // frames of its stretch; `playedOut` once it has nothing left to play
    // that it can still tell about (it is then taken at its word).
    uint32_t playing(int64_t heard, bool playedOut);

    // The backend has gone (or there never was one: `at` is then the
    // start): from now on the clock runs on by itself.
    void lose(uint32_t at);
    bool silent() const { return silent_; }
    // The reading while silent.
    uint32_t runOn() const;
    // Frames the output takes while silent: what is due by now, and
    // `leadMs` of sound more.
    long silentRoom(int leadMs) const;

    // A backend plays again from now: its stretch starts at this reading.
    // Not after the end of the sound.
    void resume();
    bool mayResume() const { return silent_ && !drained_ && !finished_; }

private:
    uint32_t msOf(int64_t frames) const { return uint32_t(frames * 1000 / rate_); }

    long rate_;
    uint32_t start_;
    int64_t written_ = 0;
    int64_t stretchStart_ = 0;  // the frame the backend's first frame is
    uint32_t last_ = 0;         // ms since start, the highest reading so far
    bool finished_ = false;
    bool drained_ = false;  // played out: running on past the end
    bool silent_ = false;   // no backend plays: running on
    uint32_t runOnFrom_ = 0;  // ms since start where running on began
    uint32_t runOnAt_ = 0;    // the timeGetTime reading then
};

}  // namespace msnd
