// A table of objects reached through 16-bit handles. A freed slot is not
// reused until the table has gone round, so a stale handle is detected
// rather than naming a new object; a foreign or stale handle gives null.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace win16 {

// Every kind of handle has a range of its own, so that a handle of one kind
// given where another kind is expected names nothing and is refused.
struct HandleRange {
    uint16_t first, last;
};
namespace handle_range {
constexpr HandleRange kFile{0x0001, 0x0FFF};    // HFILE: signed 16 bits, -1 the error
constexpr HandleRange kModule{0x1000, 0x1FFF};  // HINSTANCE: 32 and more, below are errors
constexpr HandleRange kWindow{0x2000, 0x2FFF};
constexpr HandleRange kPeerWindow{0x3000, 0x3FFF};  // other programs' top-level windows
constexpr HandleRange kMenu{0x4000, 0x4FFF};
constexpr HandleRange kGdiObject{0x5000, 0x5FFF};  // bitmaps, icons, device contexts
constexpr HandleRange kMmio{0x6000, 0x6FFF};
constexpr HandleRange kGlobal{0x7000, 0xFFFF};  // global memory blocks
}  // namespace handle_range

template <typename T>
class HandleTable {
public:
    // Handles run from `first` to `last` (0xFFFF unless a type needs fewer,
    // like the signed 16-bit file handles); 0 is never a handle.
    explicit HandleTable(uint16_t first = 1, uint16_t last = 0xFFFF)
        : first_(first ? first : 1), last_(last < first_ ? first_ : last), next_(first_) {}
    explicit HandleTable(HandleRange range) : HandleTable(range.first, range.last) {}

    uint16_t add(std::unique_ptr<T> obj)
    {
        const size_t span = size_t(last_) + 1 - first_;
        for (size_t tries = 0; tries < span; ++tries) {
            uint16_t h = next_;
            next_ = (next_ == last_) ? first_ : static_cast<uint16_t>(next_ + 1);
            size_t i = h - first_;
            if (i >= slots_.size())
                slots_.resize(i + 1);
            if (!slots_[i]) {
                slots_[i] = std::move(obj);
                return h;
            }
        }
        return 0;  // table full
    }

    T* get(uint16_t h) const
    {
        if (h < first_ || h > last_)
            return nullptr;
        size_t i = h - first_;
        return i < slots_.size() ? slots_[i].get() : nullptr;
    }

    // Removes and returns the object (null for a bad handle).
    std::unique_ptr<T> remove(uint16_t h)
    {
        if (!get(h))
            return nullptr;
        return std::move(slots_[h - first_]);
    }

    template <typename F>
    void forEach(F&& f) const
    {
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i])
                f(static_cast<uint16_t>(first_ + i), *slots_[i]);
    }

private:
    uint16_t first_;
    uint16_t last_;
    uint16_t next_;
    std::vector<std::unique_ptr<T>> slots_;
};

}  // namespace win16
