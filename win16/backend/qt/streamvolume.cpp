#include "backend/qt/streamvolume.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <cmath>
#include <mutex>
#include <string>

namespace win16::qt {

namespace {

class PulseStreamVolume : public StreamVolume {
public:
    explicit PulseStreamVolume(std::function<void()> changed) : changed_(std::move(changed)) {}
    ~PulseStreamVolume() override;
    bool start();

    double volume() const override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return volume_;
    }
    bool writable() const override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return ready_;
    }
    void setVolume(double volume) override;

private:
    bool connectContext();
    static void onState(pa_context* c, void* self);
    static void onRetry(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv, void* self);
    static void onEvent(pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* self);
    static void onInfo(pa_context* c, const pa_sink_input_info* info, int eol, void* self);
    void list();
    void apply(uint32_t index, uint8_t channels, double volume);
    void tell();

    std::function<void()> changed_;
    QObject guard_;  // queued calls to Qt's thread end with the object
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* ctx_ = nullptr;
    pa_time_event* retry_ = nullptr;  // a new connection, while the server is away
    const std::string pid_ = std::to_string(::getpid());

    mutable std::mutex mutex_;  // what Qt's thread reads
    double volume_ = 1.0;
    bool ready_ = false;

    // On the loop's thread only.
    bool known_ = false;  // volume_ is the stream's or was asked for
    uint32_t index_ = PA_INVALID_INDEX, seen_ = PA_INVALID_INDEX;
    uint8_t channels_ = 2;
};

PulseStreamVolume::~PulseStreamVolume()
{
    if (loop_)
        pa_threaded_mainloop_stop(loop_);
    if (ctx_) {
        pa_context_set_state_callback(ctx_, nullptr, nullptr);
        pa_context_disconnect(ctx_);
        pa_context_unref(ctx_);
    }
    if (loop_)
        pa_threaded_mainloop_free(loop_);
}

bool PulseStreamVolume::start()
{
    loop_ = pa_threaded_mainloop_new();
    if (!loop_)
        return false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    retry_ = api->time_new(api, nullptr, onRetry, this);  // not yet due
    return retry_ && connectContext() && pa_threaded_mainloop_start(loop_) == 0;
}

bool PulseStreamVolume::connectContext()
{
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "volume of the media widgets");
    ctx_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), nullptr, props);
    pa_proplist_free(props);
    if (!ctx_)
        return false;
    pa_context_set_state_callback(ctx_, onState, this);
    // Never a server of our own: without one the volume is not ours.
    return pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

// A server that went away (a desktop restarts its sound server on updates
// and device changes) is asked again every second; the volume the widgets
// gave is kept and goes to the player's stream on the new server.
void PulseStreamVolume::onRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* v = static_cast<PulseStreamVolume*>(self);
    if (v->ctx_) {
        pa_context_set_state_callback(v->ctx_, nullptr, nullptr);
        pa_context_disconnect(v->ctx_);
        pa_context_unref(v->ctx_);
        v->ctx_ = nullptr;
    }
    v->index_ = v->seen_ = PA_INVALID_INDEX;
    if (!v->connectContext())
        onState(v->ctx_, v);
}

void PulseStreamVolume::onState(pa_context* c, void* self)
{
    auto* v = static_cast<PulseStreamVolume*>(self);
    const pa_context_state_t state = c ? pa_context_get_state(c) : PA_CONTEXT_FAILED;
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        {
            std::lock_guard<std::mutex> guard(v->mutex_);
            v->ready_ = false;
        }
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(v->loop_);
        struct timeval at;
        api->time_restart(v->retry_, pa_timeval_add(pa_gettimeofday(&at), PA_USEC_PER_SEC));
        return;
    }
    if (state != PA_CONTEXT_READY)
        return;
    {
        std::lock_guard<std::mutex> guard(v->mutex_);
        v->ready_ = true;
    }
    pa_context_set_subscribe_callback(c, onEvent, v);
    if (pa_operation* op = pa_context_subscribe(c, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))
        pa_operation_unref(op);
    v->list();
}

void PulseStreamVolume::onEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* self)
{
    static_cast<PulseStreamVolume*>(self)->list();
}

void PulseStreamVolume::list()
{
    seen_ = PA_INVALID_INDEX;
    if (pa_operation* op = pa_context_get_sink_input_info_list(ctx_, onInfo, this))
        pa_operation_unref(op);
}

void PulseStreamVolume::onInfo(pa_context*, const pa_sink_input_info* info, int eol, void* self)
{
    auto* v = static_cast<PulseStreamVolume*>(self);
    if (eol) {
        if (v->seen_ == PA_INVALID_INDEX)
            v->index_ = PA_INVALID_INDEX;  // the play ended: the volume stays for the next one
        return;
    }
    const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (!pid || v->pid_ != pid || (v->seen_ != PA_INVALID_INDEX && info->index < v->seen_))
        return;  // another program's stream, or an older one of ours
    v->seen_ = info->index;
    const double volume = double(pa_cvolume_avg(&info->volume)) / PA_VOLUME_NORM;
    const bool fresh = info->index != v->index_;
    v->index_ = info->index;
    v->channels_ = info->volume.channels;
    double was;
    {
        std::lock_guard<std::mutex> guard(v->mutex_);
        was = v->volume_;
    }
    // A new stream gets the volume the one before had, or was given; on
    // the stream we know, a change is the mixer's.
    if (fresh && v->known_ && std::fabs(volume - was) > 0.5 / PA_VOLUME_NORM) {
        v->apply(info->index, info->volume.channels, was);
        return;
    }
    v->known_ = true;
    if (std::fabs(volume - was) > 0.5 / PA_VOLUME_NORM) {
        {
            std::lock_guard<std::mutex> guard(v->mutex_);
            v->volume_ = volume;
        }
        v->tell();
    }
}

void PulseStreamVolume::apply(uint32_t index, uint8_t channels, double volume)
{
    pa_cvolume cv;
    pa_cvolume_set(&cv, channels ? channels : 2, pa_volume_t(std::lround(volume * PA_VOLUME_NORM)));
    if (pa_operation* op = pa_context_set_sink_input_volume(ctx_, index, &cv, nullptr, nullptr))
        pa_operation_unref(op);
}

void PulseStreamVolume::tell()
{
    QMetaObject::invokeMethod(&guard_, [this] { changed_(); }, Qt::QueuedConnection);
}

void PulseStreamVolume::setVolume(double volume)
{
    // The server's limit for a stream: ten times full volume.
    volume = std::min(volume, double(PA_VOLUME_MAX) / PA_VOLUME_NORM);
    pa_threaded_mainloop_lock(loop_);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        volume_ = volume;
    }
    known_ = true;
    if (index_ != PA_INVALID_INDEX)
        apply(index_, channels_, volume);
    pa_threaded_mainloop_unlock(loop_);
    tell();
}

}  // namespace

std::unique_ptr<StreamVolume> StreamVolume::connect(std::function<void()> changed)
{
    auto v = std::make_unique<PulseStreamVolume>(std::move(changed));
    if (!v->start())
        return nullptr;
    return v;
}

}  // namespace win16::qt
