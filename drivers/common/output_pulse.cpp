// A PulseAudio (or PipeWire's PulseAudio service) stream of our own, driven
// from the player's thread: the stream's main loop is run without waiting
// at every call, so the play costs no thread and no wake-up beyond the
// player's own 30 ms tick, and the server keeps BufferMs of sound queued.
// The clock is the server's own count of what it has played, its latency
// taken into account, aged to the moment it is read. A server that goes
// away in the middle leaves the play silent, paced by timeGetTime from where
// it was, until a server answers again (a desktop restarts its sound server
// on updates and device changes): the sound then goes on where the clock
// is. libpulse is loaded when the first stream opens; a machine without it
// plays through SDL.
#include <dlfcn.h>
#include <mmsystem.h>
#include <win16ext.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "output.h"
#include "play_clock.h"

namespace msnd {

namespace {

struct PulseApi {
    decltype(&pa_mainloop_new) mainloopNew;
    decltype(&pa_mainloop_get_api) mainloopApi;
    decltype(&pa_mainloop_iterate) iterate;
    decltype(&pa_mainloop_prepare) prepare;
    decltype(&pa_mainloop_poll) poll;
    decltype(&pa_mainloop_dispatch) dispatch;
    decltype(&pa_mainloop_free) mainloopFree;
    decltype(&pa_context_new) contextNew;
    decltype(&pa_context_connect) contextConnect;
    decltype(&pa_context_get_state) contextState;
    decltype(&pa_context_disconnect) contextDisconnect;
    decltype(&pa_context_unref) contextUnref;
    decltype(&pa_context_is_pending) isPending;
    decltype(&pa_context_get_sink_info_list) sinkInfoList;
    decltype(&pa_operation_get_state) operationState;
    decltype(&pa_operation_unref) operationUnref;
    decltype(&pa_stream_new) streamNew;
    decltype(&pa_stream_connect_playback) connectPlayback;
    decltype(&pa_stream_get_state) streamState;
    decltype(&pa_stream_writable_size) writableSize;
    decltype(&pa_stream_write) write;
    decltype(&pa_stream_get_time) time;
    decltype(&pa_stream_get_timing_info) timingInfo;
    decltype(&pa_timeval_age) age;
    decltype(&pa_stream_drain) drain;
    decltype(&pa_stream_trigger) trigger;
    decltype(&pa_stream_disconnect) streamDisconnect;
    decltype(&pa_stream_unref) streamUnref;
};

template <typename Fn>
bool take(void* lib, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(dlsym(lib, name));
    return fn != nullptr;
}

bool load(PulseApi& a)
{
    void* lib = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    bool ok = take(lib, "pa_mainloop_new", a.mainloopNew) &&
              take(lib, "pa_mainloop_get_api", a.mainloopApi) &&
              take(lib, "pa_mainloop_iterate", a.iterate) &&
              take(lib, "pa_mainloop_prepare", a.prepare) &&
              take(lib, "pa_mainloop_poll", a.poll) &&
              take(lib, "pa_mainloop_dispatch", a.dispatch) &&
              take(lib, "pa_mainloop_free", a.mainloopFree) &&
              take(lib, "pa_context_new", a.contextNew) &&
              take(lib, "pa_context_connect", a.contextConnect) &&
              take(lib, "pa_context_get_state", a.contextState) &&
              take(lib, "pa_context_disconnect", a.contextDisconnect) &&
              take(lib, "pa_context_unref", a.contextUnref) &&
              take(lib, "pa_context_is_pending", a.isPending) &&
              take(lib, "pa_context_get_sink_info_list", a.sinkInfoList) &&
              take(lib, "pa_operation_get_state", a.operationState) &&
              take(lib, "pa_operation_unref", a.operationUnref) &&
              take(lib, "pa_stream_new", a.streamNew) &&
              take(lib, "pa_stream_connect_playback", a.connectPlayback) &&
              take(lib, "pa_stream_get_state", a.streamState) &&
              take(lib, "pa_stream_writable_size", a.writableSize) &&
              take(lib, "pa_stream_write", a.write) && take(lib, "pa_stream_get_time", a.time) &&
              take(lib, "pa_stream_get_timing_info", a.timingInfo) &&
              take(lib, "pa_timeval_age", a.age) &&
              take(lib, "pa_stream_drain", a.drain) &&
              take(lib, "pa_stream_trigger", a.trigger) &&
              take(lib, "pa_stream_disconnect", a.streamDisconnect) &&
              take(lib, "pa_stream_unref", a.streamUnref);
    if (!ok)
        dlclose(lib);
    return ok;
}

// The calls, or nullptr without libpulse. It stays loaded once loaded.
const PulseApi* pulseApi()
{
    static PulseApi api{};
    static const bool loaded = load(api);
    return loaded ? &api : nullptr;
}

// The name the program gives itself, for the server's list of clients and
// the line on standard error; "" where it declares none.
std::string programName()
{
    char name[80];
    W16ProgramName(name, sizeof name);
    return name;
}

// How long opening may wait for the server to answer.
constexpr uint32_t kConnectMs = 2000;
// How long the first buffer of a play may wait to be sent.
constexpr uint32_t kSendMs = 20;
// How often a lost server is asked again: about once a tick.
constexpr uint32_t kRetryMs = 25;
// The most a play's end is told before its last frame is heard: a tick.
constexpr uint32_t kMostEarlyMs = 30;

// A stream whose play has ended while its last few ms still play: it is
// kept connected until they have been heard, while the next play (a
// Repeat) starts. A next play in the same format to the same device takes
// the stream over and writes on after them, so that the server plays the
// rounds one after the other without a pause. One at a time; released at
// the latest at exit.
struct Tail {
    const PulseApi* pa = nullptr;
    pa_mainloop* loop = nullptr;
    pa_context* ctx = nullptr;
    pa_stream* stream = nullptr;
    // What a next play must ask for to take the stream over.
    pa_sample_spec format{};
    std::string device;  // as the settings name it; "" for the default
    std::string sink;
    int64_t buffer = 0;
    int64_t written = 0;  // frames the stream has been given in all
    bool takeable = false;  // its last frames are the sound's, not silence
    // The monotonic clock, not the layer's: the layer may be gone at exit.
    std::chrono::steady_clock::time_point until;

