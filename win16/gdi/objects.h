// The GDI objects behind the 16-bit handles: bitmaps, icons and device
// contexts, in one table so that DeleteObject and SelectObject can tell a
// bitmap from a DC by its handle alone.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "core/handle_table.h"
#include "gdi/dc.h"
#include "gdi/picture.h"
#include "gdi/surface.h"

namespace win16::gdi {

struct GdiObject {
    enum Kind { Bitmap, Icon, DeviceContext } kind;
    explicit GdiObject(Kind k) : kind(k) {}

    // Bitmap and Icon
    Picture picture;
    std::string name;   // the resource name it was loaded by
    bool stock = false; // never deleted
    HDC selectedInto = 0;

    // DeviceContext
    Surface* target = nullptr;  // a window's surface; null for a memory DC
    Point origin;
    Rect clip;
    int controlId = -1;
    bool iconic = false;
    HBITMAP bitmap = 0;  // a memory DC's selected bitmap
};

class Objects {
public:
    static Objects& instance();

    HANDLE add(std::unique_ptr<GdiObject> obj) { return table_.add(std::move(obj)); }
    GdiObject* get(HANDLE h, GdiObject::Kind kind) const;
    std::unique_ptr<GdiObject> remove(HANDLE h) { return table_.remove(h); }

    // The 1 x 1 bitmap a new memory DC holds before a bitmap is selected.
    HBITMAP defaultBitmap();
    HICON stockIcon(uint16_t id);

    // The surface a DC draws into, null when it has none.
    Surface* surfaceOf(GdiObject& dc) const;

private:
    HandleTable<GdiObject> table_{handle_range::kGdiObject};
    HBITMAP defaultBitmap_ = 0;
    HICON stockIcons_[5] = {0, 0, 0, 0, 0};
};

}  // namespace win16::gdi
