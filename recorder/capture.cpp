// Sound input: the default input, or the one the settings name. A record
// stream of our own where a PulseAudio server answers (pulsein.cpp), else
// a capture device through SDL2, read from its queue on each tick; on the
// script's virtual clock silence paced by timeGetTime instead, so that a
// scripted run never touches a real device and stays the same from run to
// run.
#include <SDL.h>
#include <string.h>
#include <win16ext.h>

#include "vrec.h"

static SDL_AudioDeviceID hCapture;
static uint8_t SdlStarted;
static uint8_t Silent;      /* the virtual clock's silent input */
static uint8_t FromServer;  /* the sound server's record stream */
static DWORD StartMs;       /* when the input started */
static DWORD SilentGiven;   /* frames of silence handed out */
static WORD InRate;
static int16_t InFrameBytes;
static BYTE SilenceByte;

static int16_t NoInput(HWND hDlg)
{
    if (CaptureDevice[0])
        ErrMsg(hDlg, "The sound input %s cannot be opened!\rNothing is recorded.",
               (LPCSTR)CaptureDevice);
    else
        ErrMsg(hDlg, "There is no sound input to record from!\rNothing is recorded.");
    return 1;
}

int16_t CaptureOpen(HWND hDlg, WORD rate, int16_t channels, int16_t bits)
{
    InRate = rate;
    InFrameBytes = (int16_t)(channels * bits / 8);
    SilenceByte = bits == 8 ? 0x80 : 0;
    Silent = W16IsVirtualClock() ? 1 : 0;
    if (Silent) {
        StartMs = timeGetTime();
        SilentGiven = 0;
        return 0;
    }
    int16_t server = PulseOpen(CaptureDevice, rate, channels, bits);
    if (server == 2)
        return NoInput(hDlg);
    if (server == 0) {
        FromServer = 1;
        StartMs = timeGetTime();
        return 0;
    }
    if (!SdlStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return NoInput(hDlg);
        SdlStarted = 1;
    }
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = rate;
    want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = (Uint8)channels;
    want.samples = 1024;
    // No callback: the frames queue up until the tick takes them.
    hCapture = SDL_OpenAudioDevice(CaptureDevice[0] ? CaptureDevice : NULL, 1, &want, &have, 0);
    if (hCapture == 0)
        return NoInput(hDlg);
    SDL_PauseAudioDevice(hCapture, 0);
    StartMs = SDL_GetTicks();
    return 0;
}

// The frames the time since the start calls for.
DWORD CaptureDueFrames(void)
{
    DWORD ms = (Silent || FromServer ? timeGetTime() : SDL_GetTicks()) - StartMs;
    return (DWORD)((uint64_t)ms * InRate / 1000);
}

// Up to maxFrames whole frames into buf; 0 when nothing is there yet.
DWORD CaptureRead(void* buf, DWORD maxFrames)
{
    if (Silent) {
        DWORD due = CaptureDueFrames() - SilentGiven;
        DWORD n = due < maxFrames ? due : maxFrames;
        memset(buf, SilenceByte, (size_t)n * InFrameBytes);
        SilentGiven += n;
        return n;
    }
    if (FromServer)
        return PulseRead(buf, maxFrames * (DWORD)InFrameBytes) / (DWORD)InFrameBytes;
    if (hCapture == 0)
        return 0;
    Uint32 got = SDL_DequeueAudio(hCapture, buf, (Uint32)(maxFrames * InFrameBytes));
    return got / (DWORD)InFrameBytes;
}

// TRUE when the device went away (unplugged, its sound server ended).
BOOL CaptureLost(void)
{
    if (FromServer)
        return PulseLost();
    return !Silent && hCapture != 0 && SDL_GetAudioDeviceStatus(hCapture) == SDL_AUDIO_STOPPED;
}

void CaptureWait(DWORD ms)
{
    if (FromServer)
        PulseWait(ms);
    else if (!Silent)
        SDL_Delay(ms);
}

void CaptureClose(void)
{
    if (hCapture != 0)
        SDL_CloseAudioDevice(hCapture);
    hCapture = 0;
    PulseClose();
    FromServer = 0;
    Silent = 0;
}

void CaptureShutdown(void)
{
    CaptureClose();
    if (SdlStarted)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SdlStarted = 0;
}
