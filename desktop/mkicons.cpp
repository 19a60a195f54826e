// mkicons ICON.ico OUT.png SIZE: the icon's first image as a SIZE x SIZE PNG,
// scaled by a whole factor with nearest-neighbour pixels, so that the
// 32 x 32 picture stays crisp at every size of the desktop's icon theme.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "gdi/surface.h"

using win16::gdi::Surface;

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: mkicons ICON.ico OUT.png SIZE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Surface icon;
    int bpp = 0;
    if (data.empty() || !win16::gdi::decodeIco(data.data(), data.size(), icon, bpp)) {
        std::fprintf(stderr, "mkicons: %s is no icon that can be read\n", argv[1]);
        return 1;
    }
    int size = std::atoi(argv[3]);
    int w = icon.width(), h = icon.height();
    bool whole = size > 0 && w == h && (size >= w ? size % w == 0 : w % size == 0);
    if (!whole) {
        std::fprintf(stderr, "mkicons: %d is no whole multiple or fraction of the icon's %d x %d\n", size, w, h);
        return 1;
    }
    Surface out(size, size, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            out.setPixel(x, y, icon.pixel(x * w / size, y * h / size));
    if (!win16::gdi::writePng(out, argv[2])) {
        std::fprintf(stderr, "mkicons: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
