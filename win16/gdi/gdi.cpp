// The C-linkage GDI calls (bitmaps, device contexts, blits, icons) and the
// layer-internal DC calls of dc.h, over the object table of objects.h.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/resources.h"
#include "core/trace.h"
#include "gdi/dc.h"
#include "gdi/look.h"
#include "gdi/objects.h"
#include "gdi/widgets.h"
#include "kernel/module.h"

namespace win16::gdi {

// Built at the first call and shared by the GDI calls below, so a handle means the same object to
// each of them.
Objects& Objects::instance()
{
    static Objects objects;
    return objects;
}

// A handle of the wrong kind gives null just like a bad one, so callers need a single check.
GdiObject* Objects::get(HANDLE h, GdiObject::Kind kind) const
{
    GdiObject* o = table_.get(h);
    return o && o->kind == kind ? o : nullptr;
}

// The 1 x 1 black bitmap that a new memory DC starts with, made at first use. The stock mark lets
// several DCs hold it at once and makes DeleteObject refuse it, which keeps the remembered handle
// valid.
HBITMAP Objects::defaultBitmap()
{
    if (!defaultBitmap_) {
        auto bm = std::make_unique<GdiObject>(GdiObject::Bitmap);
        bm->picture.set(Surface(1, 1, kBlack), 1);
        bm->stock = true;
        defaultBitmap_ = add(std::move(bm));
    }
    return defaultBitmap_;
}

// Ids 32512 to 32516 map to slots 0 to 4, and each icon is drawn when first asked for. Later calls
// give the same handle, so the icon must never be removed from the table; the stock mark makes
// DestroyIcon refuse it.
HICON Objects::stockIcon(uint16_t id)
{
    if (id < 32512 || id > 32516)
        return 0;
    HICON& h = stockIcons_[id - 32512];
    if (!h) {
        auto icon = std::make_unique<GdiObject>(GdiObject::Icon);
        icon->picture.set(makeStockIcon(id), 4);
        icon->name = "#" + std::to_string(id);
        icon->stock = true;
        h = add(std::move(icon));
    }
    return h;
}

// A window DC has its target set and a memory DC goes through its bitmap. The bitmap is held as a
// handle and looked up each time, so one that is no longer in the table gives null and not a
// dangling pointer.
Surface* Objects::surfaceOf(GdiObject& dc) const
{
    if (dc.target)
        return dc.target;
    GdiObject* bm = get(dc.bitmap, GdiObject::Bitmap);
    return bm ? &bm->picture.pixels() : nullptr;
}

namespace {

Objects& objects() { return Objects::instance(); }

// A resource named by number carries that number in the pointer value itself, so it must be tested
// before the text is read. Number 5 becomes "#5".
std::string resourceName(LPCSTR name)
{
    if (!name)
        return "";
    if (IS_INTRESOURCE(name))
        return "#" + std::to_string(LOWORD(name));
    return name;
}

// A window DC's clip, set on its surface for the length of one call.
struct DCClip {
    // The guard stays empty for a memory DC, so no clip is set for it.
    DCClip(Surface& s, const GdiObject& dc)
    {
        if (dc.target)
            guard.emplace(s, dc.clip);
    }
    std::optional<ClipGuard> guard;
};

// Null means that the operation writes no trace line, although blt may still carry it out.
const char* ropName(DWORD rop)
{
    switch (rop) {
    case SRCCOPY: return "SRCCOPY";
    case NOTSRCCOPY: return "NOTSRCCOPY";
    default: return nullptr;
    }
}

constexpr DWORD kDstInvert = 0x00550009;

// A window that paints nothing now has no pixels: its DC draws nowhere,
// and the picture drawn from is not decoded for it.
bool drawsNowhere(const Surface& s) { return s.width() == 0 || s.height() == 0; }

// A library's pictures outlive it when it is freed first; the program's
// module lasts the whole run.
bool mayBeFreed(HINSTANCE inst) { return inst != programInstance(); }

// The common body of BitBlt and StretchBlt. Operations that need no source are finished before
// `src` is looked up, so a program may pass 0 for it there. A negative width or height mirrors the
// picture: x 20 with cx -10 gives left 20 and right 10. An unusable DC or an unsupported operation
// gives false.
bool blt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy, DWORD rop)
{
    GdiObject* d = objects().get(dst, GdiObject::DeviceContext);
    Surface* ds = d ? objects().surfaceOf(*d) : nullptr;
    if (!ds)
        return false;
    // This counts as success and comes before the source is looked at, so a bad source handle goes
    // unreported here and no trace line is written.
    if (drawsNowhere(*ds))
        return true;
    DCClip clip(*ds, *d);
    Rect to{d->origin.x + x, d->origin.y + y, d->origin.x + x + cx, d->origin.y + y + cy};
    if (rop == BLACKNESS || rop == WHITENESS) {
        // Mirrored edges are put in order, since a fill looks the same either way round.
        Rect r{std::min(to.left, to.right), std::min(to.top, to.bottom), std::max(to.left, to.right),
               std::max(to.top, to.bottom)};
        ds->fillRect(r, rop == BLACKNESS ? kBlack : kWhite);
        return true;
    }
    if (rop == kDstInvert) {
        ds->invertRect({std::min(to.left, to.right), std::min(to.top, to.bottom), std::max(to.left, to.right),
                        std::max(to.top, to.bottom)});
        return true;
    }
    GdiObject* s = objects().get(src, GdiObject::DeviceContext);
    Surface* ss = s ? objects().surfaceOf(*s) : nullptr;
    if (!ss)
        return false;
    Rect from{s->origin.x + sx, s->origin.y + sy, s->origin.x + sx + scx, s->origin.y + sy + scy};
    if (rop == SRCCOPY || rop == NOTSRCCOPY) {
        ds->stretchBlt(to, *ss, from, rop == NOTSRCCOPY);
    } else if (rop == SRCINVERT || rop == SRCAND || rop == SRCPAINT) {
        // scale the source into a scratch picture, then combine it pixel by pixel
        int w = std::abs(cx), h = std::abs(cy);
        Surface tmp(w, h, kBlack);
        // The mirroring happens in this step, so the loop below can run from the top left corner.
        // With cx -8, w is 8 and the target runs from 8 to 0, which leaves the scratch picture
        // already flipped.
        tmp.stretchBlt({cx < 0 ? w : 0, cy < 0 ? h : 0, cx < 0 ? 0 : w, cy < 0 ? 0 : h}, *ss, from, false);
        int left = std::min(to.left, to.right), top = std::min(to.top, to.bottom);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                Rgba a = ds->pixel(left + i, top + j), b = tmp.pixel(i, j);
                Rgba c = rop == SRCINVERT ? (a ^ b) : rop == SRCAND ? (a & b) : (a | b);
                // The top byte is forced to FF because the operation works on it too: XOR of two
                // pixels that both have FF there would leave 0.
                ds->setPixel(left + i, top + j, c | 0xFF000000u);
            }
    } else {
        return false;
    }
    // an owner-drawn control's picture, for the automation trace
    const char* name = ropName(rop);
    // A source that is itself a window DC has no bitmap to name, so it is left out of the trace.
    GdiObject* bm = s->target ? nullptr : objects().get(s->bitmap, GdiObject::Bitmap);
    if (d->controlId >= 0 && name && bm && !bm->name.empty())
        Trace::instance().event("draw", std::to_string(d->controlId) + " " + Trace::quote(bm->name) + " " + name);
    return true;
}

}  // namespace

