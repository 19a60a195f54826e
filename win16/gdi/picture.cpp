/*
 * Holds a picture as undecoded file bytes or as pixels: a non-null data_ marks the first state,
 * and the first pixels() call after a load ends it.
 */
#include "gdi/picture.h"

#include <utility>

namespace win16::gdi {

void Picture::set(Surface pixels, int bitsPerPixel)
{
    // Taken before the move below, while pixels still holds its image.
    shape_ = ImageShape{pixels.width(), pixels.height(), bitsPerPixel};
    pixels_ = std::move(pixels);
    data_ = nullptr;
    size_ = 0;
    copy_.clear();
}

bool Picture::load(Format format, const uint8_t* data, size_t size, bool keepCopy)
{
    ImageShape shape;
    // Inspecting into a local keeps the old picture intact on failure.
    if (!(format == Format::Bmp ? inspectBmp(data, size, shape) : inspectIco(data, size, shape)))
        return false;
    shape_ = shape;
    format_ = format;
    pixels_ = Surface();
    if (keepCopy) {
        copy_.assign(data, data + size);
        data = copy_.data();
    } else {
        copy_.clear();
    }
    data_ = data;
    size_ = size;
    return true;
}

Surface& Picture::pixels()
{
    if (data_) {
        int bpp = 0;
        // The headers were checked at the load: the decoding succeeds.
        if (format_ == Format::Bmp)
            decodeBmp(data_, size_, pixels_, bpp);
        else
            decodeIco(data_, size_, pixels_, bpp);
        data_ = nullptr;
        size_ = 0;
        // Swapping with an empty vector frees the copy's memory; clear() would keep its capacity.
        std::vector<uint8_t>().swap(copy_);
    }
    return pixels_;
}

}  // namespace win16::gdi
