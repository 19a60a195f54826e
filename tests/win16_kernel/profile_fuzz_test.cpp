#include <gtest/gtest.h>

#include <string>

int ProfileFuzzOne(const uint8_t* data, size_t size);

namespace {

// Awkward settings files: half a header, keys before any section, blanks
// everywhere, mixed line ends, a NUL, the section the writer adds.
TEST(ProfileFuzz, AwkwardFilesKeepTheirKeysWhenOneIsWritten)
{
    const std::string inputs[] = {
        "",
        "[",
        "[S",
        "=",
        "=\n[S]\n=\n==\n",
        "K=1\n[S]\nK=2",
        " [ S ] \n K = 1 \n",
        "[S]\r\nK=1\nK=2\r\n",
        "\r\n\r\r\n",
        "[S]\nA=x\r\r",  // a last line ending in CR, before the writer adds a line
        std::string("[\n\xb9=\0zK\r", 8),
        std::string("[S]\nK=1\0x\n", 11),
        "[Fuzz Section]\nkey=old\nOther=1\n[fuzz section]\nKey=second\n",
        "; only a comment",
        "[a]b]\nK=1\n[]\n=empty\n",
        std::string(5000, 'x') + "=" + std::string(5000, 'y'),
    };
    for (const auto& in : inputs)
        EXPECT_EQ(ProfileFuzzOne(reinterpret_cast<const uint8_t*>(in.data()), in.size()), 0) << in;
}

}  // namespace