// The DC keeps the bare pointer and leaves its bitmap handle unset; a set target is what marks it
// as a window DC in the calls below. No surface gives handle 0.
HDC createSurfaceDC(Surface* surface, Point origin, const Rect& clip, int controlId)
{
    if (!surface)
        return 0;
    auto dc = std::make_unique<GdiObject>(GdiObject::DeviceContext);
    dc->target = surface;
    dc->origin = origin;
    dc->clip = clip;
    dc->controlId = controlId;
    return objects().add(std::move(dc));
}

Rect surfaceClip(HDC dc)
{
    GdiObject* d = objects().get(dc, GdiObject::DeviceContext);
    return d && d->target ? d->clip : Rect{};
}

void releaseSurfaceDC(HDC dc)
{
    if (objects().get(dc, GdiObject::DeviceContext))
        DeleteDC(dc);
}

void setIconic(HDC dc, bool iconic)
{
    if (GdiObject* d = objects().get(dc, GdiObject::DeviceContext))
        d->iconic = iconic;
}

Surface* dcSurface(HDC dc)
{
    GdiObject* d = objects().get(dc, GdiObject::DeviceContext);
    return d ? objects().surfaceOf(*d) : nullptr;
}

const Surface* bitmapSurface(HBITMAP bitmap)
{
    GdiObject* b = objects().get(bitmap, GdiObject::Bitmap);
    return b ? &b->picture.pixels() : nullptr;
}

