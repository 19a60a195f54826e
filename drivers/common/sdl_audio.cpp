#include "sdl_audio.h"
#include "output.h"
#include "sound_presence.h"

#include <dlfcn.h>

namespace msnd {

namespace {

template <typename Fn>
bool take(void* lib, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(dlsym(lib, name));
    return fn != nullptr;
}

bool load(SdlAudio& api)
{
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    bool ok = take(lib, "SDL_SetHint", api.setHint) &&
              take(lib, "SDL_InitSubSystem", api.initSubSystem) &&
              take(lib, "SDL_QuitSubSystem", api.quitSubSystem) &&
              take(lib, "SDL_GetCurrentAudioDriver", api.currentAudioDriver) &&
              take(lib, "SDL_GetNumAudioDevices", api.numAudioDevices) &&
              take(lib, "SDL_GetAudioDeviceName", api.audioDeviceName) &&
              take(lib, "SDL_OpenAudioDevice", api.openAudioDevice) &&
              take(lib, "SDL_CloseAudioDevice", api.closeAudioDevice) &&
              take(lib, "SDL_PauseAudioDevice", api.pauseAudioDevice) &&
              take(lib, "SDL_QueueAudio", api.queueAudio) &&
              take(lib, "SDL_GetQueuedAudioSize", api.queuedAudioSize) &&
              take(lib, "SDL_ClearQueuedAudio", api.clearQueuedAudio) &&
              take(lib, "SDL_GetAudioDeviceStatus", api.audioDeviceStatus);
    if (!ok)
        dlclose(lib);
    return ok;
}

}  // namespace

const SdlAudio* sdlAudio()
{
    static SdlAudio api{};
    static const bool loaded = load(api);
    return loaded ? &api : nullptr;
}

SdlAudioStarted sdlAudioStarted()
{
    // Asked again at each call until SDL has started: the server may have a
    // sink by the next Play.
    static bool begun = false;
    if (!begun && soundServerLacksSinks())
        return SdlAudioStarted{nullptr, nullptr};
    begun = true;
    static const SdlAudioStarted started = [] {
        const SdlAudio* api = sdlAudio();
        // SDL's audio brings its event loop, which would catch SIGINT and
        // SIGTERM for an SDL_QUIT nobody reads: the player would no longer
        // end on them. The layer and the program decide what a signal does.
        if (api)
            api->setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Without a card or an ALSA set-up, SDL's ALSA driver reaches only
        // the sound servers the drivers' own stream has already tried; it
        // would start anyway, with a thread that looks for new cards ten
        // times a second for the rest of the process. SDL_AUDIODRIVER, if
        // set, still decides.
        if (api && !alsaMayReachACard())
            api->setHint(SDL_HINT_AUDIODRIVER, "pulseaudio,pipewire,jack,sndio,dsp");
        if (!api || api->initSubSystem(SDL_INIT_AUDIO) < 0)
            return SdlAudioStarted{nullptr, nullptr};
        const char* driver = api->currentAudioDriver();
        return driver ? SdlAudioStarted{api, driver} : SdlAudioStarted{nullptr, nullptr};
    }();
    return started;
}

}  // namespace msnd
