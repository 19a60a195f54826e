// Replays the inputs kept in tests/fuzz/corpus/<target>/ (seeds, and every
// input that ever crashed a target) through the target's body, so that the
// normal test run covers them; under the sanitizer build a bad access fails.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline void Replay(const char* corpus, int (*target)(const uint8_t*, size_t))
{
    std::filesystem::path dir = std::filesystem::path(FUZZ_CORPUS_DIR) / corpus;
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no corpus folder " << dir;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(target((const uint8_t*)bytes.data(), bytes.size()), 0) << entry.path();
        files++;
    }
    EXPECT_GT(files, 0) << "no seeds in " << dir;
}