const Surface* iconSurface(HICON icon)
{
    GdiObject* i = objects().get(icon, GdiObject::Icon);
    return i ? &i->picture.pixels() : nullptr;
}

std::string bitmapName(HBITMAP bitmap)
{
    GdiObject* b = objects().get(bitmap, GdiObject::Bitmap);
    return b ? b->name : std::string();
}

std::string iconName(HICON icon)
{
    GdiObject* i = objects().get(icon, GdiObject::Icon);
    return i ? i->name : std::string();
}

// An id that is not stock gives handle 0, which is never in the table, so the lookup ends in null.
const Surface* stockIcon(uint16_t id) { return iconSurface(objects().stockIcon(id)); }

}  // namespace win16::gdi

using win16::gdi::GdiObject;
using win16::gdi::Objects;
using win16::gdi::Surface;

// Each call decodes into a new object with a handle of its own, which the program gives back with
// DeleteObject. The object enters the table only after loading has worked, so a failure leaves
// nothing behind.
W16API HBITMAP WINAPI LoadBitmap(HINSTANCE inst, LPCSTR name)
{
    const win16::res::Entry* e = win16::findResource(inst, win16::res::kBitmap, name);
    if (!e)
        return 0;
    auto bm = std::make_unique<GdiObject>(GdiObject::Bitmap);
    if (!bm->picture.load(win16::gdi::Picture::Format::Bmp, static_cast<const uint8_t*>(e->data), e->size,
                          win16::gdi::mayBeFreed(inst)))
        return 0;
    bm->name = win16::gdi::resourceName(name);
    return Objects::instance().add(std::move(bm));
}

// The DC passed in is ignored. Starting with the default bitmap gives the new DC a surface to draw
// on before the program selects its own.
W16API HDC WINAPI CreateCompatibleDC(HDC)
{
    Objects& o = Objects::instance();
    HBITMAP def = o.defaultBitmap();
    auto dc = std::make_unique<GdiObject>(GdiObject::DeviceContext);
    dc->bitmap = def;
    return o.add(std::move(dc));
}

// Swaps the bitmap of a memory DC and returns the previous handle, which the program selects back
// later. `selectedInto` records the holder, and this call and DeleteDC must keep it in step with
// the DC's `bitmap`, because DeleteObject goes by it.
W16API HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ obj)
{
    Objects& o = Objects::instance();
    GdiObject* d = o.get(dc, GdiObject::DeviceContext);
    GdiObject* bm = o.get(obj, GdiObject::Bitmap);
    if (!d || !bm || d->target)
        return 0;  // only bitmaps, and only into memory DCs
    // This has to come before the next check, which would refuse a bitmap already held by this
    // same DC.
    if (obj == d->bitmap)
        return obj;
    if (bm->selectedInto && !bm->stock)
        return 0;  // a bitmap is selected into one DC at a time
    HBITMAP old = d->bitmap;
    // The outgoing bitmap is released so that it can be deleted or selected into another DC.
    if (GdiObject* prev = o.get(old, GdiObject::Bitmap))
        prev->selectedInto = 0;
    d->bitmap = obj;
    bm->selectedInto = dc;
    return old;
}

W16API BOOL WINAPI DeleteDC(HDC dc)
{
    Objects& o = Objects::instance();
    GdiObject* d = o.get(dc, GdiObject::DeviceContext);
    if (!d)
        return FALSE;
    // The bitmap outlives the DC and is only released. The comparison matters for the stock
    // bitmap, which many DCs share and whose mark may name another one.
    if (GdiObject* bm = o.get(d->bitmap, GdiObject::Bitmap))
        if (bm->selectedInto == dc)
            bm->selectedInto = 0;
    o.remove(dc);
    return TRUE;
}

