/*
 * Presents a sound as one seekable run of bytes, whether it lies in a file or in a locked global
 * memory block. Reads pass from read, which keeps them inside the current window, to readAt, which
 * copies from memory or the cache, and to readFile for the file itself. pos_ counts from the
 * window's start and base_ turns it into an absolute offset. The object owns its file handle or
 * its lock until it is destroyed.
 */
#include "source.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msnd {

namespace {

// Size of the read buffer of a file: small reads are served from it.
constexpr long kCacheSize = 16384;

bool parseHandle(const char* text, unsigned long* value)
{
    if (!*text)
        return false;
    char* end = nullptr;
    unsigned long v = strtoul(text, &end, 10);
    // The whole text must be a number from 1 to 65535; `value` is left alone otherwise.
    if (*end || v == 0 || v > 0xFFFF)
        return false;
    *value = v;
    return true;
}

}  // namespace

std::unique_ptr<SoundSource> SoundSource::open(const char* name)
{
    if (!name)
        return nullptr;
    std::unique_ptr<SoundSource> src(new SoundSource);
    src->name_ = name;
    if (name[0] == '!') {
        unsigned long h = 0;
        if (!parseHandle(name + 1, &h))
            return nullptr;
        HGLOBAL block = static_cast<HGLOBAL>(h);
        auto* p = static_cast<const uint8_t*>(GlobalLock(block));
        if (!p)
            return nullptr;
        // Recorded at once, so that the destructor undoes the lock.
        src->block_ = block;
        src->bytes_ = p;
        DWORD blockSize = GlobalSize(block);
        // The block starts with a little-endian length word, and the sound follows it. A 100-byte
        // block whose word says 500 yields 96 bytes.
        uint32_t n = blockSize >= 4 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                          uint32_t(p[3]) << 24
                                    : 0;
        // A length word larger than the block is never trusted past its end.
        if (blockSize < 4)
            n = 0;
        else if (n > blockSize - 4)
            n = blockSize - 4;
        src->base_ = 4;
        src->length_ = n;
        return src;
    }
    HFILE f = _lopen(name, OF_READ | OF_SHARE_DENY_NONE);
    if (f == HFILE_ERROR)
        return nullptr;
    src->file_ = f;
    LONG end = _llseek(f, 0, 2);
    if (end < 0)
        return nullptr;  // the destructor closes the file
    src->length_ = end;
    // Finding the size left the file at its end; noting that makes the first read at offset 0 seek
    // back.
    src->filePos_ = end;
    return src;
}

SoundSource::~SoundSource()
{
    if (file_ != -1)
        _lclose(file_);
    if (block_)
        GlobalUnlock(block_);
}

long SoundSource::readAt(int64_t at, void* buf, long n)
{
    // No bounds check here: read has already cut n to the window.
    if (bytes_) {
        memcpy(buf, bytes_ + at, size_t(n));
        return n;
    }
    // Large reads go straight to the caller's buffer and leave the cache as it was.
    if (n >= kCacheSize)
        return readFile(at, buf, n);
    auto* out = static_cast<uint8_t*>(buf);
    long done = 0;
    while (done < n) {
        // A read may straddle the cache: with bytes 0 to 16383 held, 100 bytes at 16350 take 34
        // from it, then 66 after a refill.
        if (at + done >= cacheAt_ && at + done < cacheAt_ + cacheLen_) {
            long off = long(at + done - cacheAt_);
            long take = cacheLen_ - off < n - done ? cacheLen_ - off : n - done;
            memcpy(out + done, cache_.get() + off, size_t(take));
            done += take;
            continue;
        }
        if (!cache_)
            cache_.reset(new uint8_t[kCacheSize]);
        cacheAt_ = at + done;
        cacheLen_ = readFile(cacheAt_, cache_.get(), kCacheSize);
        if (cacheLen_ <= 0) {
            // The buffer no longer matches any range after a failed fill, so it is marked empty.
            cacheLen_ = 0;
            break;
        }
    }
    return done;
}

long SoundSource::readFile(int64_t at, void* buf, long n)
{
    // filePos_ follows the handle's real position, which spares sequential reads a seek.
    if (filePos_ != at) {
        if (_llseek(file_, LONG(at), 0) != LONG(at))
            return 0;
        filePos_ = at;
    }
    // _hread takes a large read in one call, which the host copies faster
    // than many small ones.
    long done = 0;
    auto* out = static_cast<uint8_t*>(buf);
    while (done < n) {
        LONG got = _hread(file_, out + done, LONG(n - done));
        // An error and the end of the file look alike to callers: both give a short count.
        if (got == HFILE_ERROR || got == 0)
            break;
        done += got;
        filePos_ += got;
    }
    return done;
}

long SoundSource::read(void* buf, long n)
{
    if (n <= 0 || pos_ >= length_)
        return 0;
    if (n > length_ - pos_)
        n = long(length_ - pos_);
    long got = readAt(base_ + pos_, buf, n);
    pos_ += got;
    return got;
}

int64_t SoundSource::seek(int64_t offset, int whence)
{
    int64_t to = whence == SEEK_SET   ? offset
                 : whence == SEEK_CUR ? pos_ + offset
                                      : length_ + offset;
    // The end itself is a valid position, where reads return 0. A refused seek leaves pos_
    // unchanged.
    if (to < 0 || to > length_)
        return -1;
    pos_ = to;
    return pos_;
}

void SoundSource::window(int64_t base, int64_t length)
{
    // `base` counts from the current window, so windows nest and can only shrink. With 844 bytes,
    // a window at 44 of length 1000 gets 800.
    int64_t avail = length_ - base;
    if (base < 0 || avail < 0) {
        base = length_;
        avail = 0;
    }
    base_ += base;
    length_ = length < avail ? length : avail;
    pos_ = 0;
}

// Hashes the window's length, its first 4096 bytes and its last 4096, so a huge file costs two
// small reads. The read position is put back afterwards.
uint64_t SoundSource::fingerprint()
{
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    auto mix = [&h](const uint8_t* p, long n) {
        for (long i = 0; i < n; i++) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    };
    uint8_t buf[4096];
    int64_t keep = pos_;
    uint64_t size = uint64_t(length_);
    mix(reinterpret_cast<const uint8_t*>(&size), sizeof size);
    pos_ = 0;
    mix(buf, read(buf, sizeof buf));
    // For 10000 bytes the tail starts at 5904; up to 4096 bytes, the same data is mixed in twice.
    pos_ = length_ > long(sizeof buf) ? length_ - long(sizeof buf) : 0;
    mix(buf, read(buf, sizeof buf));
    pos_ = keep;
    return h;
}

}  // namespace msnd
