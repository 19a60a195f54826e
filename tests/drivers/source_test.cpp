// The driver's source reader: small reads come from its read buffer, large
// ones straight from the file; either way the bytes are the file's own,
// after seeks, across the buffer's edges, inside a window and at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "fixtures.h"
#include "source.h"

using namespace drvtest;

namespace {

std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    uint32_t x = 12345;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return v;
}

}  // namespace

TEST(SoundSource, ReadsOfEverySizeAndPlaceGiveTheFilesBytes)
{
    TempDir dir;
    std::vector<uint8_t> bytes = pattern(100000);
    std::string path = dir.file("DATA.BIN");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    auto src = msnd::SoundSource::open(dosName(path).c_str());
    ASSERT_TRUE(src);
    ASSERT_EQ(src->size(), int64_t(bytes.size()));

    // {where to seek, how many to ask for, how many come}
    struct Case { int64_t at; long n; long expect; };
    const Case cases[] = {
        {0, 4, 4},            {4, 622, 622},        {626, 16000, 16000},  // into and past the buffer
        {16380, 10, 10},      {100, 50, 50},        {0, 20000, 20000},    // straddling, backwards, large
        {50000, 32768, 32768}, {99990, 100, 10},    {100000, 10, 0},      // large, the end
        {70000, 1, 1},        {69999, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << " " << c.n);
        ASSERT_EQ(src->seek(c.at, SEEK_SET), c.at);
        std::vector<uint8_t> got(size_t(c.n) + 1, 0xEE);
        ASSERT_EQ(src->read(got.data(), c.n), c.expect);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + c.expect, bytes.begin() + c.at));
        EXPECT_EQ(src->tell(), c.at + c.expect);
    }

    // A run of small reads from the start gives the whole file in order.
    src->seek(0, SEEK_SET);
    std::vector<uint8_t> all;
    uint8_t buf[700];
    for (long n = 1;; n = n % 697 + 1) {
        long got = src->read(buf, n);
        if (got == 0)
            break;
        all.insert(all.end(), buf, buf + got);
    }
    EXPECT_EQ(all, bytes);

    // A window: positions count from its base and reads stop at its end.
    src->window(30000, 1000);
    std::vector<uint8_t> part(2000);
    ASSERT_EQ(src->read(part.data(), 2000), 1000);
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 1000, bytes.begin() + 30000));
}
