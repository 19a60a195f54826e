// SDL2's audio calls, taken from the system's SDL library when a device is
// first opened. SDL links the whole video stack (X11, Wayland, DRM) and the
// sound servers' clients: a driver that never reaches a device (the
// converter, a scripted run, a machine without sound) never maps them.
#pragma once

#include <SDL.h>

namespace msnd {

struct SdlAudio {
    decltype(&SDL_SetHint) setHint;
    decltype(&SDL_InitSubSystem) initSubSystem;
    decltype(&SDL_QuitSubSystem) quitSubSystem;
    decltype(&SDL_GetCurrentAudioDriver) currentAudioDriver;
    decltype(&SDL_GetNumAudioDevices) numAudioDevices;
    decltype(&SDL_GetAudioDeviceName) audioDeviceName;
    decltype(&SDL_OpenAudioDevice) openAudioDevice;
    decltype(&SDL_CloseAudioDevice) closeAudioDevice;
    decltype(&SDL_PauseAudioDevice) pauseAudioDevice;
    decltype(&SDL_QueueAudio) queueAudio;
    decltype(&SDL_GetQueuedAudioSize) queuedAudioSize;
    decltype(&SDL_ClearQueuedAudio) clearQueuedAudio;
    decltype(&SDL_GetAudioDeviceStatus) audioDeviceStatus;
};

// The calls, or nullptr when SDL is not installed or lacks one of them.
// The library stays loaded once loaded: its threads may outlive a device.
const SdlAudio* sdlAudio();

// SDL's audio subsystem, started at the first call of the process and kept
// started: SDL chooses its driver once, and a second start would probe
// every driver again (with no sound server running, a PulseAudio client's
// attempt alone costs about 110 ms). `driver` is the driver SDL chose;
// both are nullptr when SDL is missing or found no driver.
struct SdlAudioStarted {
    const SdlAudio* api;
    const char* driver;
};
SdlAudioStarted sdlAudioStarted();

}  // namespace msnd
