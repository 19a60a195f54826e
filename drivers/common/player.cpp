#include "player.h"

#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "output.h"
#include "settings.h"

namespace msnd {

namespace {

// A processing turn ends after this much work, so it never blocks the
// player's thread for long.
constexpr auto kTurnBudget = std::chrono::milliseconds(15);
constexpr long kChunkFrames = 4608;

struct Prepared {
    std::unique_ptr<SoundSource> source;
    std::unique_ptr<Decoder> decoder;
    std::unique_ptr<Output> output;
    OutputFormat format{};
    bool converts = false;
    bool decodeDone = false;
    long topUpFrames = 1;  // the least room worth a decoding turn
    char target[260] = "";
};

Prepared* gSound = nullptr;
DWORD gStartTime = 0;
DWORD gSoundMills = 0;
std::vector<int16_t> gPcm;
std::vector<uint8_t> gBytes;
// The name of the last file named by path: a preloaded copy of it keeps
// its name for the converter's WAV file.
char gLastPath[260] = "";
void (*gReport)(const char* text) = nullptr;
void (*gBusy)(bool on) = nullptr;

// Measured lengths, so that Play after Open does not scan the file again.
struct LengthEntry {
    uint64_t fingerprint;
    int rateShift;
    int64_t frames;
};
LengthEntry gLengths[8];
int gLengthNext = 0;

int64_t cachedFrames(uint64_t fp, int shift)
{
    for (const LengthEntry& e : gLengths)
        if (e.frames > 0 && e.fingerprint == fp && e.rateShift == shift)
            return e.frames;
    return -1;
}

void rememberFrames(uint64_t fp, int shift, int64_t frames)
{
    if (frames <= 0 || cachedFrames(fp, shift) >= 0)
        return;
    gLengths[gLengthNext] = {fp, shift, frames};
    gLengthNext = (gLengthNext + 1) % int(sizeof gLengths / sizeof gLengths[0]);
}

void release()
{
    delete gSound;
    gSound = nullptr;
}

bool prepare(const DriverKind& kind, LPCSTR name, LONG step, LONG count, short quality,
             short sampleSize)
{
    auto sound = std::make_unique<Prepared>();
    sound->source = SoundSource::open(name);
    if (!sound->source)
        return false;
    const int shift = rateShiftOf(quality);
    const uint64_t fp = sound->source->fingerprint();
    if (gBusy)
        gBusy(true);
    sound->decoder = kind.open(*sound->source, shift, cachedFrames(fp, shift));
    if (gBusy)
        gBusy(false);
    if (!sound->decoder)
        return false;
    const int64_t total = sound->decoder->frames();
    rememberFrames(fp, shift, total);
    int64_t first = 0;
    if (count > 0 && step > 0)
        first = int64_t(step) * total / count;
    if (first >= total || !sound->decoder->seek(first))
        return false;
    const long rate = sound->decoder->rate();
    uint64_t ms = uint64_t(total - first) * 1000u / uint64_t(rate);
    if (ms == 0)
        ms = 1;  // less than a millisecond left is still a sound to play
    if (ms > 0xFFFFFFFFu)
        ms = 0xFFFFFFFFu;
    gSoundMills = DWORD(ms);
    sound->format = {rate, sound->decoder->channels(), bitsOf(sampleSize)};
    sound->converts = kind.converts;
    if (kind.converts) {
        const char* base = name[0] == '!' ? gLastPath : name;
        Settings s = loadSettings();
        converterTarget(s.folder, base, sound->target, sizeof sound->target);
    }
    gSound = sound.release();
    return true;
}

void pump()
{
    Prepared& s = *gSound;
    // Topping the queue up only once it is half empty decodes a few frames
    // at a time, with the decoder's tables still warm, instead of one a tick.
    if (s.output->room() < s.topUpFrames)
        return;
    const auto until = std::chrono::steady_clock::now() + kTurnBudget;
    const int ch = s.format.channels;
    while (!s.decodeDone) {
        long room = s.output->room();
        if (room <= 0)
            break;
        long n = room < kChunkFrames ? room : kChunkFrames;
        gPcm.resize(size_t(n) * size_t(ch));
        long got = s.decoder->read(gPcm.data(), n);
        if (got > 0) {
            if (s.format.bits == 8) {
                gBytes.resize(size_t(got) * size_t(ch));
                for (size_t i = 0; i < gBytes.size(); i++)
                    gBytes[i] = uint8_t((gPcm[i] >> 8) + 128);
                s.output->write(gBytes.data(), got);
            } else {
                s.output->write(gPcm.data(), got);
            }
        }
        if (got < n) {
            s.decodeDone = true;
            s.output->finish();
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
}

// A driver library released while it plays must not leave a device open.
struct ReleaseAtUnload {
    ~ReleaseAtUnload() { release(); }
} gReleaseAtUnload;

}  // namespace

void setErrorReporter(void (*report)(const char* text)) { gReport = report; }

void setBusyIndicator(void (*busy)(bool on)) { gBusy = busy; }

int rateShiftOf(short quality) { return quality == 0 ? 2 : quality == 1 ? 1 : 0; }

int bitsOf(short sampleSize) { return sampleSize == 1 ? 8 : 16; }

void converterTarget(const char* folder, const char* soundName, char* out, int size)
{
    const char* base = soundName;
    for (const char* p = soundName; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            base = p + 1;
    char stem[260];
    lstrcpyn(stem, *base ? base : "SOUND", sizeof stem);
    char* dot = strrchr(stem, '.');
    if (dot && dot != stem)
        *dot = 0;
    size_t n = strlen(folder);
    const char* sep = n && (folder[n - 1] == '\\' || folder[n - 1] == ':') ? "" : "\\";
    snprintf(out, size_t(size), "%s%s%s.WAV", folder, sep, stem);
}

DWORD loadSyncSound(const DriverKind& kind, LPCSTR name, LONG step, LONG count, DWORD** startTime,
                    DWORD** soundMills, short quality, short sampleSize)
{
    release();
    gStartTime = 0;
    gSoundMills = 0;
    if (startTime)
        *startTime = &gStartTime;
    if (soundMills)
        *soundMills = &gSoundMills;
    if (!name)
        return 0;
    if (name[0] != '!')
        lstrcpyn(gLastPath, name, sizeof gLastPath);
    if (!prepare(kind, name, step, count, quality, sampleSize)) {
        release();
        gSoundMills = 0;
    }
    return gSoundMills;
}

void playSyncSound()
{
    if (!gSound || gSound->output)
        return;
    Prepared* sound = gSound;
    gStartTime = timeGetTime();
    if (sound->converts) {
        sound->output = openConverter(sound->format, sound->target, gStartTime, gSoundMills);
        if (!sound->output && gReport) {
            char text[400];
            snprintf(text, sizeof text, "Cannot create the WAV file %s.", sound->target);
            gReport(text);
            // The message box's loop runs the player's window: it may have
            // stopped (and released) this sound meanwhile.
            if (gSound != sound)
                return;
            gStartTime = timeGetTime();
        }
    }
    if (!sound->output) {
        Settings settings = loadSettings();
        sound->output = openOutput(sound->format, settings, gStartTime);
        sound->topUpFrames = std::max(1L, long(int64_t(settings.bufferMs) * sound->format.rate / 2000));
    }
    pump();
}

void doSoundStuff()
{
    if (gSound && gSound->output)
        pump();
}

DWORD soundPosition()
{
    if (gSound && gSound->output)
        return gSound->output->clock();
    return timeGetTime();
}

void stopPlay() { release(); }

}  // namespace msnd
