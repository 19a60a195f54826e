// A native PipeWire stream without a thread loop: the tick runs the main
// loop without waiting (pw_loop_iterate with a timeout of 0), and the
// process callback, on PipeWire's own data thread (PW_STREAM_FLAG_RT_PROCESS),
// fills each buffer from the ring that the tick tops up, silence when it is
// empty. The node asks for a quantum of 1024 samples, SDL's device buffer.
// The clock counts what the graph has taken; once the last frame is taken
// it runs on by timeGetTime.
#include <mmsystem.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <cstring>

#include "outputs.h"
#include "ring.h"

namespace {

// Plays 16-bit sound through a PipeWire stream, with a ring between two threads. The tick's side
// calls room, write, finish and clock and keeps its counts in plain fields; process, on the data
// thread, uses only the ring, the stream and the frame size, the last two being set before the
// stream connects. open must succeed before the other calls, and from then on room and clock are
// what keeps the main loop served.
class PipeWireOutput : public msnd::Output {
public:
    explicit PipeWireOutput(size_t bytes) : ring_(bytes) {}

    // The stream goes first, so that process can no longer run when the ring is freed; then each
    // object goes before the one it was made from. open may fail at any step, hence the null
    // checks.
    ~PipeWireOutput() override
    {
        if (stream_)
            pw_stream_destroy(stream_);
        if (core_)
            pw_core_disconnect(core_);
        if (context_)
            pw_context_destroy(context_);
        if (loop_) {
            pw_loop_leave(loop_);
            pw_loop_destroy(loop_);
        }
    }

    bool open(const msnd::OutputFormat& fmt, uint32_t start)
    {
        pw_init(nullptr, nullptr);
        frameBytes_ = fmt.frameBytes();
        rate_ = fmt.rate;
        start_ = start;
        if (!(loop_ = pw_loop_new(nullptr)))
            return false;
        pw_loop_enter(loop_);
        if (!(context_ = pw_context_new(loop_, nullptr, 0)) ||
            !(core_ = pw_context_connect(context_, nullptr, 0)))
            return false;
        char latency[32];
        snprintf(latency, sizeof latency, "1024/%ld", fmt.rate);
        stream_ = pw_stream_new(core_, "Playback",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                                  "Playback", PW_KEY_MEDIA_ROLE, "Music",
                                                  PW_KEY_NODE_LATENCY, latency, nullptr));
        if (!stream_)
            return false;
        // The listener keeps a pointer to this table instead of a copy, so the table has to
        // outlive open.
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.process = [](void* self) { static_cast<PipeWireOutput*>(self)->process(); };
            return e;
        }();
        pw_stream_add_listener(stream_, &listener_, &events, this);
        uint8_t pod[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(pod, sizeof pod);
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_S16;
        info.rate = uint32_t(fmt.rate);
        info.channels = uint32_t(fmt.channels);
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
        const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
        const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                           PW_STREAM_FLAG_RT_PROCESS);
        if (pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0)
            return false;
        // Connecting is completed by messages, so the loop is run here until the stream is paused
        // or streaming, for about 2 s at most. The signed difference keeps the limit right when
        // timeGetTime wraps.
        const uint32_t until = timeGetTime() + 2000;
        for (;;) {
            pw_loop_iterate(loop_, 10);
            const pw_stream_state s = pw_stream_get_state(stream_, nullptr);
            if (s == PW_STREAM_STATE_ERROR || int32_t(timeGetTime() - until) > 0)
                return false;
            if (s == PW_STREAM_STATE_PAUSED || s == PW_STREAM_STATE_STREAMING)
                return true;
        }
    }

    long room() override
    {
        run();
        return long(ring_.room() / size_t(frameBytes_));
    }

    // frames must not exceed room(): the ring would cut the copy short while written_ counted it
    // in full, and the taken count could then never reach written_.
    void write(const void* data, long frames) override
    {
        ring_.put(data, size_t(frames * frameBytes_));
        written_ += frames;
    }

    void finish() override { finished_ = true; }

    uint32_t clock() override
    {
        run();
        const uint32_t now = timeGetTime();
        const int64_t taken = int64_t(ring_.taken()) / frameBytes_;
        // With 441000 frames at 44100 Hz the taken count stops at 10000 ms; adding the time since
        // then lets the clock pass the length, which a caller waiting for the end needs. Before
        // finish, an empty ring only makes the clock stand still until more is written.
        if (finished_ && taken >= written_) {
            if (!drainedAt_)
                drainedAt_ = now;
            return start_ + uint32_t(written_ * 1000 / rate_) + (now - drainedAt_);
        }
        return start_ + uint32_t(taken * 1000 / rate_);
    }

private:
    // The server's messages, without waiting.
    void run() { pw_loop_iterate(loop_, 0); }

    // On the data thread: one buffer of the graph's cycle.
    void process()
    {
        pw_buffer* b = pw_stream_dequeue_buffer(stream_);
        if (!b)
            return;
        spa_data& d = b->buffer->datas[0];
        if (d.data) {
            uint32_t frames = d.maxsize / uint32_t(frameBytes_);
            // requested is 0 when the graph makes no suggestion. With space for 2048 frames of 4
            // bytes, 1024 requested and 1000 in the ring, want is 4096 and got 4000, and the last
            // 96 bytes become silence.
            if (b->requested && b->requested < frames)
                frames = uint32_t(b->requested);
            const size_t want = size_t(frames) * size_t(frameBytes_);
            const size_t got = ring_.get(d.data, want);
            memset(static_cast<uint8_t*>(d.data) + got, 0, want - got);
            d.chunk->offset = 0;
            d.chunk->stride = frameBytes_;
            d.chunk->size = uint32_t(want);
        }
        // Done even without a data pointer, so that each dequeued buffer goes back to the stream.
        pw_stream_queue_buffer(stream_, b);
    }

    Ring ring_;
    pw_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    int frameBytes_ = 4;
    long rate_ = 1;
    int64_t written_ = 0;
    uint32_t start_ = 0;
    bool finished_ = false;
    uint32_t drainedAt_ = 0;
};

}  // namespace

std::unique_ptr<msnd::Output> openPipeWireOutput(const msnd::OutputFormat& fmt, int bufferMs,
                                                 uint32_t start)
{
    // Frames are worked out before bytes, so the ring holds whole frames: 200 ms at 44100 Hz is
    // 8820 frames, or 35280 bytes in 16-bit stereo.
    auto out = std::make_unique<PipeWireOutput>(size_t(int64_t(bufferMs) * fmt.rate / 1000) *
                                                size_t(fmt.frameBytes()));
    if (!out->open(fmt, start))
        return nullptr;
    return out;
}
