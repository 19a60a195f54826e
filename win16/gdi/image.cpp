// Image files: .bmp and .ico decoding (the resources' pictures) and PNG
// writing (snapshots). The decoders read outside input: every offset and
// size is checked against the data before it is used.
#include <dlfcn.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "gdi/surface.h"

namespace win16::gdi {

namespace {

// Limits both sides of a decoded picture, which keeps the int arithmetic on pixel positions small:
// the last pixel of a 32-bit row starts at 16383 * 4 = 65532.
constexpr int kMaxSide = 16384;

// Builds the value byte by byte, so neither alignment nor the host's byte order matters. The
// caller must have checked that the bytes exist.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

Rgba rgb(uint8_t r, uint8_t g, uint8_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// The count of 1-bits above the lowest one of a mask, and its shift.
void maskShape(uint32_t mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    // A zero mask must leave here, since the first loop below would never find a set bit.
    if (!mask)
        return;
    // For the mask 0x03E0 this gives a shift of 5, and the next loop counts 5 bits. Counting ends
    // at the first gap.
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

// Scales a masked value to 0 to 255 with rounding. In a 5-bit field the maximum is 31, so 16
// becomes (16 * 255 + 15) / 31 = 132 and 31 becomes 255. A zero mask gives 0.
uint8_t field(uint32_t v, uint32_t mask)
{
    int shift, bits;
    maskShape(mask, shift, bits);
    if (!bits)
        return 0;
    uint32_t x = (v & mask) >> shift;
    // Shifting a 32-bit value by 32 is undefined, so a full-width mask is handled separately.
    uint32_t max = (bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1);
    return static_cast<uint8_t>((static_cast<uint64_t>(x) * 255 + max / 2) / max);
}

// A device-independent bitmap: header at `hdr` (core or info header),
// `avail` bytes from there to the end of the data; the pixels at `bits`
// (bytes from the data start checked by the caller). `rows` overrides the
// header's height (icons store twice the height).
struct Dib {
    int width = 0, height = 0;  // height > 0
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // r g b a for bit fields
    std::vector<Rgba> palette;
    size_t headerSize = 0;  // header + masks + palette
};

// Fills d from the avail bytes at p. After success, the size, depth and compression are ones
// decodePixels can handle, and headerSize is at most avail. After a failure d may be half filled.
bool readDibHeader(const uint8_t* p, size_t avail, Dib& d)
{
    if (avail < 12)
        return false;
    uint32_t hsize = le32(p);
    bool core = hsize == 12;
    // At least 16 bytes are needed because the fields up to the depth, which ends at byte 16, are
    // read without a further check.
    if (!core && (hsize < 16 || hsize > avail))
        return false;
    int64_t w, h;
    if (core) {
        w = le16(p + 4);
        h = static_cast<int16_t>(le16(p + 6));
        d.bpp = le16(p + 10);
        if (le16(p + 8) != 1)
            return false;
    } else {
        w = static_cast<int32_t>(le32(p + 4));
        h = static_cast<int32_t>(le32(p + 8));
        if (le16(p + 12) != 1)
            return false;
        d.bpp = le16(p + 14);
        // A header shorter than 20 bytes has no compression field and counts as uncompressed.
        d.compression = hsize >= 20 ? le32(p + 16) : 0;
    }
    // A negative height is allowed and means that the rows run from top to bottom; the sign moves
    // into topDown below.
    if (w <= 0 || h == 0 || w > kMaxSide || h > kMaxSide || h < -kMaxSide)
        return false;
    d.width = static_cast<int>(w);
    d.topDown = h < 0;
    d.height = static_cast<int>(h < 0 ? -h : h);
    size_t pos = hsize;
    switch (d.bpp) {
    case 1: case 4: case 8: case 24: case 32: break;
    case 16: break;
    default: return false;
    }
    if (d.compression == 3) {  // bit fields: masks follow a 40-byte header, or lie inside a larger one
        if (core || (d.bpp != 16 && d.bpp != 32))
            return false;
        // A header of 52 bytes holds three masks at offset 40, and one of 56 or more holds the
        // alpha mask as well.
        if (hsize >= 52) {
            for (int i = 0; i < (hsize >= 56 ? 4 : 3); ++i)
                d.masks[i] = le32(p + 40 + 4 * i);
        } else {
            if (avail < pos + 12)
                return false;
            for (int i = 0; i < 3; ++i)
                d.masks[i] = le32(p + pos + 4 * i);
            // Masks outside the header push the pixels 12 bytes further on.
            pos += 12;
        }
    } else if (d.compression != 0) {
        return false;  // run-length encoded pictures are not supported
    } else if (d.bpp == 16) {
        d.masks[0] = 0x7C00;
        d.masks[1] = 0x03E0;
        d.masks[2] = 0x001F;
    }
    if (d.bpp <= 8) {
        uint32_t used = core ? 0 : (hsize >= 36 ? le32(p + 32) : 0);
        // A stored count of 0 means the full palette, 16 entries at 4 bits. The limit of 256 also
        // keeps the size computed below small.
        uint32_t n = used ? used : (1u << d.bpp);
        if (n > 256)
            return false;
        size_t entry = core ? 3 : 4;
        if (avail < pos + n * entry)
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = p + pos + i * entry;
            // Palette entries are stored blue, green, red.
            d.palette.push_back(rgb(e[2], e[1], e[0]));
        }
        pos += n * entry;
    }
    d.headerSize = pos;
    return true;
}

// Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 240 bits, which take 8 words or
// 32 bytes.
size_t rowBytes(int width, int bpp) { return ((static_cast<size_t>(width) * bpp + 31) / 32) * 4; }

// Decodes `rows` rows of pixels at `bits` (`avail` bytes) into out.
bool decodePixels(const Dib& d, const uint8_t* bits, size_t avail, int rows, Surface& out)
{
    size_t stride = rowBytes(d.width, d.bpp);
    // This one check covers the pixel reads below, so the loops do none of their own. It relies on
    // a header that readDibHeader accepted.
    if (stride * static_cast<size_t>(rows) > avail)
        return false;
    out = Surface(d.width, rows, kBlack);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* row = bits + stride * r;
        // Without topDown the first stored row is the bottom one: of 3 rows, row 0 goes to y 2.
        int y = d.topDown ? r : rows - 1 - r;
        for (int x = 0; x < d.width; ++x) {
            Rgba c;
            if (d.bpp <= 8) {
                int perByte = 8 / d.bpp;
                // The leftmost pixel sits in the highest bits. At 4 bits, x 3 is in byte 1 with
                // shift 0, the low half.
                unsigned byte = row[x / perByte];
                unsigned shift = (perByte - 1 - x % perByte) * d.bpp;
                unsigned idx = (byte >> shift) & ((1u << d.bpp) - 1);
                // The palette may be shorter than the index range, so an index past its end
                // becomes black.
                c = idx < d.palette.size() ? d.palette[idx] : kBlack;
            } else if (d.bpp == 24) {
                const uint8_t* q = row + x * 3;
                c = rgb(q[2], q[1], q[0]);
            } else if (d.bpp == 16) {
                uint32_t v = le16(row + x * 2);
                c = rgb(field(v, d.masks[0]), field(v, d.masks[1]), field(v, d.masks[2]));
            } else if (d.compression == 3) {
                uint32_t v = le32(row + x * 4);
                c = rgb(field(v, d.masks[0]), field(v, d.masks[1]), field(v, d.masks[2]));
                if (d.masks[3])
                    c = (c & 0x00FFFFFFu) | (static_cast<uint32_t>(field(v, d.masks[3])) << 24);
            } else {
                const uint8_t* q = row + x * 4;
                // the fourth byte: alpha in an icon, unused in a plain bitmap
                c = (static_cast<uint32_t>(q[3]) << 24) | (q[2] << 16) | (q[1] << 8) | q[0];
            }
            out.setPixel(x, y, c);
        }
    }
    return true;
}

// libpng, loaded at the first snapshot: most runs write none, and linking
// it would map it and zlib into every process.
struct PngApi {
    decltype(&png_create_write_struct) createWrite = nullptr;
    decltype(&png_create_info_struct) createInfo = nullptr;
    decltype(&png_set_longjmp_fn) setLongjmp = nullptr;
    decltype(&png_init_io) initIo = nullptr;
    decltype(&png_set_IHDR) setIhdr = nullptr;
    decltype(&png_write_info) writeInfo = nullptr;
    decltype(&png_write_row) writeRow = nullptr;
    decltype(&png_write_end) writeEnd = nullptr;
    decltype(&png_destroy_write_struct) destroyWrite = nullptr;
};

template <typename Fn>
bool take(void* lib, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(::dlsym(lib, name));
    return fn != nullptr;
}

const PngApi* pngApi()
{
    static const PngApi* api = [] () -> const PngApi* {
        static_assert(PNG_LIBPNG_VER_SONUM == 16, "the library's file name below follows its version");
        void* lib = ::dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return nullptr;
        static PngApi a;
        if (take(lib, "png_create_write_struct", a.createWrite) && take(lib, "png_create_info_struct", a.createInfo) &&
            take(lib, "png_set_longjmp_fn", a.setLongjmp) && take(lib, "png_init_io", a.initIo) &&
            take(lib, "png_set_IHDR", a.setIhdr) && take(lib, "png_write_info", a.writeInfo) &&
            take(lib, "png_write_row", a.writeRow) && take(lib, "png_write_end", a.writeEnd) &&
            take(lib, "png_destroy_write_struct", a.destroyWrite))
            return &a;
        ::dlclose(lib);
        return nullptr;
    }();
    return api;
}

}  // namespace

namespace {

// A checked .bmp: its header, where its pixels start and how many bytes
// follow them. Checked means decodePixels cannot refuse it.
struct BmpLayout {
    Dib d;
    uint32_t offBits = 0;
};

bool layoutBmp(const uint8_t* data, size_t size, BmpLayout& l)
{
    if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M')
        return false;
    l.offBits = le32(data + 10);
    if (!readDibHeader(data + 14, size - 14, l.d))
        return false;
    if (l.offBits < 14 + l.d.headerSize || l.offBits > size)
        l.offBits = static_cast<uint32_t>(14 + l.d.headerSize);  // some writers leave the offset 0
    return rowBytes(l.d.width, l.d.bpp) * static_cast<size_t>(l.d.height) <= size - l.offBits;
}

// A checked .ico: its first image's header and where its colour part and
// its mask lie within the image's `bytes`.
struct IcoLayout {
    Dib d;
    const uint8_t* img = nullptr;
    uint32_t bytes = 0;
    int rows = 0;        // the picture's height: half the header's
    size_t colour = 0;   // bytes of the colour part
    bool haveMask = false;
    bool hasAlpha = false;
};

bool layoutIco(const uint8_t* data, size_t size, IcoLayout& l)
{
    // ICONDIR (reserved 0, type 1 icon / 2 cursor, count), then 16-byte entries
    if (!data || size < 6 + 16 || le16(data) != 0 || (le16(data + 2) != 1 && le16(data + 2) != 2) ||
        le16(data + 4) == 0)
        return false;
    const uint8_t* e = data + 6;
    uint32_t bytes = le32(e + 8), offset = le32(e + 12);
    if (offset >= size || bytes > size - offset)
        return false;
    l.img = data + offset;
    l.bytes = bytes;
    Dib& d = l.d;
    if (!readDibHeader(l.img, bytes, d) || d.topDown || d.height % 2 || d.compression == 3)
        return false;
    l.rows = d.height / 2;
    const size_t stride = rowBytes(d.width, d.bpp);
    l.colour = stride * l.rows;
    if (d.headerSize > bytes || l.colour > bytes - d.headerSize)
        return false;
    // a 32-bit image keeps alpha in each pixel's fourth byte
    l.hasAlpha = false;
    if (d.bpp == 32)
        for (int r = 0; r < l.rows && !l.hasAlpha; ++r)
            for (int x = 0; x < d.width && !l.hasAlpha; ++x)
                l.hasAlpha = l.img[d.headerSize + stride * r + x * 4 + 3] != 0;
    l.haveMask = bytes - d.headerSize - l.colour >= rowBytes(d.width, 1) * l.rows;
    return l.haveMask || l.hasAlpha;
}

}  // namespace

bool inspectBmp(const uint8_t* data, size_t size, ImageShape& out)
{
    BmpLayout l;
    if (!layoutBmp(data, size, l))
        return false;
    out = ImageShape{l.d.width, l.d.height, l.d.bpp};
    return true;
}

bool inspectIco(const uint8_t* data, size_t size, ImageShape& out)
{
    IcoLayout l;
    if (!layoutIco(data, size, l))
        return false;
    out = ImageShape{l.d.width, l.rows, l.d.bpp};
    return true;
}

bool decodeBmp(const uint8_t* data, size_t size, Surface& out, int& bitsPerPixel)
{
    BmpLayout l;
    if (!layoutBmp(data, size, l))
        return false;
    const Dib& d = l.d;
    Surface s;
    if (!decodePixels(d, data + l.offBits, size - l.offBits, d.height, s))
        return false;
    if (d.bpp == 32 && !(d.compression == 3 && d.masks[3])) {
        // a plain 32-bit bitmap has no alpha
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x)
                s.setPixel(x, y, s.pixel(x, y) | 0xFF000000u);
    }
    out = std::move(s);
    bitsPerPixel = d.bpp;
    return true;
}

