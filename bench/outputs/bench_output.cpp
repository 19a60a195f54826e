// bench_output --output VARIANT [--stop-at MS] FILE
//
// Plays FILE (MPEG audio, through the drivers' decoder) in real time into
// one device output, fed exactly as the player feeds it: a tick every 30 ms
// on the main thread tops the output up once it has room for half its
// buffer (BufferMs 200, the default) and reads its clock, and nothing else
// runs there; the play ends when the clock passes the sound's length.
//
//   pulse-async  the drivers' own libpulse stream, run from the tick
//   sdl          the drivers' SDL2 queue (a device buffer of 1024 samples)
//   sdl-big      SDL2's queue with a device buffer of 4096 samples
//   pa-simple    libpulse-simple and a writer thread of its own
//   pipewire     a native PipeWire stream, its main loop run from the tick
//
// --stop-at MS stops the play (the output is closed, as STOPPLAY does) MS
// after it starts and prints the CLOCK_MONOTONIC second of the Stop.
#include <mmsystem.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decoder.h"
#include "outputs.h"
#include "sdl_audio.h"
#include "settings.h"

namespace {

constexpr long kTickMs = 30;
constexpr long kChunkFrames = 4608;
constexpr DWORD kTurnBudgetMs = 15;
constexpr int kSdlBigSamples = 4096;

std::unique_ptr<msnd::Output> openVariant(const std::string& v, const msnd::OutputFormat& fmt,
                                          uint32_t start)
{
    const int ms = msnd::kDefaultBufferMs;
    if (v == "pulse-async")
        return msnd::openPulseOutput(fmt, nullptr, ms, start);
    if (v == "sdl")
        return msnd::openDeviceOutput(fmt, nullptr, ms, start);
    if (v == "sdl-big")
        return openSdlQueueOutput(fmt, kSdlBigSamples, ms, start);
#ifdef BENCH_HAVE_PULSE_SIMPLE
    if (v == "pa-simple")
        return openSimpleOutput(fmt, ms, start);
#endif
#ifdef BENCH_HAVE_PIPEWIRE
    if (v == "pipewire")
        return openPipeWireOutput(fmt, ms, start);
#endif
    return nullptr;
}

bool known(const std::string& v)
{
    return v == "pulse-async" || v == "sdl" || v == "sdl-big" || v == "pa-simple" ||
           v == "pipewire";
}

// One processing turn, as the drivers' DOSOUNDSTUFF does it.
struct Feed {
    msnd::Decoder* decoder;
    msnd::Output* output;
    long topUp;
    bool done = false;
    std::vector<int16_t> pcm;

    void turn()
    {
        if (output->room() < topUp)
            return;
        const DWORD until = timeGetTime() + kTurnBudgetMs;
        const int ch = decoder->channels();
        while (!done) {
            long room = output->room();
            if (room <= 0)
                break;
            long n = room < kChunkFrames ? room : kChunkFrames;
            pcm.resize(size_t(n) * size_t(ch));
            long got = decoder->read(pcm.data(), n);
            if (got > 0)
                output->write(pcm.data(), got);
            if (got < n) {
                done = true;
                output->finish();
            }
            if (LONG(timeGetTime() - until) >= 0)
                break;
        }
    }
};

void sleepUntil(timespec& next)
{
    next.tv_nsec += kTickMs * 1000000L;
    if (next.tv_nsec >= 1000000000L) {
        next.tv_nsec -= 1000000000L;
        next.tv_sec++;
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // A late tick is not made up for: one timer message is pending at most.
    if (now.tv_sec > next.tv_sec || (now.tv_sec == next.tv_sec && now.tv_nsec > next.tv_nsec)) {
        next = now;
        return;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
}

int usage()
{
    fprintf(stderr,
            "usage: bench_output --output pulse-async|sdl|sdl-big|pa-simple|pipewire "
            "[--stop-at MS] FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string variant;
    long stopAt = -1;
    const char* file = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--output") && i + 1 < argc)
            variant = argv[++i];
        else if (!strcmp(argv[i], "--stop-at") && i + 1 < argc)
            stopAt = atol(argv[++i]);
        else if (argv[i][0] != '-' && !file)
            file = argv[i];
        else
            return usage();
    }
    if (!file || !known(variant))
        return usage();

    auto src = msnd::SoundSource::open(file);
    auto decoder = src ? msnd::openMpegDecoder(*src, 0, nullptr) : nullptr;
    if (!decoder) {
        fprintf(stderr, "bench_output: cannot decode %s\n", file);
        return 1;
    }
    const msnd::OutputFormat fmt = {decoder->rate(), decoder->channels(), 16};
    const uint32_t lengthMs = uint32_t(decoder->frames() * 1000 / decoder->rate());
    const uint32_t start = timeGetTime();
    auto output = openVariant(variant, fmt, start);
    if (!output) {
        fprintf(stderr, "bench_output: the %s output did not open (no server or device answers%s)\n",
                variant.c_str(),
#if defined(BENCH_HAVE_PULSE_SIMPLE) && defined(BENCH_HAVE_PIPEWIRE)
                ""
#else
                ", or built without its library"
#endif
        );
        return 1;
    }
    if (variant.compare(0, 3, "sdl") == 0 && getenv("BENCH_SAY_DRIVER"))
        fprintf(stderr, "bench_output: SDL chose its %s driver\n", msnd::sdlAudioStarted().driver);

    Feed feed{decoder.get(), output.get(),
              long(int64_t(msnd::kDefaultBufferMs) * fmt.rate / 2000), false, {}};
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    feed.turn();
    for (;;) {
        sleepUntil(next);
        feed.turn();
        const uint32_t at = output->clock() - start;
        if (stopAt >= 0 && timeGetTime() - start >= uint32_t(stopAt)) {
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            output.reset();
            printf("stopped %.6f\n", double(now.tv_sec) + now.tv_nsec / 1e9);
            return 0;
        }
        if (at > lengthMs)
            break;
    }
    return 0;
}
