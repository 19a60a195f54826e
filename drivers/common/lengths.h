// Measured lengths, so that a sound is not scanned again: Play after Open
// finds the length kept in memory, and a long file opened again in a later
// run finds it in the driver's settings file, section [Lengths].
#pragma once

#include <cstdint>

#include "decoder.h"
#include "source.h"

namespace msnd {

// A sound this large takes a visible time to scan (a 3-hour MP2 is some
// 260 MB): its length is kept on disk, and its open shows the wait cursor.
// Smaller ones open in a few ms, less than loading the cursor takes.
constexpr int64_t kLongSoundBytes = int64_t(16) << 20;

class KnownLength {
public:
    // `path` names the file the source was opened from (nullptr or a
    // preloaded copy's name: kept in memory only).
    KnownLength(SoundSource& src, const char* path, int rateShift);
    // What was measured before; its frames are -1 when nothing is known.
    Measured measured() const;
    void remember(const Measured& m) const;

    struct Entry;

private:
    bool same(const Entry& e) const;

    uint64_t fingerprint_;
    int rateShift_;
    bool keptOnDisk_ = false;
    char key_[24] = "";
};

}  // namespace msnd
