// Sound input from a PulseAudio server (or PipeWire's PulseAudio service):
// a record stream of our own whose main loop is run without waiting at
// each tick, so that a take costs no thread and no wake-up beyond the
// tick. The server keeps what comes between two ticks and sends it in
// fragments of FRAGMENT_MS.
#include <pulse/pulseaudio.h>
#include <string.h>

#include "vrec.h"

#define CONNECT_MS 2000  /* how long opening may wait for the server */
#define FRAGMENT_MS 60   /* two ticks: what the server sends at once */

static pa_mainloop* Loop;
static pa_context* Context;
static pa_stream* Stream;
static const BYTE* Fragment; /* what pa_stream_peek gave and is not read yet */
static size_t FragmentLeft;
static uint8_t FragmentPeeked; /* a fragment (or a hole) waits for pa_stream_drop */
static BYTE SilenceByte;

// Waits for the server's answers themselves, 10 ms at most each time,
// until `done` holds; FALSE when the server fails or takes too long.
static BOOL WaitFor(BOOL (*done)(void))
{
    DWORD until = timeGetTime() + CONNECT_MS;
    while (!done()) {
        if (pa_mainloop_prepare(Loop, 10000) < 0 || pa_mainloop_poll(Loop) < 0 ||
            pa_mainloop_dispatch(Loop) < 0 || (int32_t)(timeGetTime() - until) > 0)
            return FALSE;
    }
    return TRUE;
}

static BOOL ContextSettled(void)
{
    pa_context_state_t s = pa_context_get_state(Context);
    return s == PA_CONTEXT_READY || s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
}

static BOOL StreamSettled(void)
{
    return pa_stream_get_state(Stream) != PA_STREAM_CREATING;
}

// The source whose description (as SDL lists it) or name is the device's.
static char SourceName[256];
static pa_operation* Lookup;

static void EachSource(pa_context* c, const pa_source_info* info, int eol, void* user)
{
    (void)c;
    LPCSTR want = (LPCSTR)user;
    if (eol || info == NULL || SourceName[0])
        return;
    if ((info->description && strcmp(info->description, want) == 0) ||
        (info->name && strcmp(info->name, want) == 0))
        lstrcpyn(SourceName, info->name, sizeof(SourceName));
}

static BOOL LookupDone(void)
{
    return pa_operation_get_state(Lookup) != PA_OPERATION_RUNNING;
}

static BOOL FindSource(LPCSTR device)
{
    SourceName[0] = 0;
    Lookup = pa_context_get_source_info_list(Context, EachSource, (void*)device);
    if (Lookup == NULL)
        return FALSE;
    BOOL ok = WaitFor(LookupDone);
    pa_operation_unref(Lookup);
    Lookup = NULL;
    return ok && SourceName[0];
}

// Runs what the server has sent, without waiting.
static void RunLoop(void)
{
    for (int i = 0; i < 16 && pa_mainloop_iterate(Loop, 0, NULL) > 0; i++) {
    }
}

// 0: recording from the server; 1: no server answers (another input may
// be tried); 2: the server answered but the input cannot be opened.
int16_t PulseOpen(LPCSTR device, WORD rate, int16_t channels, int16_t bits)
{
    PulseClose();
    SilenceByte = bits == 8 ? 0x80 : 0;
    Loop = pa_mainloop_new();
    if (Loop == NULL)
        return 1;
    Context = pa_context_new(pa_mainloop_get_api(Loop), szAppCaption);
    if (Context == NULL || pa_context_connect(Context, NULL, PA_CONTEXT_NOAUTOSPAWN, NULL) < 0 ||
        !WaitFor(ContextSettled) || pa_context_get_state(Context) != PA_CONTEXT_READY) {
        PulseClose();
        return 1;
    }
    if (device[0] && !FindSource(device)) {
        PulseClose();
        return 2;
    }
    pa_sample_spec sampleSpec;
    sampleSpec.format = bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    sampleSpec.rate = rate;
    sampleSpec.channels = (uint8_t)channels;
    Stream = pa_stream_new(Context, "Recording", &sampleSpec, NULL);
    if (Stream == NULL) {
        PulseClose();
        return 2;
    }
    pa_buffer_attr attr;
    attr.maxlength = (uint32_t)-1;
    attr.tlength = (uint32_t)-1;
    attr.prebuf = (uint32_t)-1;
    attr.minreq = (uint32_t)-1;
    attr.fragsize = (uint32_t)pa_usec_to_bytes((pa_usec_t)FRAGMENT_MS * 1000, &sampleSpec);
    if (pa_stream_connect_record(Stream, device[0] ? SourceName : NULL, &attr,
                                 PA_STREAM_ADJUST_LATENCY) < 0 ||
        !WaitFor(StreamSettled) || pa_stream_get_state(Stream) != PA_STREAM_READY) {
        PulseClose();
        return 2;
    }
    return 0;
}

// Up to maxBytes of what the server has sent (whole frames: the server
// sends nothing else). A hole, where the server lost sound, is silence.
DWORD PulseRead(void* buf, DWORD maxBytes)
{
    if (Stream == NULL)
        return 0;
    RunLoop();
    BYTE* out = (BYTE*)buf;
    DWORD got = 0;
    while (got < maxBytes) {
        if (FragmentLeft == 0) {
            if (FragmentPeeked)
                pa_stream_drop(Stream);
            FragmentPeeked = 0;
            const void* data = NULL;
            size_t bytes = 0;
            if (pa_stream_peek(Stream, &data, &bytes) < 0 || bytes == 0)
                break;
            Fragment = (const BYTE*)data;
            FragmentLeft = bytes;
            FragmentPeeked = 1;
        }
        size_t n = FragmentLeft < maxBytes - got ? FragmentLeft : maxBytes - got;
        if (Fragment != NULL) {
            memcpy(out + got, Fragment, n);
            Fragment += n;
        } else {
            memset(out + got, SilenceByte, n);
        }
        FragmentLeft -= n;
        got += (DWORD)n;
    }
    return got;
}

// Waits up to ms for the server to send more.
void PulseWait(DWORD ms)
{
    if (Loop == NULL)
        return;
    if (pa_mainloop_prepare(Loop, (int)ms * 1000) >= 0 && pa_mainloop_poll(Loop) >= 0)
        pa_mainloop_dispatch(Loop);
}

// TRUE when the server has gone or ended the stream.
BOOL PulseLost(void)
{
    if (Stream == NULL)
        return FALSE;
    return pa_context_get_state(Context) != PA_CONTEXT_READY ||
           pa_stream_get_state(Stream) != PA_STREAM_READY;
}

void PulseClose(void)
{
    if (Stream != NULL) {
        pa_stream_disconnect(Stream);
        pa_stream_unref(Stream);
        Stream = NULL;
    }
    if (Context != NULL) {
        pa_context_disconnect(Context);
        pa_context_unref(Context);
        Context = NULL;
    }
    if (Loop != NULL) {
        pa_mainloop_free(Loop);
        Loop = NULL;
    }
    Fragment = NULL;
    FragmentLeft = 0;
    FragmentPeeked = 0;
}
