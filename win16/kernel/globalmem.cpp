/*
 * Keeps the program's global memory blocks on the C heap, behind 16-bit handles. The exported
 * Global functions pass straight through to the kernel's GlobalHeap, which looks up the handle
 * under its mutex and works on the Block found. The Block owns its storage and frees it when
 * destroyed. The mutex guards the bookkeeping only, not the bytes a caller reaches through a
 * locked pointer.
 */
#include "kernel/globalmem.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "kernel/context.h"

namespace win16 {

namespace {
// Every block holds at least one byte, so a lock never gives null.
size_t storageOf(uint64_t size) { return size ? size_t(size) : 1; }
}  // namespace

GlobalHeap::Block::~Block() { std::free(data); }

uint16_t GlobalHeap::alloc(uint16_t flags, uint64_t size)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (size > SIZE_MAX)
        return 0;
    void* p = (flags & GMEM_ZEROINIT) ? std::calloc(1, storageOf(size)) : std::malloc(storageOf(size));
    if (!p)
        return 0;
    auto b = std::make_unique<Block>();
    b->data = p;
    b->size = size;
    b->flags = flags;
    return blocks_.add(std::move(b));
}

uint16_t GlobalHeap::realloc(uint16_t h, uint64_t size, uint16_t flags)
{
    std::lock_guard<std::mutex> guard(mutex_);
    Block* b = blocks_.get(h);
    if (!b)
        return 0;
    // With GMEM_MODIFY only the discardable flag changes; the size argument is ignored.
    if (flags & GMEM_MODIFY) {
        b->flags = uint16_t((b->flags & ~GMEM_DISCARDABLE) | (flags & GMEM_DISCARDABLE));
        return h;
    }
    if (size > SIZE_MAX)
        return 0;
    if (size > b->size || !b->size) {
        // A locked block may only move when the caller allows it.
        if (b->locks && !(flags & GMEM_MOVEABLE) && size > b->size)
            return 0;
        // On failure realloc leaves the old storage intact, so the handle and its contents remain
        // usable.
        void* p = std::realloc(b->data, storageOf(size));
        if (!p)
            return 0;
        b->data = p;
        // Must run before the size is updated, since the old size marks where clearing starts. A
        // block cut from 100 to 10 and then grown to 50 has bytes 10 to 49 cleared.
        if (flags & GMEM_ZEROINIT)
            std::memset(static_cast<char*>(p) + b->size, 0, size_t(size - b->size));
    }
    // Shrinking keeps the storage, so a locked pointer stays good.
    b->size = size;
    return h;
}

void* GlobalHeap::lock(uint16_t h)
{
    std::lock_guard<std::mutex> guard(mutex_);
    Block* b = blocks_.get(h);
    if (!b)
        return nullptr;
    // The count stops at 255 because flags() reports it in the low byte.
    if (b->locks < 0xFF)
        ++b->locks;
    return b->data;
}

bool GlobalHeap::unlock(uint16_t h)
{
    std::lock_guard<std::mutex> guard(mutex_);
    Block* b = blocks_.get(h);
    // An unlocked block is left alone, so the count cannot wrap below zero.
    if (!b || !b->locks)
        return false;
    return --b->locks != 0;
}

bool GlobalHeap::free(uint16_t h)
{
    std::lock_guard<std::mutex> guard(mutex_);
    return blocks_.remove(h) != nullptr;
}

uint64_t GlobalHeap::size(uint16_t h) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    Block* b = blocks_.get(h);
    return b ? b->size : 0;
}

uint16_t GlobalHeap::flags(uint16_t h) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    Block* b = blocks_.get(h);
    if (!b)
        return 0x8000;
    return uint16_t(b->locks | (b->flags & GMEM_DISCARDABLE));
}

}  // namespace win16

using win16::kernel;

W16API HGLOBAL WINAPI GlobalAlloc(UINT flags, DWORD size) { return kernel().heap.alloc(flags, size); }

W16API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL h, DWORD size, UINT flags)
{
    return kernel().heap.realloc(h, size, flags);
}

W16API void* WINAPI GlobalLock(HGLOBAL h) { return kernel().heap.lock(h); }

W16API BOOL WINAPI GlobalUnlock(HGLOBAL h) { return kernel().heap.unlock(h); }

// Success is 0; a handle that named no block comes back unchanged.
W16API HGLOBAL WINAPI GlobalFree(HGLOBAL h) { return kernel().heap.free(h) ? 0 : h; }

W16API DWORD WINAPI GlobalSize(HGLOBAL h) { return DWORD(kernel().heap.size(h)); }

W16API UINT WINAPI GlobalFlags(HGLOBAL h) { return kernel().heap.flags(h); }
