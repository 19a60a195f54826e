// Device contexts and GDI objects inside the layer. USER makes a DC over a
// window's client Surface for BeginPaint/GetDC and WM_DRAWITEM; the program
// makes memory DCs with CreateCompatibleDC and selects bitmaps into them.
#pragma once

#include <windows.h>

#include <string>

#include "gdi/surface.h"

namespace win16::gdi {

struct Point {
    int x = 0, y = 0;
};

// A DC that draws into `surface` (owned by the caller, which must outlive the
// DC). Logical (0, 0) is `origin` on the surface; drawing is clipped to
// `clip`, given in surface coordinates. `controlId` names the owner-drawn
// control the DC was made for (WM_DRAWITEM), or -1: blits of a resource
// bitmap into such a DC write the trace line "draw ID "name" ROP".
HDC createSurfaceDC(Surface* surface, Point origin, const Rect& clip, int controlId = -1);
// Frees a DC made by createSurfaceDC (DeleteDC does the same).
void releaseSurfaceDC(HDC dc);
// The clip of a DC made by createSurfaceDC, in surface coordinates; empty
// for any other handle.
Rect surfaceClip(HDC dc);

// Marks a DC as drawing into a minimised window: DrawIcon into it then writes
// the trace line "icon "name" X Y".
void setIconic(HDC dc, bool iconic);

// The surface a DC draws into (a window's, or a memory DC's selected bitmap),
// null for a bad handle or a memory DC without a bitmap.
Surface* dcSurface(HDC dc);

// The pixels of a bitmap or an icon, for USER (message box icons, the
// minimised window, the dialog's ICON control); null for a bad handle.
const Surface* bitmapSurface(HBITMAP bitmap);
const Surface* iconSurface(HICON icon);
// The resource name a bitmap or icon was loaded by ("" when made otherwise).
std::string bitmapName(HBITMAP bitmap);
std::string iconName(HICON icon);

// The stock icons of LoadIcon(0, IDI_*), drawn by the layer: 32 x 32 with
// alpha; null for an id that is not a stock icon.
const Surface* stockIcon(uint16_t id);

}  // namespace win16::gdi