bool decodeIco(const uint8_t* data, size_t size, Surface& out, int& bitsPerPixel)
{
    IcoLayout l;
    if (!layoutIco(data, size, l))
        return false;
    const Dib& d = l.d;
    const int h = l.rows;
    Surface s;
    if (!decodePixels(d, l.img + d.headerSize, l.bytes - d.headerSize, h, s))
        return false;
    // the AND mask: 1 is transparent; a 32-bit image with alpha may omit it
    const uint8_t* mask = l.img + d.headerSize + l.colour;
    size_t maskStride = rowBytes(d.width, 1);
    for (int r = 0; r < h; ++r) {
        int y = h - 1 - r;
        for (int x = 0; x < d.width; ++x) {
            Rgba c = s.pixel(x, y);
            bool transparent = l.haveMask && (mask[maskStride * r + x / 8] & (0x80 >> (x % 8)));
            if (l.hasAlpha)
                c = transparent ? (c & 0x00FFFFFFu) : c;
            else
                c = transparent ? (c & 0x00FFFFFFu) : (c | 0xFF000000u);
            s.setPixel(x, y, c);
        }
    }
    out = std::move(s);
    bitsPerPixel = d.bpp;
    return true;
}

bool writePng(const Surface& s, const std::string& path)
{
    if (s.width() <= 0 || s.height() <= 0)
        return false;
    const PngApi* api = pngApi();
    if (!api)
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = api->createWrite(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? api->createInfo(png) : nullptr;
    std::vector<uint8_t> row(static_cast<size_t>(s.width()) * 4);
    bool ok = false;
    if (png && info && !setjmp(*api->setLongjmp(png, std::longjmp, sizeof(std::jmp_buf)))) {
        api->initIo(png, f);
        api->setIhdr(png, info, s.width(), s.height(), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        api->writeInfo(png, info);
        for (int y = 0; y < s.height(); ++y) {
            for (int x = 0; x < s.width(); ++x) {
                Rgba c = s.pixels()[static_cast<size_t>(y) * s.width() + x];
                row[x * 4 + 0] = static_cast<uint8_t>(c >> 16);
                row[x * 4 + 1] = static_cast<uint8_t>(c >> 8);
                row[x * 4 + 2] = static_cast<uint8_t>(c);
                row[x * 4 + 3] = static_cast<uint8_t>(c >> 24);
            }
            api->writeRow(png, row.data());
        }
        api->writeEnd(png, nullptr);
        ok = true;
    }
    if (png)
        api->destroyWrite(&png, info ? &info : nullptr);
    ok = (std::fclose(f) == 0) && ok;
    if (!ok)
        std::remove(path.c_str());
    return ok;
}

}  // namespace win16::gdi
