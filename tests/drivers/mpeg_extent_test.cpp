// Where the MPEG driver finds the sound in a stream: after a large ID3v2
// tag, in a stream of a single frame, before gigabytes of padding, and in
// a file that is nothing but padding.
#include <gtest/gtest.h>
#include <windows.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "mpeg_scan.h"

using namespace drvtest;

namespace {

#define NEED_TOOLS(...)                                                              \
    if (!haveTools({__VA_ARGS__}))                                                   \
        GTEST_SKIP() << "needs " #__VA_ARGS__ " (scripts/setup-deps.sh --test installs them)"

// 1.9 GB: the size of padding the scan must get through quickly.
constexpr int64_t kPadding = int64_t(1900) << 20;

// A tone encoded by twolame at `kbps`; "" when a tool fails.
std::string makeMp2(const TempDir& dir, const std::string& name, const std::string& format,
                    double seconds, int kbps)
{
    std::string wav = dir.file(name + ".wav"), mp2 = dir.file(name);
    if (!run("sox -n " + format + " '" + wav + "' synth " + std::to_string(seconds) +
             " sine 200-2000") ||
        !run("twolame --quiet -b " + std::to_string(kbps) + " '" + wav + "' '" + mp2 + "'"))
        return "";
    return mp2;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// The length value of LOADSYNCSOUND from the start, in ms.
DWORD lengthOf(const std::string& name)
{
    DWORD *start = nullptr, *mills = nullptr;
    msnd::loadSyncSound(kMp2, name.c_str(), 0, 0, &start, &mills, 2, 2);
    DWORD ms = *mills;
    msnd::stopPlay();
    return ms;
}

std::vector<int16_t> mpg123Pcm(const std::string& file)
{
    std::string out = file + ".mpg123.raw";
    if (!run("mpg123 -q -e s16 -O '" + out + "' '" + file + "'"))
        return {};
    return readPcm16(out);
}

// `count` frames of MPEG 1 layer III, 128 kbit/s, 44.1 kHz (417 bytes each).
std::string frames(int count)
{
    std::string f("\xFF\xFB\x90\x00", 4);
    f.resize(417, '\x55');
    std::string s;
    for (int i = 0; i < count; i++)
        s += f;
    return s;
}

// The first frame of `frames(n)` carrying an Info tag that claims
// `count` frames after it and `bytes` bytes from its own start.
std::string infoFrame(uint32_t count, uint32_t bytes)
{
    std::string f = frames(1);
    auto word = [&f](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            f[at + size_t(i)] = char(v >> (24 - 8 * i));
    };
    f.replace(36, 4, "Info");
    word(40, 3);  // a frame count and a byte count follow
    word(44, count);
    word(48, bytes);
    return f;
}

}  // namespace

// An Info tag that gives the stream's frames and bytes, the bytes ending
// where the file does, measures the stream without a hop through its
// headers; one that does not fit the file or its frames is not believed.
TEST(MpegExtent, AnInfoTagThatFitsTheFileGivesItsFramesWithoutTheHop)
{
    const std::string id3v1 = "TAG" + std::string(125, ' ');
    struct {
        const char* name;
        std::string bytes;
        int64_t end, frames;
    } cases[] = {
        // The tag says five frames where three follow: believed, as the
        // hop through three headers would say four.
        {"bytes to the end of the file", infoFrame(5, 4 * 417) + frames(3), 1668, 6},
        {"bytes up to an ID3v1 tag", infoFrame(5, 4 * 417) + frames(3) + id3v1, 1668, 6},
        {"bytes short of the end", infoFrame(5, 3 * 417) + frames(3), 1668, 4},
        {"bytes past the end", infoFrame(5, 5 * 417) + frames(3), 1668, 4},
        {"more frames than the bytes hold", infoFrame(1900000000, 4 * 417) + frames(3), 1668, 4},
        {"fewer frames than the bytes need", infoFrame(1, 4 * 417) + frames(3), 1668, 4},
    };
    TempDir dir;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("S.MP3");
        writeBytes(path, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        auto src = msnd::SoundSource::open(dosName(path).c_str());
        ASSERT_TRUE(src);
        msnd::MpegExtent e;
        ASSERT_TRUE(msnd::scanMpegFrames(*src, &e));
        EXPECT_TRUE(e.tagFrame);
        EXPECT_FALSE(e.plain);
        EXPECT_EQ(e.first, 0);
        EXPECT_EQ(e.end, c.end);
        EXPECT_EQ(e.frames, c.frames);
    }
}

TEST(MpegExtent, TheScanFindsTheFirstAndLastFrameAndGivesUpAfterItsGap)
{
    const std::string tag = std::string("ID3\x03\0\0\0\0\0\x14", 10) + std::string(20, '\0');
    const std::string junk(3000, '\0');
    const std::string id3v1 = "TAG" + std::string(125, ' ');
    struct {
        const char* name;
        std::string bytes;
        int64_t maxGap, first, end, frames;  // first -1: none found
    } cases[] = {
        {"frames alone", frames(3), 1 << 20, 0, 1251, 3},
        {"after a tag", tag + frames(3), 1 << 20, 30, 1281, 3},
        {"after junk", junk + frames(2), 1 << 20, 3000, 3834, 2},
        {"an ID3v1 tag after them", frames(2) + id3v1, 1 << 20, 0, 834, 2},
        {"junk between", frames(2) + junk + frames(2), 1 << 20, 0, 4668, 4},
        {"junk between, longer than the gap", frames(2) + junk + frames(2), 2000, 0, 834, 2},
        {"junk before, longer than the gap", junk + frames(2), 2000, -1, 0, 0},
        {"one frame ending at the end", frames(1), 1 << 20, 0, 417, 1},
        {"a cut last frame", frames(3).substr(0, 1000), 1 << 20, 0, 1000, 3},
        {"one frame and then junk", frames(1) + junk, 1 << 20, -1, 0, 0},
        {"nothing but zeros", std::string(100000, '\0'), 1 << 20, -1, 0, 0},
    };
    TempDir dir;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("S.MP2");
        writeBytes(path, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        auto src = msnd::SoundSource::open(dosName(path).c_str());
        ASSERT_TRUE(src);
        msnd::MpegExtent e;
        EXPECT_EQ(msnd::scanMpegFrames(*src, &e, c.maxGap), c.first >= 0);
        if (c.first < 0)
            continue;
        EXPECT_EQ(e.first, c.first);
        EXPECT_EQ(e.end, c.end);
        EXPECT_EQ(e.frames, c.frames);
    }
}

TEST(MpegExtent, AFileWithA300KBTagHasTheLengthAndSoundOfItsFrames)
{
    NEED_TOOLS("sox", "twolame", "mpg123");
    TempDir dir;
    std::string plain = makeMp2(dir, "PLAIN.MP2", "-r 44100 -c 2", 2.5, 192);
    ASSERT_FALSE(plain.empty());
    // An ID3v2.3 tag of 300 000 bytes (syncsafe size), as a cover picture makes it.
    std::vector<uint8_t> file = {'I', 'D', '3', 3, 0, 0};
    for (int shift : {21, 14, 7, 0})
        file.push_back(uint8_t((300000 >> shift) & 0x7F));
    file.resize(10 + 300000, 0);
    std::vector<uint8_t> frames = readBytes(plain);
    file.insert(file.end(), frames.begin(), frames.end());
    std::string tagged = dir.file("TAGGED.MP3");
    writeBytes(tagged, file);

    std::vector<int16_t> want = mpg123Pcm(tagged);
    ASSERT_FALSE(want.empty());
    int64_t n = 0;
    int channels = 0;
    std::vector<int16_t> got = decodeAll(kMp2, dosName(tagged), 0, &n, nullptr, &channels);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(int64_t(got.size()), n * channels);
    // The first frames are the sound's own, not the tag read as sound.
    std::vector<int16_t> head(want.begin(), want.begin() + std::min<size_t>(want.size(), 4608));
    EXPECT_GE(psnr(head, got), 96.0);
    EXPECT_GE(psnr(want, got), 96.0);
    EXPECT_EQ(lengthOf(dosName(tagged)), DWORD(n * 1000 / 44100));
}

TEST(MpegExtent, AStreamOfOneFramePlaysThatFrame)
{
    NEED_TOOLS("sox", "twolame");
    TempDir dir;
    // At 48 kHz and 384 kbit/s every layer II frame is 1152 bytes long.
    std::string full = makeMp2(dir, "FULL.MP2", "-r 48000 -c 2", 1, 384);
    ASSERT_FALSE(full.empty());
    std::vector<uint8_t> bytes = readBytes(full);
    ASSERT_GE(bytes.size(), 2304u);
    ASSERT_EQ(bytes[1152], 0xFF) << "frames are not 1152 bytes long";
    std::string one = dir.file("ONE.MP2");
    writeBytes(one, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1152));