W16API BOOL WINAPI DeleteObject(HGDIOBJ obj)
{
    Objects& o = Objects::instance();
    GdiObject* bm = o.get(obj, GdiObject::Bitmap);
    // a DC is deleted with DeleteDC; a selected or stock bitmap stays
    if (!bm || bm->stock || bm->selectedInto)
        return FALSE;
    // Taking the object out of the table also destroys it, as the returned owner is dropped at
    // once.
    o.remove(obj);
    return TRUE;
}

// Without a buffer it returns the size needed. Otherwise it copies as much of the structure as
// fits and returns that count, so a small `size` gets only the leading fields. The row size is
// rounded up to 16-bit words: 10 pixels of 4 bits give (40 + 15) / 16 * 2 = 6 bytes.
W16API int WINAPI GetObject(HGDIOBJ obj, int size, void* out)
{
    GdiObject* bm = Objects::instance().get(obj, GdiObject::Bitmap);
    if (!bm || size < 0)
        return 0;
    if (!out)
        return sizeof(BITMAP);
    BITMAP b{};
    b.bmType = 0;
    const win16::gdi::Picture& p = bm->picture;
    b.bmWidth = p.width();
    b.bmHeight = p.height();
    // rows of a device bitmap are whole 16-bit words
    b.bmWidthBytes = (p.width() * p.bitsPerPixel() + 15) / 16 * 2;
    b.bmPlanes = 1;
    b.bmBitsPixel = static_cast<BYTE>(p.bitsPerPixel());
    b.bmBits = nullptr;
    int n = std::min<int>(size, sizeof b);
    std::memcpy(out, &b, n);
    return n;
}

W16API BOOL WINAPI StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy,
                              DWORD rop)
{
    return win16::gdi::blt(dst, x, y, cx, cy, src, sx, sy, scx, scy, rop) ? TRUE : FALSE;
}

// The source takes the same width and height as the target, so nothing is scaled.
W16API BOOL WINAPI BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, DWORD rop)
{
    return win16::gdi::blt(dst, x, y, cx, cy, src, sx, sy, cx, cy, rop) ? TRUE : FALSE;
}

// Without an instance the name must be a number and the shared stock icon is returned. With one,
// each call makes a new icon that the program gives back with DestroyIcon.
W16API HICON WINAPI LoadIcon(HINSTANCE inst, LPCSTR name)
{
    Objects& o = Objects::instance();
    if (!inst)
        return IS_INTRESOURCE(name) ? o.stockIcon(LOWORD(name)) : 0;
    const win16::res::Entry* e = win16::findResource(inst, win16::res::kIcon, name);
    if (!e)
        return 0;
    auto icon = std::make_unique<GdiObject>(GdiObject::Icon);
    if (!icon->picture.load(win16::gdi::Picture::Format::Ico, static_cast<const uint8_t*>(e->data), e->size,
                            win16::gdi::mayBeFreed(inst)))
        return 0;
    icon->name = win16::gdi::resourceName(name);
    return o.add(std::move(icon));
}

W16API BOOL WINAPI DestroyIcon(HICON icon)
{
    Objects& o = Objects::instance();
    GdiObject* i = o.get(icon, GdiObject::Icon);
    // The table of stock icons still holds this handle and would hand it out again, so it must
    // stay valid.
    if (!i || i->stock)
        return FALSE;
    o.remove(icon);
    return TRUE;
}

W16API BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon)
{
    Objects& o = Objects::instance();
    GdiObject* d = o.get(dc, GdiObject::DeviceContext);
    GdiObject* i = o.get(icon, GdiObject::Icon);
    Surface* s = d ? o.surfaceOf(*d) : nullptr;
    if (!s || !i)
        return FALSE;
    if (!win16::gdi::drawsNowhere(*s)) {
        win16::gdi::DCClip clip(*s, *d);
        s->blendBlt(d->origin.x + x, d->origin.y + y, i->picture.pixels());
    }
    // The line is written even when the window has no pixels and nothing was drawn. Its X and Y
    // are the caller's own, before the DC's origin is added.
    if (d->iconic)
        win16::Trace::instance().event("icon", win16::Trace::quote(i->name) + " " + std::to_string(x) + " " +
                                                   std::to_string(y));
    return TRUE;
}
