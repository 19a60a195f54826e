/*
 * Checks the global memory calls through their handles: allocating, locking, resizing, freeing and
 * running out of memory. A block is reached by locking its handle, and the pointer has to be
 * fetched again after a resize that may move it. The cases also pin down what each call returns
 * for a stale or zero handle, since callers tell success from failure by those values.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

bool allBytes(const void* p, size_t n, unsigned char v)
{
    auto b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != v)
            return false;
    return true;
}

TEST(GlobalMemory, ZeroInitAndGrowingReallocZeroFillNewBytes)
{
    // GHND is movable plus zero-filled.
    HGLOBAL h = GlobalAlloc(GHND, 4096);
    ASSERT_NE(h, 0);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(allBytes(p, 4096, 0));
    EXPECT_EQ(GlobalSize(h), 4096u);
    // Filling the block with 0xAA makes old bytes easy to tell from cleared ones after the
    // resizes.
    std::memset(p, 0xAA, 4096);
    GlobalUnlock(h);

    // Shrink, then grow again: the bytes beyond the shrunk size come back zero.
    ASSERT_EQ(GlobalReAlloc(h, 16, GMEM_MOVEABLE), h);
    ASSERT_EQ(GlobalReAlloc(h, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    EXPECT_EQ(GlobalSize(h), 100000u);
    p = static_cast<unsigned char*>(GlobalLock(h));
    EXPECT_TRUE(allBytes(p, 16, 0xAA)) << "old bytes kept";
    // Bytes 16 to 4095 held 0xAA before the shrink, so growing must clear from the current size of
    // 16 and not from the largest size the block ever had.
    EXPECT_TRUE(allBytes(p + 16, 100000 - 16, 0)) << "new bytes zero";
    GlobalUnlock(h);

    // With GMEM_MODIFY the size argument, here 1, is ignored.
    EXPECT_EQ(GlobalReAlloc(h, 1, GMEM_MODIFY | GMEM_DISCARDABLE), h);
    EXPECT_EQ(GlobalSize(h), 100000u) << "GMEM_MODIFY changes only the flags";
    EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDABLE, GMEM_DISCARDABLE);
    EXPECT_EQ(GlobalFree(h), 0);
}

TEST(GlobalMemory, LockCountAndStablePointer)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 64);
    void* a = GlobalLock(h);
    void* b = GlobalLock(h);
    EXPECT_EQ(a, b);
    // The low byte of the flags is the lock count.
    EXPECT_EQ(GlobalFlags(h) & 0xFF, 2u);
    EXPECT_TRUE(GlobalUnlock(h)) << "still locked once";
    EXPECT_FALSE(GlobalUnlock(h));
    // The count stops at 0; a surplus unlock must not make it wrap to 255.
    EXPECT_FALSE(GlobalUnlock(h)) << "unlocking an unlocked block";
    EXPECT_EQ(GlobalFlags(h) & 0xFF, 0u);

    // A locked block grows only when it may move; shrinking keeps it in place.
    void* c = GlobalLock(h);
    // Flags of 0 do not allow a move, so growing from 64 bytes to 1 MB is refused and the block
    // stays as it was.
    EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), 0);
    EXPECT_EQ(GlobalSize(h), 64u);
    EXPECT_EQ(GlobalReAlloc(h, 8, 0), h);
    EXPECT_EQ(GlobalLock(h), c);
    GlobalFree(h);
}

TEST(GlobalMemory, StaleHandlesAreRefusedNotDereferenced)
{
    HGLOBAL h = GlobalAlloc(GHND, 32);
    ASSERT_EQ(GlobalFree(h), 0);
    EXPECT_EQ(GlobalFree(h), h) << "failure gives the handle back";
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalReAlloc(h, 64, GMEM_MOVEABLE), 0);
    // 0x8000 is GMEM_INVALID_HANDLE, the answer for a handle that names no block.
    EXPECT_EQ(GlobalFlags(h), 0x8000u);
    HGLOBAL next = GlobalAlloc(GHND, 32);
    EXPECT_NE(next, h) << "a freed handle is not handed out again at once";
    EXPECT_EQ(GlobalLock(0), nullptr);
    GlobalFree(next);
}

TEST(GlobalMemory, EmptyAndLargeBlocks)
{
    HGLOBAL empty = GlobalAlloc(GHND, 0);
    ASSERT_NE(empty, 0);
    EXPECT_EQ(GlobalSize(empty), 0u);
    // An empty block still locks to a real pointer, so null keeps its meaning of failure.
    EXPECT_NE(GlobalLock(empty), nullptr);
    ASSERT_EQ(GlobalReAlloc(empty, 10, GHND), empty);
    // The block may have moved as it grew, so it is locked again for its current address.
    EXPECT_TRUE(allBytes(GlobalLock(empty), 10, 0));
    GlobalFree(empty);

    // A preloaded file of some hundreds of megabytes.
    const DWORD big = 300u << 20;
    HGLOBAL h = GlobalAlloc(GHND, big);
    ASSERT_NE(h, 0);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[big - 1], 0);
    p[0] = p[big - 1] = 7;
    EXPECT_EQ(GlobalSize(h), big);
    GlobalFree(h);
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(GlobalMemory, AnAllocationThatCannotBeMadeGivesZero)
{
    // The memory limit is set in a child, so the rest of the tests keep their full address space.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Room for 64 MB more than the process holds now.
        unsigned long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%lu", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (64u << 20);
        rlimit lim{room, room};
        ::setrlimit(RLIMIT_AS, &lim);
        // Almost 4 GB cannot fit in the 64 MB of room left, while the 16 bytes asked for next can.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0xFFFFFFF0u);
        HGLOBAL r = GlobalAlloc(GMEM_MOVEABLE, 16);
        // If even the small block fails, r becomes 1 and the child reports failure, so the resize
        // is known to have been tried.
        r = r ? GlobalReAlloc(r, 0xFFFFFFF0u, GMEM_MOVEABLE) : 1;
        ::_exit(h == 0 && r == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that crashed on the failed allocation would end by a signal and be caught here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
