// The bytes of a sound: a file read through the layer (_lopen, _lread,
// _llseek, so DOS names work) or a preloaded copy in a locked global block,
// named "!" and the block's handle. Both go through this one reader, which
// the decoders wrap in their own I/O callbacks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace msnd {

class SoundSource {
public:
    // nullptr when the file cannot be opened or the handle names no block.
    static std::unique_ptr<SoundSource> open(const char* name);
    ~SoundSource();
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    // Reads up to `n` bytes at the current position; the count read, 0 at the end.
    long read(void* buf, long n);
    // SEEK_SET, SEEK_CUR or SEEK_END; the new position, or -1 outside the sound.
    int64_t seek(int64_t offset, int whence);
    int64_t tell() const { return pos_; }
    int64_t size() const { return length_; }

    // Narrows the sound to `length` bytes from `base` (a chunk inside a RIFF
    // file); positions are then relative to `base`.
    void window(int64_t base, int64_t length);

    // A value that tells files apart without reading them whole: their size
    // and a hash of their first and last 4 KB.
    uint64_t fingerprint();

    bool preloaded() const { return block_ != 0; }
    const std::string& name() const { return name_; }

private:
    SoundSource() = default;
    long readAt(int64_t at, void* buf, long n);
    long readFile(int64_t at, void* buf, long n);

    std::string name_;
    int16_t file_ = -1;          // HFILE, or -1 for a block
    uint16_t block_ = 0;         // HGLOBAL of a preloaded sound
    const uint8_t* bytes_ = nullptr;
    int64_t base_ = 0;           // start of the window in the underlying bytes
    int64_t length_ = 0;         // bytes in the window
    int64_t pos_ = 0;            // relative to base_
    int64_t filePos_ = -1;       // where the file's own pointer stands
    // The decoders ask for a frame header and then its body, a few hundred
    // bytes at a time: the file is read in larger pieces kept here.
    std::unique_ptr<uint8_t[]> cache_;
    int64_t cacheAt_ = 0;        // file offset of cache_[0]
    long cacheLen_ = 0;          // valid bytes in cache_
};

}  // namespace msnd
