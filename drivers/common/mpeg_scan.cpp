#include "mpeg_scan.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace msnd {

namespace {

// Large reads: a 3-hour file is some 260 MB, and the hop costs little more
// than reading it.
constexpr long kBlock = 1 << 20;
// A refill keeps this much before the byte asked for, so that a search that
// looked ahead for the next header goes on inside the new block.
constexpr long kKeepBefore = 8192;
// The largest free-format frame looked for: layer II at 640 kbit/s and
// 32 kHz is 2881 bytes.
constexpr long kMaxFreeFrame = 4096;

// kbit/s by [MPEG 1 | MPEG 2 and 2.5][layer - 1][index]; index 0 is free format.
const uint16_t kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
// MPEG 1 rates; MPEG 2 halves them, MPEG 2.5 quarters them.
const uint32_t kRates[3] = {44100, 48000, 32000};

struct Header {
    uint32_t word = 0;
    long length = 0;  // bytes, padding included; 0 for free format
    int pad = 0;      // bytes the padding bit adds
    long samples = 0; // a channel's samples it decodes to
};

bool parseHeader(const uint8_t* p, Header* h)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    const int version = (p[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = 4 - ((p[1] >> 1) & 3);
    const int bitrate = p[2] >> 4, rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer == 4 || bitrate == 15 || rateIndex == 3)
        return false;
    const uint32_t rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const long bps = long(kBitrates[version == 3 ? 0 : 1][layer - 1][bitrate]) * 1000;
    h->word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    h->pad = (p[2] & 2) ? (layer == 1 ? 4 : 1) : 0;
    h->samples = layer == 1 ? 384 : layer == 3 && version != 3 ? 576 : 1152;
    if (bps == 0)
        h->length = 0;
    else if (layer == 1)
        h->length = 12 * bps / long(rate) * 4 + h->pad;
    else if (layer == 3 && version != 3)
        h->length = 72 * bps / long(rate) + h->pad;
    else
        h->length = 144 * bps / long(rate) + h->pad;
    return true;
}

// Sync, version, layer and sample rate: what the frames of one stream share.
bool sameStream(uint32_t a, uint32_t b) { return (a & 0xFFFE0C00) == (b & 0xFFFE0C00); }

class Scanner {
public:
    // A small stream needs no more buffer than its size.
    explicit Scanner(SoundSource& src)
        : src_(src), size_(src.size()), buf_(size_t(size_ < kBlock ? size_ + 1 : kBlock))
    {
    }

    bool run(MpegExtent* out, int64_t maxGap)
    {
        int64_t pos = find(afterTags(), maxGap);
        if (pos < 0)
            return false;
        out->first = pos;
        out->frames = 0;
        Header first;
        parseHeader(at(pos, 4), &first);
        out->frameSamples = first.samples;
        out->tagFrame = hasTag(pos, lengthOf(pos, first));
        out->plain = !out->tagFrame;
        if (out->tagFrame && countedByTag(pos, first, out))
            return true;
        Header h = first;
        for (;;) {
            const long len = lengthOf(pos, h);
            out->frames++;
            if (!sameStream(h.word, first.word))
                out->plain = false;
            const int64_t next = pos + len;
            if (len == 0 || next >= size_) {
                out->end = size_;
                if (len == 0 || next > size_)
                    out->plain = false;  // a cut last frame: the library decides
                break;
            }
            const uint8_t* p = at(next, 4);
            if (p && parse(p, &h)) {
                pos = next;
                continue;
            }
            out->end = next;
            pos = find(next, maxGap);
            if (pos < 0)
                break;
            out->plain = false;  // damage or junk between frames
            parse(at(pos, 4), &h);
        }
        return true;
    }

private:
    // parseHeader, remembering the last two headers: a stream's frames
    // mostly alternate between two words (with and without padding).
    bool parse(const uint8_t* p, Header* h)
    {
        const uint32_t word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        for (const Header& seen : seen_)
            if (seen.word == word && seen.samples) {
                *h = seen;
                return true;
            }
        if (!parseHeader(p, h))
            return false;
        seen_[seenNext_] = *h;
        seenNext_ ^= 1;
        return true;
    }

    // `n` bytes at `pos`, or nullptr where the stream has fewer.
    const uint8_t* at(int64_t pos, long n)
    {
        if (pos < 0 || pos + n > size_)
            return nullptr;
        if (pos < bufAt_ || pos + n > bufAt_ + bufLen_) {
            const int64_t from = pos > kKeepBefore ? pos - kKeepBefore : 0;
            if (src_.seek(from, SEEK_SET) < 0)
                return nullptr;
            bufAt_ = from;
            bufLen_ = src_.read(buf_.data(), long(buf_.size()));
            if (pos + n > bufAt_ + bufLen_)
                return nullptr;
        }
        return buf_.data() + (pos - bufAt_);
    }

    // Past the ID3v2 tags at the start: the syncsafe size, plus the footer
    // when the flag says there is one.
    int64_t afterTags()
    {
        int64_t pos = 0;
        for (int i = 0; i < 16; i++) {
            const uint8_t* p = at(pos, 10);
            if (!p || memcmp(p, "ID3", 3) != 0 || p[3] == 0xFF || p[4] == 0xFF ||
                ((p[6] | p[7] | p[8] | p[9]) & 0x80))
                break;
            pos += 10 + (int64_t(p[6]) << 21 | p[7] << 14 | p[8] << 7 | p[9]);
            if (p[5] & 0x10)
                pos += 10;
        }
        return pos;
    }

