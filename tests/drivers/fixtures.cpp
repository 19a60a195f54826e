/*
 * Test helpers that shell out to audio tools, read their output back as samples and drive the
 * sound drivers directly. Files are made in a TempDir, named for the driver through dosName, then
 * either decoded whole by decodeAll or played by playThrough, and psnr compares two sample lists.
 * Failures come back as false, zero or an empty list, so the calling test decides what to report.
 * playThrough and writeSettings change process-wide state, the shared clock and the settings file,
 * which stays changed after they return.
 */
#include "fixtures.h"

#include <mmsystem.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/clock.h"
#include "settings.h"

namespace drvtest {

// MP2 and MPW open the same MPEG decoder and differ only in name and in the last flag.
const msnd::DriverKind kMp2 = {"MP2", msnd::openMpegDecoder, false};
const msnd::DriverKind kWav = {"WAV", msnd::openWaveDecoder, false};
const msnd::DriverKind kMpw = {"MPW", msnd::openMpegDecoder, true};

TempDir::TempDir()
{
    char tmpl[] = "/tmp/drvtest-XXXXXX";
    const char* p = mkdtemp(tmpl);
    path_ = p ? p : "/tmp";
}

// When mkdtemp failed, path_ is the shared /tmp itself, which must not be deleted. The error code
// keeps a failed removal from throwing out of a destructor.
TempDir::~TempDir()
{
    std::error_code ec;
    if (path_ != "/tmp")
        std::filesystem::remove_all(path_, ec);
}

bool haveTools(std::initializer_list<const char*> tools)
{
    for (const char* t : tools) {
        std::string cmd = std::string("command -v ") + t + " >/dev/null 2>&1";
        if (system(cmd.c_str()) != 0)
            return false;
    }
    return true;
}

bool run(const std::string& cmd)
{
    std::string full = cmd + " >>/tmp/drvtest-tools.log 2>&1";
    return system(full.c_str()) == 0;
}

// A missing folder sets ec and yields an empty iteration, so it counts as no corpus.
bool corpusPresent(const std::string& dir)
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::string ext = e.path().extension().string();
        if (ext == ".bit" || ext == ".mp3")
            return true;
    }
    return false;
}

bool corpusRequired()
{
    const char* v = getenv("VORN_REQUIRE_CORPUS");
    // Unset, empty and "0" all mean not required; any other value, even "no", means required.
    return v && *v && strcmp(v, "0") != 0;
}

// For example, /tmp/a.mp2 becomes Z:\tmp\a.mp2.
std::string dosName(const std::string& host)
{
    std::string dos = "Z:";
    for (char c : host)
        dos += c == '/' ? '\\' : c;
    return dos;
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<int16_t> readPcm16(const std::string& path)
{
    std::vector<uint8_t> b = readBytes(path);
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<int16_t> pcm(b.size() / 2);
    if (!pcm.empty())
        memcpy(pcm.data(), b.data(), pcm.size() * 2);
    return pcm;
}

// The raw output is written beside the input, so the input's folder must be writable.
std::vector<int16_t> ffmpegPcm(const std::string& path)
{
    std::string out = path + ".ffmpeg.raw";
    if (!run("ffmpeg -y -v error -i '" + path + "' -f s16le -acodec pcm_s16le '" + out + "'"))
        return {};
    return readPcm16(out);
}

double psnr(const std::vector<int16_t>& ref, const std::vector<int16_t>& got)
{
    // A difference in length does not lower the result, so callers that care compare the sizes
    // too.
    size_t n = ref.size() < got.size() ? ref.size() : got.size();
    if (n == 0)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < n; i++) {
        double d = double(ref[i]) - double(got[i]);
        sum += d * d;
    }
    if (sum == 0)
        return std::numeric_limits<double>::infinity();
    double mse = sum / double(n);
    // An error of 1 in every sample gives a mean square of 1 and about 90.3 dB; the 96 dB some
    // tests ask for needs a mean square near 0.25.
    return 10 * std::log10(32767.0 * 32767.0 / mse);
}