    int64_t n = 0;
    std::vector<int16_t> got = decodeAll(kMp2, dosName(one), 0, &n);
    std::vector<int16_t> whole = decodeAll(kMp2, dosName(full));
    EXPECT_EQ(n, 1152);
    ASSERT_EQ(got.size(), 2304u);
    ASSERT_GE(whole.size(), got.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin())) << "not the file's first frame";
    PlayResult r = playThrough(kMp2, dosName(one), 0, 0, 2, 2);
    EXPECT_EQ(r.length, 24u);  // 1152 frames at 48 kHz
    EXPECT_TRUE(r.ended);
}

TEST(MpegExtent, TheOneFrameComplianceStreamsMatchTheirReference)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(VORN_CORPUS)) {
        while (dirent* e = readdir(d)) {
            std::string s = e->d_name;
            if ((s.starts_with("ILL2_") || s.starts_with("ILL4_")) && s.ends_with(".bit"))
                names.push_back(s.substr(0, s.size() - 4));
        }
        closedir(d);
    }
    if (names.empty())
        GTEST_SKIP() << "no ILL2_/ILL4_ streams in " VORN_CORPUS;
    std::sort(names.begin(), names.end());
    int oneFrame = 0;
    for (const std::string& s : names) {
        SCOPED_TRACE(s);
        std::string bit = std::string(VORN_CORPUS) + "/" + s + ".bit";
        std::vector<int16_t> want = readPcm16(std::string(VORN_CORPUS) + "/" + s + ".pcm");
        if (want.empty())
            continue;  // a stream that a decoder should not make sound of
        int64_t n = 0;
        int channels = 0;
        std::vector<int16_t> got = decodeAll(kMp2, bit, 0, &n, nullptr, &channels);
        ASSERT_GT(channels, 0) << "refused";
        EXPECT_EQ(got.size(), want.size());
        EXPECT_GE(psnr(want, got), 96.0);
        EXPECT_GT(lengthOf(bit), 0u);
        oneFrame += n == 1152;
    }
    EXPECT_GE(oneFrame, 20) << "the one-frame streams are among them";
}

