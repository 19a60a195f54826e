#include "sound_presence.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace msnd {

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string env(const char* name)
{
    const char* v = getenv(name);
    return v ? v : "";
}

}  // namespace

bool soundMayBeHere(const std::string& root)
{
    // Settings that point SDL, a sound server or ALSA somewhere.
    for (const char* name : {"SDL_AUDIODRIVER", "AUDIODEV", "PULSE_SERVER", "PULSE_RUNTIME_PATH",
                             "PIPEWIRE_REMOTE", "ALSA_CONFIG_PATH", "AUDIODEVICE"})
        if (!env(name).empty())
            return true;

    // Sound servers: their sockets, or a PulseAudio that starts on demand.
    std::string runtime = env("XDG_RUNTIME_DIR");
    if (runtime.empty())
        runtime = "/run/user/" + std::to_string(getuid());
    for (const std::string& path : {runtime + "/pulse/native", runtime + "/pipewire-0",
                                    std::string("/run/pulse/native"), std::string("/var/run/pulse/native"),
                                    std::string("/usr/bin/pulseaudio"), std::string("/tmp/sndio")})
        if (exists(root + path))
            return true;

    // Sound cards, and ALSA or sndio devices of the user's own making.
    const std::string home = env("HOME");
    for (const std::string& path : {std::string("/dev/snd"), std::string("/dev/dsp"), std::string("/dev/audio"),
                                    std::string("/etc/asound.conf")})
        if (exists(root + path))
            return true;
    if (!home.empty() && (exists(root + home + "/.asoundrc") || exists(root + home + "/.sndio")))
        return true;
    return false;
}

}  // namespace msnd
