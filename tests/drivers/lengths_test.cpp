// The MPEG driver's length without the library's full scan: a stream of
// plain frames is counted by hopping from header to header, a VBR tag's
// count is taken when the hop agrees with it, and every other stream is
// scanned. Whichever way, the length is the samples the stream decodes to.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fixtures.h"

using namespace drvtest;

namespace {

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// The samples a channel that the mpg123 program decodes from `file`.
int64_t mpg123Samples(const std::string& file, int channels)
{
    std::string out = file + ".mpg123.raw";
    if (!run("mpg123 -q -e s16 -O '" + out + "' '" + file + "'"))
        return -1;
    return int64_t(readPcm16(out).size()) / channels;
}

}  // namespace

TEST(MpegLength, IsTheSamplesTheStreamDecodesToWhateverWayItIsFound)
{
    if (!haveTools({"sox", "twolame", "ffmpeg", "mpg123"}))
        GTEST_SKIP() << "needs sox, twolame, ffmpeg and mpg123 (scripts/setup-deps.sh --test)";
    TempDir dir;
    const std::string tune = dir.file("tune.wav");
    ASSERT_TRUE(run("sox -n -r 44100 -c 2 '" + tune + "' synth 3.3 sine 200-2000"));
    const std::string ff = "ffmpeg -y -v error -i '" + tune + "' ";
    const std::string plainMp3 = " -write_xing 0 -id3v2_version 0 ";
    struct Row {
        const char* name;
        std::string make;  // OUT is the file made
    };
    const Row made[] = {
        {"TWOLAME.MP2", "twolame --quiet -b 192 '" + tune + "' OUT"},
        {"MONO48.MP2", ff + "-ac 1 -ar 48000 -c:a mp2 -b:a 96k -f mp2 OUT"},
        {"PLAIN.MP3", ff + "-c:a libmp3lame -b:a 128k" + plainMp3 + "OUT"},
        {"PLAIN22.MP3", ff + "-ar 22050 -c:a libmp3lame -b:a 64k" + plainMp3 + "OUT"},
        {"PLAIN11.MP3", ff + "-ar 11025 -c:a libmp3lame -b:a 32k" + plainMp3 + "OUT"},
        {"PLAINVBR.MP3", ff + "-c:a libmp3lame -q:a 4" + plainMp3 + "OUT"},
        {"XING.MP3", ff + "-c:a libmp3lame -b:a 128k OUT"},
        {"XINGVBR.MP3", ff + "-c:a libmp3lame -q:a 4 OUT"},
    };
    std::vector<std::string> files;
    for (const Row& r : made) {
        std::string out = dir.file(r.name), cmd = r.make;
        cmd.replace(cmd.find("OUT"), 3, "'" + out + "'");
        ASSERT_TRUE(run(cmd)) << cmd;
        files.push_back(out);
    }
    // Streams the hop must not count alone: a cut last frame, and junk
    // between frames; and one it may, with an ID3v1 tag after the frames.
    std::vector<uint8_t> mp2 = readBytes(files[0]);
    ASSERT_GT(mp2.size(), 20000u);
    std::vector<uint8_t> cut(mp2.begin(), mp2.end() - 300);
    std::vector<uint8_t> junk(mp2.begin(), mp2.begin() + 626 * 40);
    junk.insert(junk.end(), 777, 0x00);
    junk.insert(junk.end(), mp2.begin() + 626 * 40, mp2.end());
    std::vector<uint8_t> tagged = mp2;
    std::string v1 = "TAG" + std::string(125, ' ');
    tagged.insert(tagged.end(), v1.begin(), v1.end());
    for (auto& [name, bytes] : {std::pair<std::string, std::vector<uint8_t>>{"CUT.MP2", cut},
                                {"JUNK.MP2", junk}, {"ID3V1.MP2", tagged}}) {
        files.push_back(dir.file(name));
        writeBytes(files.back(), bytes);
    }
    ASSERT_EQ(mp2[626 * 40], 0xFF) << "twolame's frames are not 626 bytes long";

    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        for (int shift : {0, 1, 2}) {
            SCOPED_TRACE(shift);
            int64_t frames = -1;
            int channels = 0;
            std::vector<int16_t> pcm = decodeAll(kMp2, dosName(file), shift, &frames, nullptr,
                                                 &channels);
            ASSERT_GT(channels, 0);
            EXPECT_EQ(int64_t(pcm.size()) / channels, frames);
            if (shift == 0) {
                EXPECT_EQ(frames, mpg123Samples(file, channels));
            }
        }
    }
}