    // A VBR tag frame holds no sound: the library reads its counts and
    // the encoder's delay from it.
    bool hasTag(int64_t pos, long len)
    {
        const uint8_t* p = at(pos, len);
        if (!p)
            return true;  // cut: leave it to the library
        for (long i = 4; i + 4 <= len; i++)
            if (!memcmp(p + i, "Xing", 4) || !memcmp(p + i, "Info", 4) ||
                !memcmp(p + i, "VBRI", 4))
                return true;
        return false;
    }

    // A Xing or Info tag that gives the frame count and the stream's bytes,
    // where those bytes end at the end of the file (or at an ID3v1 tag
    // there), measures the stream without a hop through every header: a
    // long file's first open reads only its first block. The counts must
    // fit frames of the stream's version, layer and rate, so a damaged tag
    // is not believed and the hop measures instead.
    bool countedByTag(int64_t pos, const Header& h, MpegExtent* out)
    {
        const long len = lengthOf(pos, h);
        const uint8_t* p = at(pos, len);
        if (!p || len < 4)
            return false;
        const bool mpeg1 = (p[1] & 0x18) == 0x18, mono = (p[3] >> 6) == 3;
        const long tagAt = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
        if (tagAt + 16 > len || (memcmp(p + tagAt, "Xing", 4) && memcmp(p + tagAt, "Info", 4)))
            return false;
        auto word = [p](long i) {
            return uint32_t(p[i]) << 24 | uint32_t(p[i + 1]) << 16 | uint32_t(p[i + 2]) << 8 | p[i + 3];
        };
        const uint32_t flags = word(tagAt + 4);
        if ((flags & 3) != 3)
            return false;
        const int64_t frames = word(tagAt + 8), bytes = word(tagAt + 12);
        const int64_t end = pos + bytes;
        const uint8_t* trailer = end + 128 == size_ ? at(end, 3) : nullptr;
        if (frames <= 0 || (end != size_ && !(trailer && !memcmp(trailer, "TAG", 3))))
            return false;
        // The smallest and the largest frame of the stream: bit rate
        // indices 1 and 14, with padding for the largest.
        uint8_t lo[4] = {p[0], p[1], uint8_t((p[2] & 0x0C) | 0x10), p[3]};
        uint8_t hi[4] = {p[0], p[1], uint8_t((p[2] & 0x0C) | 0xE2), p[3]};
        Header small, large;
        if (!parseHeader(lo, &small) || !parseHeader(hi, &large))
            return false;
        const int64_t sound = bytes - len;
        if (sound < frames * (small.length - small.pad) || sound > frames * large.length)
            return false;
        out->frames = frames + 1;  // the tag's own frame is one too
        out->end = end;
        return true;
    }

    // A free-format frame runs to the next header of its stream; once that
    // is known, the stream's frames all have that length (plus padding).
    long lengthOf(int64_t pos, const Header& h)
    {
        if (h.length)
            return h.length;
        if (freeLength_ && sameStream(h.word, freeWord_))
            return freeLength_ + h.pad;
        for (long d = 4; d <= kMaxFreeFrame; d++) {
            const uint8_t* p = at(pos + d, 4);
            if (!p)
                break;
            Header n;
            if (p[0] == 0xFF && parseHeader(p, &n) && n.length == 0 && sameStream(n.word, h.word)) {
                freeLength_ = d - h.pad;
                freeWord_ = h.word;
                return d;
            }
        }
        return 0;
    }

    // A frame whose next header follows at its length, or that ends at the
    // end of the stream.
    bool frameAt(int64_t pos)
    {
        const uint8_t* p = at(pos, 4);
        Header h;
        if (!p || !parseHeader(p, &h))
            return false;
        const long len = lengthOf(pos, h);
        if (len == 0)
            return false;
        if (pos + len == size_)
            return true;
        p = at(pos + len, 4);
        Header n;
        return p && parseHeader(p, &n) && sameStream(n.word, h.word);
    }

    int64_t find(int64_t from, int64_t maxGap)
    {
        const int64_t last = from + maxGap;  // the last place a frame may start
        int64_t pos = from;
        while (pos + 4 <= size_ && pos <= last) {
            const uint8_t* p = at(pos, 1);
            if (!p)
                return -1;
            long avail = long(bufAt_ + bufLen_ - pos);
            if (avail > last - pos + 1)
                avail = long(last - pos + 1);
            const void* hit = memchr(p, 0xFF, size_t(avail));
            if (!hit) {
                pos += avail;
                continue;
            }
            const int64_t cand = pos + (static_cast<const uint8_t*>(hit) - p);
            if (frameAt(cand))
                return cand;
            pos = cand + 1;
        }
        return -1;
    }

    SoundSource& src_;
    const int64_t size_;
    std::vector<uint8_t> buf_;
    int64_t bufAt_ = 0;
    long bufLen_ = 0;
    long freeLength_ = 0;
    uint32_t freeWord_ = 0;
    Header seen_[2];
    int seenNext_ = 0;
};

}  // namespace

bool scanMpegFrames(SoundSource& src, MpegExtent* out, int64_t maxGap)
{
    Scanner scan(src);
    const bool found = scan.run(out, maxGap);
    src.seek(0, SEEK_SET);
    return found;
}

}  // namespace msnd
