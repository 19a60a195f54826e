// A WAV file written through libsndfile over the layer's file calls
// (_lcreat, _lwrite, _llseek), so the path is a DOS path.
#pragma once

#include <cstdint>

#include "output.h"

struct sf_private_tag;

namespace msnd {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const char* path, const OutputFormat& fmt);
    void write(const void* data, long frames);
    // Completes the header; the destructor does it too.
    void close();

private:
    sf_private_tag* sf_ = nullptr;
    int16_t file_ = -1;
    int frameBytes_ = 0;
};

}  // namespace msnd
