// The global heap: movable blocks behind 16-bit handles, with a lock count.
// A block's address stays the same while it lives unless a re-allocation
// moves it; a freed handle is stale and never dereferenced. Safe to call from
// a driver's own threads.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/handle_table.h"

namespace win16 {

class GlobalHeap {
public:
    // 0 when the memory is not there. Size 0 gives a valid empty block.
    uint16_t alloc(uint16_t flags, uint64_t size);
    // The same handle, or 0 (block unchanged) on failure.
    uint16_t realloc(uint16_t h, uint64_t size, uint16_t flags);
    void* lock(uint16_t h);
    // True while the block stays locked.
    bool unlock(uint16_t h);
    // True when the handle named a block.
    bool free(uint16_t h);
    uint64_t size(uint16_t h) const;
    // The lock count in the low byte, GMEM_DISCARDABLE; 0x8000 for a bad handle.
    uint16_t flags(uint16_t h) const;

private:
    struct Block {
        void* data = nullptr;
        uint64_t size = 0;
        uint16_t flags = 0;
        uint16_t locks = 0;
        ~Block();
    };
    mutable std::mutex mutex_;
    HandleTable<Block> blocks_{handle_range::kGlobal};
};

}  // namespace win16