    // At exit (the play-one-file window closes at the end of its sound) the
    // last of it is still heard.
    ~Tail()
    {
        if (stream)
            std::this_thread::sleep_until(until);
        release();
    }
    bool heard() const { return std::chrono::steady_clock::now() >= until; }
    void releaseIfHeard()
    {
        if (stream && heard())
            release();
    }
    bool suits(const PulseApi* api, const pa_sample_spec& f, const std::string& dev, int64_t buf) const
    {
        return stream && takeable && pa == api && format.format == f.format && format.rate == f.rate &&
               format.channels == f.channels && device == dev && buffer == buf;
    }
    // The stream is the next play's now: the tail forgets it.
    void handOver() { stream = nullptr; }
    void release()
    {
        if (!stream)
            return;
        pa->streamDisconnect(stream);
        pa->streamUnref(stream);
        pa->contextDisconnect(ctx);
        pa->contextUnref(ctx);
        pa->mainloopFree(loop);
        stream = nullptr;
    }
} gTail;

class PulseOutput : public Output {
public:
    PulseOutput(long rate, uint32_t start) : clock_(rate, start) {}
    ~PulseOutput() override
    {
        if (stream_ && mayLinger()) {
            if (ended_)
                keepTail(base_ + clock_.writtenInStretch(), true);
            else if (silenceAfterRoundBefore())
                keepTail(base_, false);
        }
        close();
    }

    bool open(const OutputFormat& fmt, const char* device, int bufferMs)
    {
        pa_ = pulseApi();
        if (!pa_)
            return false;
        format_ = {fmt.bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16NE, uint32_t(fmt.rate),
                   uint8_t(fmt.channels)};
        frameBytes_ = fmt.frameBytes();
        rate_ = fmt.rate;
        buffer_ = int64_t(bufferMs) * fmt.rate / 1000;
        device_ = device ? device : "";
        if (takeTail())
            return true;
        if (!startContext() || !waitFor([&] { return contextSettled(); }) ||
            pa_->contextState(ctx_) != PA_CONTEXT_READY)
            return false;
        if (device && !findSink(device, &sink_))
            return false;
        return startStream() &&
               waitFor([&] { return pa_->streamState(stream_) != PA_STREAM_CREATING; }) &&
               pa_->streamState(stream_) == PA_STREAM_READY;
    }

