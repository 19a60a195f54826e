// The drivers inside the whole player: maudio on the headless backend and
// the virtual clock, driven by a script, watched through its trace.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"

using namespace drvtest;

namespace {

namespace fs = std::filesystem;

struct Line {
    uint64_t ms;
    std::string event, fields;
};

std::vector<Line> readTrace(const std::string& path)
{
    std::vector<Line> lines;
    std::ifstream in(path);
    std::string s;
    while (std::getline(in, s)) {
        std::istringstream is(s);
        Line l;
        is >> l.ms >> l.event;
        std::getline(is, l.fields);
        if (!l.fields.empty() && l.fields[0] == ' ')
            l.fields.erase(0, 1);
        lines.push_back(l);
    }
    return lines;
}

// A program folder of its own (C:) with the built player and drivers, and
// a folder for sounds (D:), so that no run touches the build's settings.
class PlayerRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveTools({"sox", "twolame", "mpg123"}))
            GTEST_SKIP() << "needs sox, twolame and mpg123 "
                            "(scripts/setup-deps.sh --test installs them)";
        makeProgramFolders(VORN_BIN_DIR, dir_);
        // A 3-second tune: 44.1 kHz stereo MPEG-1 layer II.
        std::string wav = sounds() + "/tune.wav";
        ASSERT_TRUE(run("sox -n -r 44100 -c 2 '" + wav + "' synth 3 sine 300-900"));
        ASSERT_TRUE(run("twolame --quiet -b 192 '" + wav + "' '" + sounds() + "/SONG.MP2'"));
        int64_t frames = 0;
        decodeAll(kMp2, sounds() + "/SONG.MP2", 0, &frames);
        lengthMs_ = uint64_t(frames) * 1000 / 44100;
        ASSERT_GT(lengthMs_, 2900u);
    }

    std::string prog() const { return dir_.file("prog"); }
    std::string sounds() const { return dir_.file("sounds"); }

    // Runs the player with `args` and `script`; the trace's lines.
    std::vector<Line> player(const std::string& args, const std::string& script, int* status)
    {
        std::string scriptFile = dir_.file("script.txt"), trace = dir_.file("trace.txt");
        std::ofstream(scriptFile) << script;
        std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY WIN16_BACKEND=headless";
        cmd += " WIN16_SCRIPT='" + scriptFile + "' WIN16_TRACE='" + trace + "' WIN16_LIMIT=600000";
        cmd += " WIN16_RUNTIME_DIR='" + dir_.file("run") + "'";
        cmd += " WIN16_DRIVES='C=" + prog() + ";D=" + sounds() + "'";
        cmd += " '" + prog() + "/maudio' " + args + " >/dev/null 2>&1";
        int rc = system(cmd.c_str());
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        return readTrace(trace);
    }

    std::vector<int16_t> mpg123Decode(const std::string& file)
    {
        std::string ref = dir_.file("ref.raw");
        if (!run("mpg123 -q -O '" + ref + "' '" + file + "'"))
            return {};
        return readPcm16(ref);
    }

    TempDir dir_;
    uint64_t lengthMs_ = 0;
};

std::string timeText(uint64_t ms)
{
    char buf[32];
    snprintf(buf, sizeof buf, "\"%u:%02u.%02u\"", unsigned(ms / 60000), unsigned(ms / 1000 % 60),
             unsigned(ms % 1000 / 10));
    return buf;
}

}  // namespace

