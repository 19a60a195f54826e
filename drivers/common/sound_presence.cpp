#include "sound_presence.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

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

bool alsaMayReachACard(const std::string& root)
{
    if (!env("ALSA_CONFIG_PATH").empty() || !env("AUDIODEV").empty())
        return true;
    std::vector<std::string> paths = {"/dev/snd", "/etc/asound.conf"};
    const std::string home = env("HOME");
    if (!home.empty())
        paths.push_back(home + "/.asoundrc");
    for (const std::string& path : paths)
        if (exists(root + path))
            return true;
    return false;
}

bool soundMayBeHere(const std::string& root)
{
    // A card, or an ALSA set-up that may name one.
    if (alsaMayReachACard(root))
        return true;

    // Settings that point SDL or a sound server somewhere.
    for (const char* name : {"SDL_AUDIODRIVER", "PULSE_SERVER", "PULSE_RUNTIME_PATH", "PIPEWIRE_REMOTE",
                             "AUDIODEVICE"})
        if (!env(name).empty())
            return true;

    // Sound servers' sockets (or a PulseAudio that starts on demand), OSS
    // devices, and sndio set-ups of the user's own making.
    std::string runtime = env("XDG_RUNTIME_DIR");
    if (runtime.empty())
        runtime = "/run/user/" + std::to_string(getuid());
    const std::string home = env("HOME");
    std::vector<std::string> paths = {runtime + "/pulse/native", runtime + "/pipewire-0", "/run/pulse/native",
                                      "/var/run/pulse/native",   "/usr/bin/pulseaudio",   "/tmp/sndio",
                                      "/dev/dsp",                "/dev/audio"};
    if (!home.empty())
        paths.push_back(home + "/.sndio");
    for (const std::string& path : paths)
        if (exists(root + path))
            return true;
    return false;
}

}  // namespace msnd
