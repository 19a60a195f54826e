// A byte ring with one writer (the tick) and one reader (an output's own
// thread): the counts are atomic, the bytes between them belong to one side.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

class Ring {
public:
    explicit Ring(size_t bytes) : data_(bytes) {}

    size_t capacity() const { return data_.size(); }
    size_t filled() const { return size_t(in_.load(std::memory_order_acquire) - out_.load(std::memory_order_acquire)); }
    size_t room() const { return capacity() - filled(); }
    uint64_t taken() const { return out_.load(std::memory_order_acquire); }

    // The writer's side: copies min(n, room()) bytes, returns the count.
    size_t put(const void* src, size_t n)
    {
        const uint64_t in = in_.load(std::memory_order_relaxed);
        if (n > room())
            n = room();
        copy(in, static_cast<const uint8_t*>(src), n);
        in_.store(in + n, std::memory_order_release);
        return n;
    }

    // The reader's side: up to n bytes into dst, returns the count.
    size_t get(void* dst, size_t n)
    {
        const uint64_t out = out_.load(std::memory_order_relaxed);
        if (n > filled())
            n = filled();
        copy(out, static_cast<uint8_t*>(dst), n);
        out_.store(out + n, std::memory_order_release);
        return n;
    }

    // The reader drops all that waits (a Stop).
    void clear() { out_.store(in_.load(std::memory_order_acquire), std::memory_order_release); }

private:
    void copy(uint64_t at, const uint8_t* src, size_t n)
    {
        const size_t cap = data_.size(), pos = size_t(at % cap);
        const size_t first = n < cap - pos ? n : cap - pos;
        memcpy(&data_[pos], src, first);
        memcpy(&data_[0], src + first, n - first);
    }
    void copy(uint64_t at, uint8_t* dst, size_t n)
    {
        const size_t cap = data_.size(), pos = size_t(at % cap);
        const size_t first = n < cap - pos ? n : cap - pos;
        memcpy(dst, &data_[pos], first);
        memcpy(dst + first, &data_[0], n - first);
    }

    std::vector<uint8_t> data_;
    std::atomic<uint64_t> in_{0};
    std::atomic<uint64_t> out_{0};
};