TEST_F(PlayerRun, ScriptedPlayOfARealFileFollowsTheClockToTheEnd)
{
    struct Case {
        const char* file;
        const char* driver;
        uint64_t lengthMs;
    };
    // The tune and the 3-second WAV it was made from (132300 frames at 44.1 kHz).
    const Case cases[] = {
        {"D:\\SONG.MP2", "\"C:\\\\MSND_MP2.DLL\"", lengthMs_},
        {"D:\\TUNE.WAV", "\"C:\\\\MSND_WAV.DLL\"", 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        int status = -1;
        const char* script = "# the play-one-file mode does it all\n";
        std::vector<Line> trace = player(std::string("-m ") + c.file, script, &status);
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(status, 0);

        bool loaded = false, ranged = false;
        uint64_t lastPosAt = 0;
        long lastPos = -1;
        std::string lastText;
        for (const Line& l : trace) {
            if (l.event == "loadlib" && l.fields.rfind(c.driver, 0) == 0)
                loaded = atoi(l.fields.substr(l.fields.rfind(' ') + 1).c_str()) >= 32;
            if (l.event == "range" && l.fields == "520 0 9999")
                ranged = true;
            if (l.event == "pos" && l.fields.rfind("520 ", 0) == 0) {
                long pos = atol(l.fields.c_str() + 4);
                // Silent output on the virtual clock: the bar is exactly the
                // share of the length that has passed since Play at 0 ms.
                if (l.ms > 0) {
                    uint64_t want = l.ms * 10000 / c.lengthMs;
                    EXPECT_EQ(pos, long(want < 9999 ? want : 9999)) << "at " << l.ms << " ms";
                }
                EXPECT_GE(pos, lastPos);
                lastPos = pos, lastPosAt = l.ms;
            }
            if (l.event == "text" && l.fields.rfind("516 ", 0) == 0)
                lastText = l.fields.substr(4);
        }
        EXPECT_TRUE(loaded);
        EXPECT_TRUE(ranged);
        EXPECT_EQ(lastPos, 9999);
        EXPECT_EQ(lastText, timeText(9999 * c.lengthMs / 10000));
        // The end is the first 30 ms tick past the length, and the window closes.
        ASSERT_EQ(trace.back().event, "exit");
        EXPECT_EQ(trace.back().fields, "0");
        EXPECT_GT(trace.back().ms, c.lengthMs);
        EXPECT_LE(trace.back().ms, c.lengthMs + 30);
        EXPECT_EQ(lastPosAt, trace.back().ms);
    }
}

// The length in ms of a sound as ffmpeg decodes it; 0 when it cannot.
uint64_t ffmpegLengthMs(const std::string& file)
{
    std::string info = file + ".probe";
    if (!run("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels "
             "-of csv=p=0 -o '" + info + "' '" + file + "'"))
        return 0;
    long rate = 0;
    int channels = 0;
    if (FILE* f = fopen(info.c_str(), "r")) {
        if (fscanf(f, "%ld,%d", &rate, &channels) != 2)
            rate = 0;
        fclose(f);
    }
    std::vector<int16_t> pcm = ffmpegPcm(file);
    if (rate <= 0 || channels <= 0 || pcm.empty())
        return 0;
    return uint64_t(pcm.size() / size_t(channels)) * 1000 / uint64_t(rate);
}

// Every kind of MPEG audio file that today's encoders make, and MPEG inside
// RIFF, opened by name through the whole player: the name's tag or the
// content picks the driver, and the sound plays to its exact length.
TEST_F(PlayerRun, EveryEncoderAndContainerPlaysToItsExactLength)
{
    struct Row {
        const char* file;
        const char* tool;     // what makes it; "corpus": a file of the shared corpus
        std::string make;     // the command, with IN and OUT; or the corpus file's name
        const char* driver;
    };
    const char* mp2 = "\"C:\\\\MSND_MP2.DLL\"";
    const char* wav = "\"C:\\\\MSND_WAV.DLL\"";
    const std::string ff = "ffmpeg -y -v error -i IN ";
    const Row rows[] = {
        {"TWOLAME.MP2", "twolame", "twolame --quiet -b 192 IN OUT", mp2},
        {"FFMPEG.MP2", "ffmpeg", ff + "-c:a mp2 -b:a 160k -f mp2 OUT", mp2},
        // Names whose tag has no driver: the content decides.
        {"TAGGED.MP3", "ffmpeg", ff + "-c:a libmp3lame -b:a 128k OUT", mp2},
        {"UNTAGGED.MP3", "ffmpeg", ff + "-c:a libmp3lame -b:a 128k -id3v2_version 0 OUT", mp2},
        {"VBR.MP3", "ffmpeg", ff + "-c:a libmp3lame -q:a 4 OUT", mp2},
        {"LSF22.MP3", "ffmpeg", ff + "-c:a libmp3lame -ar 22050 -b:a 64k OUT", mp2},
        {"LSF11.MP3", "ffmpeg", ff + "-c:a libmp3lame -ar 11025 -b:a 32k OUT", mp2},
        {"LAYER1.MP1", "corpus", "ILL2_layer1.bit", mp2},
        {"MP2IN.WAV", "ffmpeg", ff + "-c:a mp2 -b:a 192k -f wav OUT", wav},
        {"MP3IN.WAV", "ffmpeg", ff + "-c:a libmp3lame -b:a 128k -f wav OUT", wav},
    };
    const std::string tune = sounds() + "/tune.wav";
    std::vector<std::string> skipped;
    int played = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string out = sounds() + "/" + row.file;
        if (std::string(row.tool) == "corpus") {
            std::string from = std::string(VORN_CORPUS) + "/" + row.make;
            if (!fs::exists(from)) {
                skipped.push_back(std::string(row.file) + ": no " + from +
                                  " (no encoder here makes layer I)");
                continue;
            }
            if (!haveTools({"ffmpeg", "ffprobe"})) {
                skipped.push_back(std::string(row.file) + ": needs ffmpeg and ffprobe");
                continue;
            }
            fs::copy_file(from, out);
        } else {
            if (!haveTools({row.tool}) || !haveTools({"ffprobe"})) {
                skipped.push_back(std::string(row.file) + ": needs " + row.tool + " and ffprobe");
                continue;
            }
            std::string cmd = row.make;
            cmd.replace(cmd.find("IN"), 2, "'" + tune + "'");
            cmd.replace(cmd.find("OUT"), 3, "'" + out + "'");
            ASSERT_TRUE(run(cmd)) << cmd;
        }
        const uint64_t lengthMs = ffmpegLengthMs(out);
        ASSERT_GT(lengthMs, 0u) << "ffmpeg cannot decode it";
        int status = -1;
        std::vector<Line> trace = player(std::string("-m D:\\") + row.file, "", &status);
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(status, 0);
        bool loaded = false;
        std::string lastText;
        for (const Line& l : trace) {
            if (l.event == "loadlib" && l.fields.rfind(row.driver, 0) == 0)
                loaded = atoi(l.fields.substr(l.fields.rfind(' ') + 1).c_str()) >= 32;
            if (l.event == "box")
                ADD_FAILURE() << "message: " << l.fields;
            if (l.event == "text" && l.fields.rfind("516 ", 0) == 0)
                lastText = l.fields.substr(4);
        }
        EXPECT_TRUE(loaded) << "not played by " << row.driver;
        EXPECT_EQ(lastText, timeText(9999 * lengthMs / 10000));
        // The window closes at the first 30 ms tick past the length.
        ASSERT_EQ(trace.back().event, "exit");
        EXPECT_GT(trace.back().ms, lengthMs);
        EXPECT_LE(trace.back().ms, lengthMs + 30);
        played++;
    }
    for (const std::string& s : skipped)
        std::printf("skipped %s\n", s.c_str());
    if (played == 0)
        GTEST_SKIP() << "every row skipped: " << skipped.front();
}