bool readWav(const std::string& path, Wav* out)
{
    std::vector<uint8_t> b = readBytes(path);
    if (b.size() < 12 || memcmp(b.data(), "RIFF", 4) || memcmp(b.data() + 8, "WAVE", 4))
        return false;
    auto le16 = [&](size_t at) { return unsigned(b[at] | b[at + 1] << 8); };
    auto le32 = [&](size_t at) { return uint32_t(le16(at) | le16(at + 2) << 16); };
    size_t at = 12;
    bool fmt = false;
    while (at + 8 <= b.size()) {
        uint32_t len = le32(at + 4);
        if (!memcmp(&b[at], "fmt ", 4) && at + 24 <= b.size()) {
            out->channels = int(le16(at + 10));
            out->rate = long(le32(at + 12));
            out->bits = int(le16(at + 22));
            fmt = true;
        } else if (!memcmp(&b[at], "data", 4)) {
            // A length that runs past the end of the file is clamped to the bytes present.
            size_t end = at + 8 + len < b.size() ? at + 8 + len : b.size();
            out->data.assign(b.begin() + long(at + 8), b.begin() + long(end));
            // The walk stops at the data chunk, so the format chunk has to come before it.
            return fmt;
        }
        // Chunks are padded to even size: a length of 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + len + (len & 1);
    }
    return false;
}

// On failure the list is empty and the out parameters keep the caller's values, so a channel count
// preset to 0 shows a refusal.
std::vector<int16_t> decodeAll(const msnd::DriverKind& kind, const std::string& name, int rateShift,
                               int64_t* frames, long* rate, int* channels)
{
    std::vector<int16_t> pcm;
    auto src = msnd::SoundSource::open(name.c_str());
    if (!src)
        return pcm;
    auto dec = kind.open(*src, rateShift, nullptr);
    if (!dec)
        return pcm;
    if (frames)
        *frames = dec->frames();
    if (rate)
        *rate = dec->rate();
    if (channels)
        *channels = dec->channels();
    std::vector<int16_t> buf(4096 * size_t(dec->channels()));
    for (;;) {
        long got = dec->read(buf.data(), 4096);
        pcm.insert(pcm.end(), buf.begin(), buf.begin() + got * dec->channels());
        // read counts frames, not samples, and a short count marks the end. A sound of exactly
        // 4096 frames takes a second read that returns 0.
        if (got < 4096)
            break;
    }
    return pcm;
}

PlayResult playThrough(const msnd::DriverKind& kind, const std::string& name, long step, long count,
                       short quality, short sampleSize, uint32_t limitMs)
{
    auto& clock = win16::Clock::instance();
    clock.setVirtual(true);
    PlayResult r;
    DWORD* start = nullptr;
    DWORD* mills = nullptr;
    msnd::loadSyncSound(kind, name.c_str(), step, count, &start, &mills, quality, sampleSize);
    r.length = *mills;
    if (r.length == 0)
        return r;
    msnd::playSyncSound();
    r.start = *start;
    uint64_t now = clock.now64();
    // The limit bounds a sound that never ends: 60000 ms allows 2000 turns, after which ended
    // stays false.
    while (r.ticks * 30u < limitMs) {
        now += 30;
        clock.advanceTo(now);
        r.ticks++;
        msnd::doSoundStuff();
        if (msnd::soundPosition() > *start + *mills) {
            r.ended = true;
            break;
        }
    }
    msnd::stopPlay();
    return r;
}

void makeProgramFolders(const std::string& binDir, const TempDir& dir)
{
    namespace fs = std::filesystem;
    fs::create_directory(dir.file("prog"));
    fs::create_directory(dir.file("sounds"));
    fs::create_directory(dir.file("run"));
    // Sets the mode to exactly 0700, whatever the umask left.
    fs::permissions(dir.file("run"), fs::perms::owner_all);
    for (const auto& e : fs::directory_iterator(binDir))
        if (e.is_regular_file())
            fs::copy_file(e.path(), dir.file("prog/" + e.path().filename().string()));
}

void writeSettings(const TempDir& dir, const std::string& lines)
{
    std::string path = dir.file("MSND_TST.INI");
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // driver is pointed at it.
    std::ofstream(path) << "[Driver]\n" << lines;
    msnd::setSettingsFile(dosName(path).c_str());
}

}  // namespace drvtest
