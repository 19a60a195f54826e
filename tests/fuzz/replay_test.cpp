// Replays the committed seed corpus through each fuzz target, so that the
// normal test run covers them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_targets.h"

namespace {

void Replay(const char* corpus, int (*target)(const uint8_t*, size_t))
{
    std::filesystem::path dir = std::filesystem::path(FUZZ_CORPUS_DIR) / corpus;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(target((const uint8_t*)bytes.data(), bytes.size()), 0) << entry.path();
        files++;
    }
    EXPECT_GT(files, 0) << "no seeds in " << dir;
}

TEST(FuzzCorpus, ParseKeepsItsInvariants) { Replay("parse", FuzzParse); }
TEST(FuzzCorpus, DriverListKeepsItsInvariants) { Replay("drvlist", FuzzDriverList); }
TEST(FuzzCorpus, FileTypeMatchesTheFirstBytes) { Replay("filetype", FuzzFileType); }

}  // namespace