TEST_F(PlayerRun, ConfigureSetsTheOutputThatTheNextPlayUses)
{
    int status = -1;
    // On the virtual clock the list is: Default output, Silent, WAV file.
    player("",
           "menu 4500\npick 101 2\ntype 102 D:\\OUT.WAV\ntype 103 300\nclick 1\n"
           "wait 60\nmenu 1010\n",
           &status);
    EXPECT_EQ(status, 0);
    std::ifstream ini(prog() + "/MSND_MP2.INI");
    std::string text((std::istreambuf_iterator<char>(ini)), {});
    EXPECT_NE(text.find("Output=wav:D:\\OUT.WAV"), std::string::npos) << text;
    EXPECT_NE(text.find("BufferMs=300"), std::string::npos) << text;

    player("-m D:\\SONG.MP2", "", &status);
    EXPECT_EQ(status, 0);
    // The shipped VSND.ini asks for full rate and 16 bits.
    Wav w;
    ASSERT_TRUE(readWav(sounds() + "/OUT.WAV", &w));
    EXPECT_EQ(w.rate, 44100);
    EXPECT_EQ(w.bits, 16);
    std::vector<int16_t> want = mpg123Decode(sounds() + "/SONG.MP2"), got(w.data.size() / 2);
    memcpy(got.data(), w.data.data(), got.size() * 2);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_GE(psnr(want, got), 96.0);
}

