// Dropped files: the HDROP block and the calls that read it.
//
// The block is a global memory block: a header (a mark that tells it from
// other blocks, the offset of the first path, the drop point in the
// receiver's client pixels, whether the point lay outside the client area),
// then the DOS paths, each ending in NUL, and an empty string after the last.
#include "user/drop.h"

#include <shellapi.h>
#include <win16ext.h>

#include <cstdio>
#include <cstring>

#include "user/message.h"
#include "user/window.h"

namespace win16::user {

namespace {

constexpr uint16_t kDropMagic = 0x5044;  // "DP"

struct DropHeader {
    uint16_t magic;
    uint16_t namesOffset;
    int16_t x, y;
    uint16_t nonClient;
};

// The first path of a locked block; null when it is no drop block.
const char* firstName(const char* block, uint64_t size)
{
    if (!block || size < sizeof(DropHeader) + 1)
        return nullptr;
    DropHeader h;
    std::memcpy(&h, block, sizeof h);
    if (h.magic != kDropMagic || h.namesOffset < sizeof(DropHeader) || h.namesOffset >= size || block[size - 1] != 0)
        return nullptr;
    return block + h.namesOffset;
}

HWND acceptingWindow(HWND top, int x, int y)
{
    HWND h = childAt(top, x, y);
    if (!h)
        h = top;
    for (Window* w = getWindow(h); w; w = getWindow(w->parent))
        if (w->acceptsFiles)
            return w->hwnd;
    return 0;
}

}  // namespace

bool dropFiles(HWND top, int x, int y, const std::vector<std::string>& hostPaths)
{
    Window* t = getWindow(top);
    if (!t || !t->enabled || t->destroying)
        return false;
    HWND to = acceptingWindow(top, x, y);
    if (!to)
        return false;
    std::string names;
    for (const std::string& host : hostPaths) {
        char dos[260];
        if (W16DosPath(host.c_str(), dos, sizeof dos))
            names.append(dos).push_back('\0');
        else
            std::fprintf(stderr,
                         "win16: dropped file \"%s\" has no DOS name (it lies outside every drive, or the "
                         "name is too long); it is left out\n",
                         host.c_str());
    }
    if (names.empty())
        return false;
    names.push_back('\0');

    gdi::Rect r = clientOnSurface(to);
    DropHeader h{kDropMagic, sizeof(DropHeader), static_cast<int16_t>(x - r.left), static_cast<int16_t>(y - r.top), 0};
    h.nonClient = h.x < 0 || h.y < 0 || h.x >= r.width() || h.y >= r.height() ? 1 : 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof h + names.size());
    char* p = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (!p) {
        if (block)
            GlobalFree(block);
        return false;
    }
    std::memcpy(p, &h, sizeof h);
    std::memcpy(p + sizeof h, names.data(), names.size());
    GlobalUnlock(block);
    postMessage(to, WM_DROPFILES, block, 0);
    return true;
}

}  // namespace win16::user

using namespace win16::user;

W16API void WINAPI DragAcceptFiles(HWND hwnd, BOOL fAccept)
{
    if (Window* w = getWindow(hwnd))
        w->acceptsFiles = fAccept != FALSE;
}

W16API UINT WINAPI DragQueryFile(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cb)
{
    const char* block = static_cast<const char*>(GlobalLock(hDrop));
    const char* name = firstName(block, GlobalSize(hDrop));
    UINT result = 0;
    UINT index = 0;
    for (; name && *name; name += std::strlen(name) + 1, index++) {
        if (iFile != 0xFFFF && index == iFile)
            break;
    }
    if (!name) {
        result = 0;
    } else if (iFile == 0xFFFF) {
        result = static_cast<UINT>(index);
    } else if (*name) {
        size_t len = std::strlen(name);
        result = static_cast<UINT>(len);
        if (lpszFile && cb > 0) {
            size_t n = std::min<size_t>(len, cb - 1);
            std::memcpy(lpszFile, name, n);
            lpszFile[n] = 0;
            result = static_cast<UINT>(n);
        }
    }
    if (block)
        GlobalUnlock(hDrop);
    return result;
}

W16API BOOL WINAPI DragQueryPoint(HDROP hDrop, POINT FAR* lppt)
{
    const char* block = static_cast<const char*>(GlobalLock(hDrop));
    BOOL inClient = FALSE;
    if (firstName(block, GlobalSize(hDrop))) {
        DropHeader h;
        std::memcpy(&h, block, sizeof h);
        if (lppt) {
            lppt->x = h.x;
            lppt->y = h.y;
        }
        inClient = h.nonClient ? FALSE : TRUE;
    }
    if (block)
        GlobalUnlock(hDrop);
    return inClient;
}

W16API void WINAPI DragFinish(HDROP hDrop)
{
    // Only a drop block is freed: another handle passed by mistake stays.
    const char* block = static_cast<const char*>(GlobalLock(hDrop));
    bool drop = firstName(block, GlobalSize(hDrop)) != nullptr;
    if (block)
        GlobalUnlock(hDrop);
    if (drop)
        GlobalFree(hDrop);
}