    // Whether the server answers and has not a single sink to play to.
    bool answersWithoutSinks()
    {
        pa_ = pulseApi();
        if (!pa_ || !startContext() || !waitFor([&] { return contextSettled(); }) ||
            pa_->contextState(ctx_) != PA_CONTEXT_READY)
            return false;
        int sinks = 0;
        auto each = [](pa_context*, const pa_sink_info* info, int eol, void* user) {
            if (!eol && info)
                ++*static_cast<int*>(user);
        };
        pa_operation* op = pa_->sinkInfoList(ctx_, each, &sinks);
        if (!op)
            return false;
        bool ok = waitFor([&] { return pa_->operationState(op) != PA_OPERATION_RUNNING; });
        pa_->operationUnref(op);
        return ok && sinks == 0;
    }

    long room() override
    {
        if (!live())
            return clock_.silentRoom(0);
        size_t bytes = pa_->writableSize(stream_);
        return clock_.toDrop() + (bytes == size_t(-1) ? 0 : long(bytes / size_t(frameBytes_)));
    }

    void write(const void* data, long frames) override
    {
        const bool on = live();
        const long drop = clock_.wrote(frames);
        if (!on || drop >= frames)
            return;
        pa_->write(stream_, static_cast<const char*>(data) + size_t(drop) * size_t(frameBytes_),
                   size_t(frames - drop) * size_t(frameBytes_), nullptr, 0, PA_SEEK_RELATIVE);
        run();
        if (clock_.writtenInStretch() <= buffer_)
            sendAll();
    }

    void finish() override
    {
        clock_.finish();
        if (!live())
            return;
        // The server plays out all it has, even less than a whole buffer.
        // A stream that may linger is only started: a drain still pending
        // when the next play takes it over puts the server's reports of
        // that play some 30 ms ahead of its sound (PipeWire).
        if (mayLinger()) {
            if (pa_operation* op = pa_->trigger(stream_, nullptr, nullptr))
                pa_->operationUnref(op);
        } else if (!drainOp_) {
            drainOp_ = pa_->drain(stream_, nullptr, nullptr);
        }
        run();
    }

    uint32_t clock() override
    {
        if (!live())
            return clock_.runOn();
        // A stream that may linger tells the end at the last tick before
        // its last frame is heard: the last of it plays on after Stop, and
        // a Repeat's play takes the stream over and writes on after it
        // without a pause. Another ends when the server says it has played
        // out the last of it, or when all of it has been heard.
        const bool drained = drainOp_ && pa_->operationState(drainOp_) != PA_OPERATION_RUNNING;
        const int64_t heard = heardFrames();
        if (drained || (mayLinger() && clock_.finished() &&
                        clock_.writtenInStretch() - heard <= tickFrames())) {
            ended_ = true;
            return clock_.playing(clock_.writtenInStretch(), true);
        }
        return clock_.playing(heard, false);
    }

private:
    template <typename Done>
    bool waitFor(Done done)
    {
        // Waits for the server's answers themselves, 10 ms at most each
        // time, so that opening takes no longer than the server does.
        const uint32_t until = timeGetTime() + kConnectMs;
        while (!done()) {
            if (pa_->prepare(loop_, 10000) < 0 || pa_->poll(loop_) < 0 ||
                pa_->dispatch(loop_) < 0 || int32_t(timeGetTime() - until) > 0)
                return false;
        }
        return true;
    }

    bool contextSettled() const
    {
        pa_context_state_t s = pa_->contextState(ctx_);
        return s == PA_CONTEXT_READY || s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
    }

    // Asks the server for a connection; its answer comes in later turns.
    bool startContext()
    {
        if (!(loop_ = pa_->mainloopNew()))
            return false;
        const std::string name = programName();
        ctx_ = pa_->contextNew(pa_->mainloopApi(loop_), name.empty() ? "sound driver" : name.c_str());
        return ctx_ && pa_->contextConnect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }

    // Asks the ready connection for the playback stream.
    bool startStream()
    {
        stream_ = pa_->streamNew(ctx_, "Playback", &format_, nullptr);
        if (!stream_)
            return false;
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(buffer_ * frameBytes_);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        // libpulse's own interpolation smooths and lags by tens of ms; the
        // server's last report, aged by the monotonic clock, does not.
        const auto flags = pa_stream_flags_t(PA_STREAM_AUTO_TIMING_UPDATE);
        return pa_->connectPlayback(stream_, sink_.empty() ? nullptr : sink_.c_str(), &attr, flags,
                                    nullptr, nullptr) >= 0;
    }