// The closed device list must not paint over the controls and the group
// box frame that lie where it would drop.
TEST_F(PlayerRun, TheConfigurationDialogShowsEveryControlOfItsGroup)
{
    int status = -1;
    std::string shot = prog() + "/config.png";
    player("", "menu 4500\nsnapshot " + shot + "\nclick 2\nmenu 1010\n", &status);
    EXPECT_EQ(status, 0);
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, shot.c_str())) << shot;
    img.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> px(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
    auto dark = [&](int x, int y) {
        const unsigned char* p = &px[(static_cast<size_t>(y) * img.width + x) * 3];
        return p[0] + p[1] + p[2] < 3 * 160;
    };
    // Group box "Output" at (6, 4) 188 x 60 dialog units: its bottom line at
    // y = 127 runs under the device list's drop area (x 112 to 376).
    for (int x : {20, 150, 250, 370})
        EXPECT_TRUE(dark(x, 127)) << "group box bottom line at x " << x;
    // The buffer field at (56, 46) 40 x 12: its frame's top line at y = 92.
    EXPECT_TRUE(dark(140, 92)) << "buffer field frame";
}

TEST_F(PlayerRun, TheListedConverterTurnsTheFileIntoAWavInItsFolder)
{
    std::ofstream(prog() + "/MSND_MPW.INI") << "[Driver]\nFolder=D:\\\n";
    int status = -1;
    std::vector<Line> trace = player(
        "", "menu 4301\nmenu 1000\nfile D:\\SONG.MP2\nclick 501\nwait 3000\nmenu 1010\n", &status);
    EXPECT_EQ(status, 0);
    bool loaded = false;
    uint64_t endAt = 0;
    for (const Line& l : trace) {
        if (l.event == "loadlib" && l.fields.rfind("\"C:\\\\MSND_MPW.DLL\"", 0) == 0)
            loaded = true;
        // Play enabled again after Play at 0 ms: the end has stopped it.
        if (l.event == "draw" && l.fields == "501 \"butUpNFwd\" SRCCOPY" && l.ms > 0 && !endAt)
            endAt = l.ms;
    }
    EXPECT_TRUE(loaded);
    // The conversion ends as fast as it decodes, long before the sound would.
    EXPECT_GT(endAt, 0u);
    EXPECT_LT(endAt, lengthMs_ / 2);
    Wav w;
    ASSERT_TRUE(readWav(sounds() + "/SONG.WAV", &w));
    std::vector<int16_t> want = mpg123Decode(sounds() + "/SONG.MP2"), got(w.data.size() / 2);
    memcpy(got.data(), w.data.data(), got.size() * 2);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_GE(psnr(want, got), 96.0);
}

