// The pixels of a bitmap or an icon. One loaded from a resource keeps the
// resource's bytes and decodes them when first drawn: a run whose windows
// nobody sees never decodes them. Its shape is read from the headers at
// once, so GetObject answers without the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gdi/surface.h"

namespace win16::gdi {

class Picture {
public:
    enum class Format { Bmp, Ico };

    Picture() = default;
    // Not copied: the bytes may point into the picture's own copy.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // A picture the layer made itself.
    void set(Surface pixels, int bitsPerPixel);

    // A picture file's bytes; false (and the picture unchanged) when they
    // cannot be decoded. With `keepCopy` the bytes are copied, for a
    // module that may be freed before the picture; else they must outlive it.
    bool load(Format format, const uint8_t* data, size_t size, bool keepCopy);

    int width() const { return shape_.width; }
    int height() const { return shape_.height; }
    int bitsPerPixel() const { return shape_.bitsPerPixel; }
    bool decoded() const { return data_ == nullptr; }

    // The pixels, decoded now if they are not yet.
    Surface& pixels();

private:
    ImageShape shape_;
    Format format_ = Format::Bmp;
    const uint8_t* data_ = nullptr;  // the bytes not yet decoded
    size_t size_ = 0;
    std::vector<uint8_t> copy_;      // holds them with keepCopy
    Surface pixels_;
};

}  // namespace win16::gdi