    // The sink whose description (as SDL lists it) or name is `device`.
    bool findSink(const char* device, std::string* sink)
    {
        struct Lookup {
            const char* want;
            std::string* found;
        } lookup{device, sink};
        auto each = [](pa_context*, const pa_sink_info* info, int eol, void* user) {
            auto* l = static_cast<Lookup*>(user);
            if (eol || !info || !l->found->empty())
                return;
            if ((info->description && !strcmp(info->description, l->want)) ||
                (info->name && !strcmp(info->name, l->want)))
                *l->found = info->name;
        };
        pa_operation* op = pa_->sinkInfoList(ctx_, each, &lookup);
        if (!op)
            return false;
        bool ok = waitFor([&] { return pa_->operationState(op) != PA_OPERATION_RUNNING; });
        pa_->operationUnref(op);
        return ok && !sink->empty();
    }

    // The first buffer of a play goes to the server before the call returns.
    // libpulse's shared ring to the server holds less than a buffer, and the
    // server starts the stream only once it has all of it: what libpulse
    // still held would wait for the next turn, and the sound would start
    // only after whatever keeps the thread from its next tick (the
    // windowing's start, say).
    void sendAll()
    {
        const uint32_t until = timeGetTime() + kSendMs;
        while (pa_->isPending(ctx_) && int32_t(timeGetTime() - until) < 0)
            if (pa_->iterate(loop_, 1, nullptr) < 0)
                return;
    }

    // Runs what the server has sent and sends what waits, without waiting.
    void run()
    {
        for (int i = 0; i < 16 && pa_->iterate(loop_, 0, nullptr) > 0; i++) {
        }
    }

    // Whether a stream plays now. One that has failed (the server has gone)
    // is closed and the clock runs on by itself; while the play lasts, a
    // server that answers again gets a new stream, tried once a tick.
    bool live()
    {
        gTail.releaseIfHeard();
        if (clock_.silent()) {
            reconnect();
            return !clock_.silent();
        }
        if (!stream_)
            return false;
        run();
        if (pa_->contextState(ctx_) == PA_CONTEXT_READY &&
            pa_->streamState(stream_) == PA_STREAM_READY)
            return true;
        lastTry_ = timeGetTime();
        clock_.lose(lastTry_);
        close();
        const std::string name = programName();
        fprintf(stderr,
                "%s%sthe sound server was lost; the sound goes on in silence until the server "
                "is back.\n",
                name.c_str(), name.empty() ? "" : ": ");
        return false;
    }

    // One step of getting a stream again, without waiting for the server.
    void reconnect()
    {
        if (!clock_.mayResume()) {
            close();
            return;
        }
        if (!ctx_) {
            const uint32_t now = timeGetTime();
            if (now - lastTry_ < kRetryMs)
                return;
            lastTry_ = now;
            if (!startContext()) {
                close();
                return;
            }
        }
        run();
        const pa_context_state_t c = pa_->contextState(ctx_);
        if (c == PA_CONTEXT_FAILED || c == PA_CONTEXT_TERMINATED) {
            close();
            return;
        }
        if (c != PA_CONTEXT_READY)
            return;
        if (!stream_ && !startStream()) {
            close();
            return;
        }
        run();
        const pa_stream_state_t st = pa_->streamState(stream_);
        if (st == PA_STREAM_READY)
            clock_.resume();
        else if (st != PA_STREAM_CREATING)
            close();
    }

    // Takes over the stream of the play just ended when it suits this play:
    // this play's first frame follows its last, with no new connection or
    // stream to wait for.
    bool takeTail()
    {
        if (!gTail.suits(pa_, format_, device_, buffer_) || gTail.heard())
            return false;
        loop_ = gTail.loop;
        ctx_ = gTail.ctx;
        stream_ = gTail.stream;
        sink_ = gTail.sink;
        base_ = gTail.written;
        gTail.handOver();
        run();
        if (pa_->contextState(ctx_) == PA_CONTEXT_READY &&
            pa_->streamState(stream_) == PA_STREAM_READY)
            return true;
        close();
        return false;
    }

    // Whether the stream may stay connected after its play with nothing
    // left to play. PipeWire's PulseAudio service fills an idle stream
    // with zero bytes, which in 8-bit sound (unsigned) is a full-scale
    // click: an 8-bit play ends when it has been heard, and Stop closes it.
    bool mayLinger() const { return format_.format != PA_SAMPLE_U8; }

    int64_t tickFrames() const { return int64_t(kMostEarlyMs) * rate_ / 1000; }

