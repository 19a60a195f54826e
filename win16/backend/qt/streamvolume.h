// The volume of this process's own playback stream on the PulseAudio server
// (or PipeWire's PulseAudio service), as the desktop's mixer shows it: the
// sink input whose application.process.id is ours. The stream comes and goes
// with each play; the volume asked for is kept and given to the next one.
#pragma once

#include <functional>
#include <memory>

namespace win16::qt {

class StreamVolume {
public:
    // Connected to the server, or null when there is none (another output
    // plays then, and its volume is not ours to change). `changed` is called
    // on Qt's thread whenever the volume changed on the server.
    static std::unique_ptr<StreamVolume> connect(std::function<void()> changed);
    virtual ~StreamVolume() = default;

    // 1.0 is the stream's full volume (the mixer's 100 %).
    virtual double volume() const = 0;
    // The server is reached: a volume set now goes to the stream, or to
    // the next one when none plays.
    virtual bool writable() const = 0;
    virtual void setVolume(double volume) = 0;
};

}  // namespace win16::qt