// What a user meets when the WAV target is the sound itself, a WAV the
// converter would replace, or a full device: the driver's box, and the
// files as they were.
TEST_F(PlayerRun, AWavTargetThatWouldLoseDataIsToldInTheDriversBox)
{
    auto boxText = [](const std::vector<Line>& trace, const char* part) {
        for (const Line& l : trace)
            if (l.event == "box" && l.fields.find(part) != std::string::npos)
                return l.fields;
        return std::string();
    };
    const std::vector<uint8_t> song = readBytes(sounds() + "/SONG.MP2");
    int status = -1;
    std::ofstream(prog() + "/MSND_MP2.INI") << "[Driver]\nOutput=wav:D:\\SONG.MP2\n";
    std::vector<Line> trace = player("-m D:\\SONG.MP2", "box 1\n", &status);
    EXPECT_NE(boxText(trace, "D:\\\\SONG.MP2 is the sound being played"), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readBytes(sounds() + "/SONG.MP2"), song);

    // The converter's question; No keeps the WAV and ends the play at once.
    ASSERT_TRUE(run("sox -n -r 8000 -c 1 '" + sounds() + "/SONG.WAV' synth 0.2 sine 500"));
    const std::vector<uint8_t> wav = readBytes(sounds() + "/SONG.WAV");
    std::ofstream(prog() + "/MSND_MPW.INI") << "[Driver]\nFolder=D:\\\n";
    trace = player("",
                   "menu 4301\nmenu 1000\nfile D:\\SONG.MP2\nclick 501\nbox 7\nwait 100\n"
                   "menu 1010\n",
                   &status);
    std::string asked = boxText(trace, "D:\\\\SONG.WAV already exists");
    EXPECT_NE(asked.find("0x0124"), std::string::npos) << "Yes/No, No the default: " << asked;
    EXPECT_EQ(readBytes(sounds() + "/SONG.WAV"), wav);
    uint64_t endAt = 0;
    for (const Line& l : trace)
        if (l.event == "draw" && l.fields == "501 \"butUpNFwd\" SRCCOPY" && l.ms > 0 && !endAt)
            endAt = l.ms;
    EXPECT_GT(endAt, 0u);
    EXPECT_LE(endAt, 60u);

    // A full device (a copy of /dev/full) is written in place and stays.
    struct stat full;
    const std::string dev = sounds() + "/full";
    if (stat("/dev/full", &full) != 0 || mknod(dev.c_str(), S_IFCHR | 0666, full.st_rdev) != 0)
        GTEST_SKIP() << "a copy of /dev/full needs mknod (root): the other cases passed";
    // The standard driver again, as the settings were before the converter.
    fs::copy_file(std::string(VORN_BIN_DIR) + "/VSND.ini", prog() + "/VSND.ini",
                  fs::copy_options::overwrite_existing);
    std::ofstream(prog() + "/MSND_MP2.INI") << "[Driver]\nOutput=wav:D:\\full\n";
    trace = player("-m D:\\SONG.MP2", "box 1\n", &status);
    EXPECT_NE(boxText(trace, "Cannot write the WAV file D:\\\\full: No space left on device"), "");
    EXPECT_EQ(status, 0);
    struct stat after;
    ASSERT_EQ(lstat(dev.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, full.st_rdev);
}

// The length of a long file, measured by a first run, is kept in the
// driver's settings file for the next run, and only for the file as it was.
TEST_F(PlayerRun, ALongFilesLengthIsRememberedUntilTheFileChanges)
{
    // Some 17 MB: ten-second pieces of one stream, one after another.
    const std::string piece = sounds() + "/piece.wav", mp2 = sounds() + "/piece.mp2";
    ASSERT_TRUE(run("sox -n -r 44100 -c 2 '" + piece + "' synth 10 sine 300-900"));
    ASSERT_TRUE(run("twolame --quiet -b 192 '" + piece + "' '" + mp2 + "'"));
    std::vector<uint8_t> bytes = readBytes(mp2);
    const std::string file = sounds() + "/LONG.MP2";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 72; i++)
            out.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    ASSERT_GT(fs::file_size(file), uint64_t(16) << 20);
    int64_t frames = 0;
    decodeAll(kMp2, file, 0, &frames);
    const double lengthMs = double(frames) * 1000 / 44100;

    // The length the position bar shows after a minute of play.
    auto shownLength = [&] {
        int status = -1;
        std::vector<Line> trace =
            player("", "menu 1000\nfile D:\\LONG.MP2\nclick 501\nwait 60000\nmenu 1010\n", &status);
        double shown = 0;
        for (const Line& l : trace)
            if (l.event == "pos" && l.fields.rfind("520 ", 0) == 0 && l.ms > 30000)
                shown = double(l.ms - 30) * 10000 / atol(l.fields.c_str() + 4);
        return shown;
    };
    const std::string ini = prog() + "/MSND_MP2.INI";
    auto lengths = [&] {
        std::vector<std::pair<std::string, std::string>> kept;
        std::ifstream in(ini);
        bool inSection = false;
        for (std::string s; std::getline(in, s);) {
            if (!s.empty() && s[0] == '[')
                inSection = s == "[Lengths]";
            else if (inSection && s.find('=') != std::string::npos)
                kept.emplace_back(s.substr(0, s.find('=')), s.substr(s.find('=') + 1));
        }
        return kept;
    };

    EXPECT_NEAR(shownLength(), lengthMs, lengthMs / 100);
    auto kept = lengths();
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(kept[0].second.substr(0, kept[0].second.find(' ')), std::to_string(frames));

    // What is kept is what the next run uses: here a forged half length.
    const std::string rest = kept[0].second.substr(kept[0].second.find(' '));
    std::ofstream(ini) << "[Lengths]\n" << kept[0].first << "=" << frames / 2 << rest << "\n";
    EXPECT_NEAR(shownLength(), lengthMs / 2, lengthMs / 100);

    // A file changed since is measured again; the oldest of a full list
    // makes room for it.
    {
        std::ofstream out(ini);
        out << "[Lengths]\n";
        for (int i = 0; i < 32; i++)
            out << "OLD" << i << ".0=1 0 1 1\n";
    }
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(10));
    EXPECT_NEAR(shownLength(), lengthMs, lengthMs / 100);
    kept = lengths();
    ASSERT_EQ(kept.size(), 32u);
    EXPECT_EQ(kept[0].first, "OLD1.0");
    EXPECT_NE(kept.back().first, kept[0].first);
    EXPECT_EQ(kept.back().second.substr(0, kept.back().second.find(' ')), std::to_string(frames));
}