    // A play stopped while the last of the play before, whose stream it
    // took over, still plays (the play-one-file window closes after the
    // first pass with Repeat on): its own frames, queued after those, are
    // written over with silence, so that the round before is heard to its
    // end and nothing of this one.
    bool silenceAfterRoundBefore()
    {
        if (base_ == 0 || pa_->contextState(ctx_) != PA_CONTEXT_READY ||
            pa_->streamState(stream_) != PA_STREAM_READY || heardFrames() >= 0)
            return false;
        const size_t bytes = size_t(clock_.writtenInStretch()) * size_t(frameBytes_);
        if (bytes) {
            const std::vector<char> silence(bytes, 0);
            pa_->write(stream_, silence.data(), bytes, nullptr, base_ * frameBytes_, PA_SEEK_ABSOLUTE);
            sendAll();
        }
        return true;
    }

    // Hands the stream of a play that has ended (or that leaves the last of
    // the play before) to the tail, to be kept until frame `last` of the
    // stream has been heard; `takeable` when that frame ends the stream.
    void keepTail(int64_t last, bool takeable)
    {
        pa_usec_t usec = 0;
        const int64_t left =
            pa_->time(stream_, &usec) < 0 ? 0 : last - int64_t(usec * uint64_t(rate_) / 1000000u);
        gTail.release();
        gTail.pa = pa_;
        gTail.loop = loop_;
        gTail.ctx = ctx_;
        gTail.stream = stream_;
        gTail.format = format_;
        gTail.device = device_;
        gTail.sink = sink_;
        gTail.buffer = buffer_;
        gTail.written = base_ + clock_.writtenInStretch();
        gTail.takeable = takeable;
        gTail.until = std::chrono::steady_clock::now() +
                      std::chrono::milliseconds((left > 0 ? left * 1000 / rate_ : 0) + kMostEarlyMs);
        if (drainOp_)
            pa_->operationUnref(drainOp_);
        drainOp_ = nullptr;
        stream_ = nullptr;
        ctx_ = nullptr;
        loop_ = nullptr;
    }

    // Frames of this play the server has played by now: less than none
    // while the last of the play before, whose stream this play took over,
    // still plays.
    int64_t heardFrames()
    {
        pa_usec_t usec = 0;
        if (pa_->time(stream_, &usec) < 0)
            return -base_;
        // The report is as old as its time stamp; while the server plays,
        // and while it plays out the last of the sound, it has played that
        // much more since.
        const pa_timing_info* info = pa_->timingInfo(stream_);
        if (usec && info && (info->playing || clock_.finished()))
            usec += pa_->age(&info->timestamp);
        return int64_t(usec * uint64_t(rate_) / 1000000u) - base_;
    }

    void close()
    {
        if (!pa_)
            return;
        if (drainOp_) {
            pa_->operationUnref(drainOp_);
            drainOp_ = nullptr;
        }
        if (stream_) {
            // Sent before the connection goes, so the server drops the
            // queued sound at once.
            pa_->streamDisconnect(stream_);
            run();
            pa_->streamUnref(stream_);
            stream_ = nullptr;
        }
        if (ctx_) {
            pa_->contextDisconnect(ctx_);
            pa_->contextUnref(ctx_);
            ctx_ = nullptr;
        }
        if (loop_) {
            pa_->mainloopFree(loop_);
            loop_ = nullptr;
        }
        base_ = 0;
    }

    const PulseApi* pa_ = nullptr;
    pa_mainloop* loop_ = nullptr;
    pa_context* ctx_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_operation* drainOp_ = nullptr;
    pa_sample_spec format_{};
    std::string device_;  // the device as the settings name it, or ""
    std::string sink_;    // the sink named by the settings, or "" for the default
    int frameBytes_ = 1;
    long rate_ = 1;
    int64_t buffer_ = 0;
    int64_t base_ = 0;  // frames of the play before in a stream taken over
    PlayClock clock_;
    uint32_t lastTry_ = 0;
    bool ended_ = false;  // the end was told: the stream goes to the tail
};

}  // namespace

std::unique_ptr<Output> openPulseOutput(const OutputFormat& fmt, const char* device, int bufferMs,
                                        uint32_t start)
{
    auto out = std::make_unique<PulseOutput>(fmt.rate, start);
    if (!out->open(fmt, device, bufferMs))
        return nullptr;
    return out;
}

bool soundServerLacksSinks()
{
    return PulseOutput(1, 0).answersWithoutSinks();
}

}  // namespace msnd
