#include "output.h"
#include "sound_presence.h"
#include "wav_writer.h"

#include <win16ext.h>

#include <cstring>

namespace msnd {

const std::string& Output::fault() const
{
    static const std::string none;
    return none;
}

std::unique_ptr<Output> openOutput(const OutputFormat& fmt, const Settings& s, uint32_t start,
                                   const FileId* source, std::string* problem)
{
    if (!strncmp(s.output, "wav:", 4)) {
        // The settings name this file for every play: a WAV there is
        // replaced without asking, anything else is refused.
        auto writer = std::make_unique<WavWriter>();
        if (writer->open(s.output + 4, fmt, source ? *source : FileId{}, Existing::kReplaceWav) ==
            WavWriter::kOpened) {
            W16Trace("output", "wav");
            return openWavFileOutput(fmt, std::move(writer), s.bufferMs, start);
        }
        if (problem)
            *problem = writer->problem();
        return openSilentOutput(fmt, s.bufferMs, start);
    }
    // "pulse", "sdl" and "silent" name a backend and force it; any other
    // name but "default" is a device.
    auto forced = [&](const char* name) { return !lstrcmpi(s.output, name); };
    const bool anyBackend = !forced("pulse") && !forced("sdl") && !forced("silent");
    const char* device = anyBackend && !forced("default") ? s.output : nullptr;

    struct Backend {
        const char* name;
        bool usable;
        std::unique_ptr<Output> (*open)(const OutputFormat&, const char*, int, uint32_t);
    };
    // A script's virtual clock must never meet a real device; a device named
    // in the settings is always asked for.
    const bool real = !W16IsVirtualClock() && (device || !anyBackend || soundMayBeHere());
    const Backend table[] = {
        {"pulse", real && (anyBackend || forced("pulse")), openPulseOutput},
        {"sdl", real && (anyBackend || forced("sdl")),
         [](const OutputFormat& f, const char* dev, int ms, uint32_t t) {
             return openDeviceOutput(f, dev, ms, t);
         }},
        {"silent", true, [](const OutputFormat& f, const char*, int ms, uint32_t t) {
             return openSilentOutput(f, ms, t);
         }},
    };
    for (const Backend& b : table) {
        if (!b.usable)
            continue;
        if (auto out = b.open(fmt, device, s.bufferMs, start)) {
            W16Trace("output", b.name);
            return out;
        }
    }
    return nullptr;  // not reached: silence always opens
}

}  // namespace msnd
