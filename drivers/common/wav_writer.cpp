#include "wav_writer.h"

#include <sndfile.h>
#include <windows.h>

#include <cstring>

namespace msnd {

namespace {

HFILE fileOf(void* user) { return *static_cast<int16_t*>(user); }

sf_count_t vioLength(void* user)
{
    HFILE f = fileOf(user);
    LONG at = _llseek(f, 0, 1);
    LONG end = _llseek(f, 0, 2);
    _llseek(f, at, 0);
    return end;
}

sf_count_t vioSeek(sf_count_t offset, int whence, void* user)
{
    return _llseek(fileOf(user), LONG(offset), whence);
}

sf_count_t vioRead(void* ptr, sf_count_t count, void* user)
{
    LONG got = _hread(fileOf(user), ptr, LONG(count));
    return got < 0 ? 0 : got;
}

sf_count_t vioWrite(const void* ptr, sf_count_t count, void* user)
{
    LONG put = _hwrite(fileOf(user), ptr, LONG(count));
    return put < 0 ? 0 : put;
}

sf_count_t vioTell(void* user) { return _llseek(fileOf(user), 0, 1); }

}  // namespace

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const char* path, const OutputFormat& fmt)
{
    static SF_VIRTUAL_IO vio = {vioLength, vioSeek, vioRead, vioWrite, vioTell};
    close();
    file_ = _lcreat(path, 0);
    if (file_ == HFILE_ERROR)
        return false;
    SF_INFO info;
    memset(&info, 0, sizeof info);
    info.samplerate = int(fmt.rate);
    info.channels = fmt.channels;
    info.format = SF_FORMAT_WAV | (fmt.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    sf_ = sf_open_virtual(&vio, SFM_WRITE, &info, &file_);
    if (!sf_) {
        _lclose(file_);
        file_ = -1;
        return false;
    }
    frameBytes_ = fmt.frameBytes();
    return true;
}

void WavWriter::write(const void* data, long frames)
{
    // The frames are already in the file's own layout: 8-bit unsigned or
    // 16-bit little-endian.
    if (sf_)
        sf_write_raw(sf_, data, sf_count_t(frames) * frameBytes_);
}

void WavWriter::close()
{
    if (sf_) {
        sf_close(sf_);
        sf_ = nullptr;
    }
    if (file_ != -1) {
        _lclose(file_);
        file_ = -1;
    }
}

}  // namespace msnd