// Sparse files: no disk is used for the padding.
TEST(MpegExtent, PaddingAfterTheSoundIsPassedQuicklyAndPlaysToTheSoundsEnd)
{
    NEED_TOOLS("sox", "twolame", "truncate");
    TempDir dir;
    std::string mp2 = makeMp2(dir, "SHORT.MP2", "-r 44100 -c 2", 1.5, 192);
    ASSERT_FALSE(mp2.empty());
    int64_t n = 0;
    decodeAll(kMp2, dosName(mp2), 0, &n);
    const DWORD soundMs = DWORD(n * 1000 / 44100);
    std::string padded = dir.file("PADDED.MP2");
    ASSERT_TRUE(run("cp '" + mp2 + "' '" + padded + "' && truncate -s " +
                    std::to_string(kPadding) + " '" + padded + "'"));

    static std::vector<bool> busy;
    busy.clear();
    msnd::setBusyIndicator([](bool on) { busy.push_back(on); });
    EXPECT_EQ(lengthOf(dosName(padded)), soundMs);
    EXPECT_EQ(busy, (std::vector<bool>{true, false})) << "the wait cursor around the scan";
    // Opened again, or a song: no scan to wait for, and no wait cursor.
    busy.clear();
    EXPECT_EQ(lengthOf(dosName(padded)), soundMs);
    EXPECT_EQ(lengthOf(dosName(mp2)), soundMs);
    msnd::setBusyIndicator(nullptr);
    EXPECT_TRUE(busy.empty());

    // From the last step, play reaches the end of the sound, not of the file.
    PlayResult r = playThrough(kMp2, dosName(padded), 9990, 10000, 2, 2, 60000);
    EXPECT_GT(r.length, 0u);
    EXPECT_LE(r.length, soundMs / 100 + 30);
    EXPECT_TRUE(r.ended);
}

TEST(MpegExtent, AFileOfNothingButPaddingIsRefused)
{
    NEED_TOOLS("truncate");
    TempDir dir;
    std::string zeros = dir.file("ZEROS.MP2");
    ASSERT_TRUE(run("truncate -s " + std::to_string(kPadding) + " '" + zeros + "'"));
    EXPECT_EQ(lengthOf(dosName(zeros)), 0u);
    // Sync words with no frame behind them are padding too.
    std::string syncs = dir.file("SYNCS.MP2");
    writeBytes(syncs, std::vector<uint8_t>(100000, 0xFF));
    EXPECT_EQ(lengthOf(dosName(syncs)), 0u);
}
