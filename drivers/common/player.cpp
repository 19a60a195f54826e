#include "player.h"

#include <win16ext.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lengths.h"
#include "output.h"
#include "settings.h"
#include "wav_writer.h"

namespace msnd {

namespace {

// A processing turn ends after this much work, so it never blocks the
// player's thread for long.
constexpr DWORD kTurnBudgetMs = 15;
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
    FileId sourceFile;        // the file being played, never written over
    bool faultShown = false;  // the output's failure has been reported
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
bool (*gAsk)(const char* text) = nullptr;
// The last WAV file the converter made: a Play again replaces it without
// asking (as with Repeat).
FileId gConverted;
void (*gBusy)(bool on) = nullptr;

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
    const KnownLength known(*sound->source, name, rateShiftOf(quality));
    Measured measured = known.measured();
    const bool busy = gBusy && measured.frames < 0 && sound->source->size() >= kLongSoundBytes;
    if (busy)
        gBusy(true);
    sound->decoder = kind.open(*sound->source, rateShiftOf(quality), &measured);
    if (busy)
        gBusy(false);
    if (!sound->decoder)
        return false;
    const int64_t total = sound->decoder->frames();
    measured.frames = total;
    known.remember(measured);
    int64_t first = 0;
    // A damaged header can claim some 2^61 frames: the products below are
    // taken in 128 bits so that they cannot overflow.
    if (count > 0 && step > 0)
        first = int64_t(static_cast<__int128>(step) * total / count);
    if (first >= total || !sound->decoder->seek(first))
        return false;
    const long rate = sound->decoder->rate();
    unsigned __int128 ms = static_cast<unsigned __int128>(total - first) * 1000u / uint64_t(rate);
    // The window shows no total; the terminal and the desktop show this one.
    unsigned __int128 whole = static_cast<unsigned __int128>(total) * 1000u / uint64_t(rate);
    W16SoundLength(DWORD(whole > 0xFFFFFFFFu ? 0xFFFFFFFFu : whole));
    if (ms == 0)
        ms = 1;  // less than a millisecond left is still a sound to play
    if (ms > 0xFFFFFFFFu)
        ms = 0xFFFFFFFFu;
    gSoundMills = DWORD(ms);
    sound->format = {rate, sound->decoder->channels(), bitsOf(sampleSize)};
    sound->converts = kind.converts;
    // A preloaded copy is still the file it was read from.
    const char* base = name[0] == '!' ? gLastPath : name;
    sound->sourceFile = fileIdOf(base);
    if (kind.converts) {
        Settings s = loadSettings();
        converterTarget(s.folder, base, sound->target, sizeof sound->target);
    }
    gSound = sound.release();
    return true;
}

bool sameFile(const FileId& a, const FileId& b)
{
    return a.known && b.known && a.dev == b.dev && a.ino == b.ino;
}

int bufferMsNow() { return loadSettings().bufferMs; }

// Shows `text` through the driver's box. The box's loop runs the player's
// window, which may stop (and release) this sound meanwhile: false then,
// and nothing of it may be touched.
bool report(Prepared* sound, const std::string& text)
{
    if (gReport && !text.empty())
        gReport(text.c_str());
    return gSound == sound;
}

// The output's file failed: the user is told, and the play goes on in
// silence, paced by the clock, from where it was.
void onOutputFault()
{
    Prepared* sound = gSound;
    sound->faultShown = true;
    const std::string text = sound->output->fault();
    if (sound->converts) {
        const uint32_t done = sound->output->clock() - gStartTime;
        gStartTime = timeGetTime() - done;
        sound->output = openSilentOutput(sound->format, bufferMsNow(), gStartTime);
    }
    report(sound, text);
}

// Makes the converter's WAV file. An existing WAV is replaced only when the
// user says so; No ends the play at once and keeps the file.
void startConversion(Prepared* sound)
{
    auto writer = std::make_unique<WavWriter>();
    WavWriter::Result r =
        writer->open(sound->target, sound->format, sound->sourceFile, Existing::kAskForWav);
    if (r == WavWriter::kExists) {
        bool replace = sameFile(fileIdOf(sound->target), gConverted);
        if (!replace) {
            char text[400];
            snprintf(text, sizeof text, "The WAV file %s already exists.\rReplace it?",
                     sound->target);
            replace = gAsk && gAsk(text);
            if (gSound != sound)
                return;
            gStartTime = timeGetTime();
        }
        if (!replace) {
            sound->output = openEndedOutput(gStartTime, gSoundMills);
            return;
        }
        r = writer->open(sound->target, sound->format, sound->sourceFile, Existing::kReplaceWav);
    }
    if (r == WavWriter::kOpened) {
        gConverted = writer->written();
        sound->output = openConverter(sound->format, std::move(writer), gStartTime, gSoundMills);
        return;
    }
    if (!report(sound, writer->problem()))
        return;
    gStartTime = timeGetTime();
    sound->output = openSilentOutput(sound->format, bufferMsNow(), gStartTime);
}

void pump()
{
    Prepared& s = *gSound;
    // Topping the queue up only once it is half empty decodes a few frames
    // at a time, with the decoder's tables still warm, instead of one a tick.
    if (s.output->room() < s.topUpFrames)
        return;
    // On the layer's clock, which tests and the fuzzer stop: a turn then
    // does the same work however busy the machine is.
    const DWORD until = timeGetTime() + kTurnBudgetMs;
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
        if (!s.faultShown && !s.output->fault().empty()) {
            onOutputFault();
            return;
        }
        if (LONG(timeGetTime() - until) >= 0)
            break;
    }
}

// A driver library released while it plays must not leave a device open.
struct ReleaseAtUnload {
    ~ReleaseAtUnload() { release(); }
} gReleaseAtUnload;

}  // namespace

void setErrorReporter(void (*report)(const char* text)) { gReport = report; }

void setQuestioner(bool (*ask)(const char* text)) { gAsk = ask; }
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
        startConversion(sound);
        if (gSound != sound)
            return;
    } else {
        Settings settings = loadSettings();
        std::string problem;
        sound->output =
            openOutput(sound->format, settings, gStartTime, &sound->sourceFile, &problem);
        sound->topUpFrames = std::max(1L, long(int64_t(settings.bufferMs) * sound->format.rate / 2000));
        if (!problem.empty()) {
            // The play goes on in silence from when the box is answered.
            sound->output.reset();
            if (!report(sound, problem))
                return;
            gStartTime = timeGetTime();
            sound->output = openSilentOutput(sound->format, settings.bufferMs, gStartTime);
        }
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

void stopPlay()
{
    // A file still being written is completed now, and a failure then is
    // still told.
    std::string text;
    if (gSound && gSound->output && !gSound->faultShown) {
        gSound->output->finish();
        text = gSound->output->fault();
    }
    release();
    if (gReport && !text.empty())
        gReport(text.c_str());
}

}  // namespace msnd
