// Update regions and the paint cycle. The queue hands out WM_PAINT for an
// invalid window when no posted message waits; controls paint themselves
// into their top-level window's client surface, which the backend shows.
// While nobody looks at pixels nothing paints: the update regions grow,
// the backend is told the windows' words, and a picture paints anew.
#include "user/paint.h"

#include <algorithm>

#include "backend/backend.h"
#include "core/trace.h"
#include "gdi/dc.h"
#include "gdi/widgets.h"
#include "kernel/context.h"
#include "kernel/module.h"
#include "user/accel.h"
#include "user/controls.h"
#include "user/menu.h"
#include "user/message.h"

namespace win16::user {

namespace {
// Moves changes from a window's update rectangle to the backend. invalidate grows that rectangle,
// pendingPaint or updateNow brings about a WM_PAINT, and BeginPaint clears it and hands out a DC
// whose making marks the area dirty on the top-level surface. presentAll then passes the dirty
// areas on and empties the list. painting() gates this path: while it is false, surfaces are
// dropped and only the windows' words go out. Message handlers can destroy windows, so code that
// goes on after sending looks the window up again by its handle.
int gPicturesTaken = 0;  // pictures being made now

// Paints for as long as a picture is being made.
struct PictureScope {
    // A count rather than a flag, so that a picture taken while another is being made does not
    // switch painting off for the outer one.
    PictureScope() { ++gPicturesTaken; }
    ~PictureScope() { --gPicturesTaken; }
    // A copy would lower the count twice for one increment.
    PictureScope(const PictureScope&) = delete;
    PictureScope& operator=(const PictureScope&) = delete;
};

// Message boxes and file dialogs draw themselves whole as they change and
// keep their surface; the other windows paint through WM_PAINT.
bool paintsOnDemand(const Window& top) { return top.kind != Kind::MessageBox && top.kind != Kind::FileDialog; }
}  // namespace

bool painting()
{
    return gPicturesTaken > 0 || backend::current().showsPictures() || Trace::instance().enabled();
}

gdi::Rect clientArea(const Window& top)
{
    if (top.iconic)
        return gdi::Rect{0, 0, kIconAreaSize, kIconAreaSize};
    return gdi::Rect{0, 0, top.clientWidth, top.clientHeight};
}

// Must run before anything looks for work, since a new surface makes its window invalid. Child
// windows have no surface of their own and are left alone, as are the kinds that keep theirs.
void fitSurface(Window& top)
{
    if (top.parent || !paintsOnDemand(top))
        return;
    if (!painting()) {
        if (top.surface.width() > 0 || top.surface.height() > 0)
            top.surface = gdi::Surface();
        // The dirty areas refer to the surface just dropped. The update regions stay, so nothing
        // that needs painting is forgotten.
        top.dirty.clear();
        return;
    }
    const gdi::Rect area = clientArea(top);
    if (top.surface.width() == area.width() && top.surface.height() == area.height())
        return;
    top.surface = gdi::Surface(area.width(), area.height(), top.iconic ? gdi::kAppWorkspace : gdi::kWindow);
    invalidate(top.hwnd, nullptr, true);
    // invalidate passes over hidden children and those outside the client area; here each direct
    // child is marked, so that one shown later paints itself on the new surface.
    if (!top.iconic)
        for (HWND c : top.children)
            invalidate(c, nullptr, true);
}

// The bounding box of both. An empty rectangle must not count: {0,0,0,0} with {50,50,60,60} would
// otherwise give {0,0,60,60} instead of the second one.
static gdi::Rect unite(const gdi::Rect& a, const gdi::Rect& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return gdi::Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom)};
}

// Rectangles that do not meet give a left beyond the right or a top beyond the bottom, so the
// result has to be tested or clipped again before it is used as an area.
static gdi::Rect intersect(const gdi::Rect& a, const gdi::Rect& b)
{
    return gdi::Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom)};
}

static gdi::Rect clientRectOf(const Window& w)
{
    if (w.parent)
        return gdi::Rect{0, 0, w.rect.width(), w.rect.height()};
    return clientArea(w);
}

void invalidate(HWND h, const gdi::Rect* r, bool erase)
{
    Window* w = getWindow(h);
    if (!w)
        return;
    gdi::Rect all = clientRectOf(*w);
    gdi::Rect part = r ? intersect(*r, all) : all;
    if (part.empty())
        return;
    // Set even while nothing paints: presentAll then goes by this flag alone to decide whether to
    // describe the window again.
    if (Window* top = w->parent ? topLevelOf(h) : w)
        top->wordsChanged = true;
    // One bounding rectangle is kept, not a list, so two far corners make everything between them
    // invalid too. The old rectangle counts only while invalid is set.
    w->update = w->invalid ? unite(w->update, part) : part;
    w->invalid = true;
    // Once asked for, the erase stays due until validate, even if later calls pass false.
    w->eraseNeeded = w->eraseNeeded || erase;
    if (w->iconic)
        return;
    for (HWND c : w->children) {
        Window* cw = getWindow(c);
        if (!cw || !cw->visible)
            continue;
        gdi::Rect hit = intersect(part, cw->rect);
        if (hit.empty())
            continue;
        // From the parent's pixels to the child's. With a part of {0,0,50,30} and a child at
        // {10,20,110,40}, hit is {10,20,50,30} and local is {0,0,40,10}.
        gdi::Rect local{hit.left - cw->rect.left, hit.top - cw->rect.top, hit.right - cw->rect.left,
                        hit.bottom - cw->rect.top};
        invalidate(c, &local, erase);
    }
}

// Clears h alone; its children keep their own update regions and paint in their turn.
void validate(HWND h)
{
    if (Window* w = getWindow(h)) {
        w->invalid = false;
        w->eraseNeeded = false;
        w->update = gdi::Rect{};
    }
}

void markDirty(Window& top, const gdi::Rect& r)
{
    // Without a surface (0 x 0) this is empty, so nothing is recorded while nothing paints.
    gdi::Rect part = intersect(r, gdi::Rect{0, 0, top.surface.width(), top.surface.height()});
    if (part.empty())
        return;
    for (auto& d : top.dirty) {
        // For {0,0,10,10} and {10,0,20,10} the union covers 200 pixels, within 100 + 100 + 64, so
        // they merge. {20,0,30,10} would make it 300, above 264, and becomes an entry of its own.
        gdi::Rect u = unite(d, part);
        // Merge when the union wastes little: keeps the list short.
        if (u.width() * u.height() <= d.width() * d.height() + part.width() * part.height() + 64) {
            d = u;
            return;
        }
    }
    top.dirty.push_back(part);
}

HDC windowDC(HWND h, const gdi::Rect& clip, int controlId)
{
    Window* top = topLevelOf(h);
    if (!top)
        return 0;
    gdi::Rect c = clientOnSurface(h);
    // clip is in h's pixels and the surface in the top-level window's, so it is shifted by h's
    // origin and then cut to h's area, which keeps drawing off the neighbours.
    gdi::Rect surf{c.left + clip.left, c.top + clip.top, c.left + clip.right, c.top + clip.bottom};
    surf = intersect(surf, c);
    HDC dc = gdi::createSurfaceDC(&top->surface, gdi::Point{c.left, c.top}, surf, controlId);
    if (dc && top->iconic)
        gdi::setIconic(dc, true);
    // The whole clip counts as changed from the start, whatever is drawn through the DC later.
    markDirty(*top, surf);
    return dc;
}

static bool needsPaint(const Window& w)
{
    if (!w.invalid || !w.visible)
        return false;
    if (w.parent) {
        Window* top = topLevelOf(w.hwnd);
        return top && top->visible && !top->iconic;
    }
    // A minimised top-level window still paints, for its icon; only its children are held back.
    return true;
}

static bool isDroppedCombo(HWND h)
{
    Window* w = getWindow(h);
    return w && w->kind == Kind::ComboBox && w->dropped;
}

// A parent comes before its children, because its erase paints over them. The filter matches one
// window exactly, but the search still goes down through windows that do not match, so a child can
// be the filter.
static HWND firstToPaint(HWND h, HWND filter)
{
    Window* w = getWindow(h);
    if (!w)
        return 0;
    if (needsPaint(*w) && (!filter || filter == h))
        return h;
    if (w->iconic)
        return 0;
    // A dropped combo box list lies above its siblings: it paints after them.
    for (HWND c : w->children)
        if (!isDroppedCombo(c))
            if (HWND p = firstToPaint(c, filter))
                return p;
    for (HWND c : w->children)
        if (isDroppedCombo(c))
            if (HWND p = firstToPaint(c, filter))
                return p;
    return 0;
}

bool pendingPaint(HWND filter, MSG& msg)
{
    if (!painting())
        return false;
    // All surfaces are fitted before the search, since a resized window becomes invalid only here.
    for (HWND h : topLevels())
        if (Window* w = getWindow(h))
            fitSurface(*w);
    for (HWND h : topLevels()) {
        if (HWND p = firstToPaint(h, filter)) {
            // The window stays invalid: the same WM_PAINT is reported again until BeginPaint or
            // validate clears it.
            msg = MSG{};
            msg.hwnd = p;
            msg.message = WM_PAINT;
            return true;
        }
    }
    return false;
}

void updateNow(HWND h)
{
    Window* w = getWindow(h);
    if (!w || !painting())
        return;
    // A window that paints nothing in its handler is validated by
    // BeginPaint in the default handler; guard against one that never does.
    for (int guard = 0; guard < 4 && needsPaint(*w); ++guard) {
        sendMessage(h, WM_PAINT, 0, 0);
        w = getWindow(h);
        if (!w)
            return;
    }
    // After four tries the region is dropped, so that pendingPaint does not report this window
    // without end.
    if (w->invalid && needsPaint(*w))
        validate(h);
    // A copy, since a handler may add or destroy children during the loop. A handle that has gone
    // is skipped by the lookup in updateNow.
    const std::vector<HWND> kids = w->children;
    for (HWND c : kids)
        if (!isDroppedCombo(c))
            updateNow(c);
    for (HWND c : kids)
        if (isDroppedCombo(c))
            updateNow(c);
}

namespace {
// Drops the marking '&' and keeps the character after it: "&File" gives "File" and "A && B" gives
// "A & B". A lone '&' at the end stays.
std::string withoutMnemonic(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

backend::ControlWords controlWords(const Window& c, const std::string& label)
{
    using C = backend::ControlWords;
    C cw;
    cw.id = c.id;
    cw.name = withoutMnemonic(c.text);
    cw.enabled = c.enabled;
    cw.focused = focusWindow() == c.hwnd;
    gdi::Rect r = c.rect;
    cw.left = r.left;
    cw.top = r.top;
    cw.right = r.right;
    cw.bottom = r.bottom;
    switch (c.kind) {
    case Kind::Button:
        switch (buttonType(c)) {
        case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE: cw.role = C::CheckBox; break;
        case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: cw.role = C::RadioButton; break;
        case BS_GROUPBOX: cw.role = C::Group; break;
        default:
            // A button stands for a command: one the window does not offer
            // now is unavailable, as its picture shows it greyed.
            cw.role = C::PushButton;
            cw.enabled = c.enabled && commandOffered(c.parent, static_cast<uint16_t>(c.id));
        }
        // Any non-zero state counts as checked.
        cw.checked = c.check != 0;
        break;
    case Kind::ScrollBar:
        cw.role = C::Slider;
        cw.min = c.sbMin;
        cw.max = c.sbMax;
        cw.pos = c.sbPos;
        break;
    case Kind::Edit:
        cw.role = C::Edit;
        // An edit field's own text is its value, so its name comes from the static text before it.
        cw.name = label;
        // Only the length of a password goes out: "abcd" becomes "****".
        cw.value = (c.style & ES_PASSWORD) ? std::string(c.text.size(), '*') : c.text;
        cw.caret = cw.selStart = cw.selEnd = std::clamp(c.caret, 0, static_cast<int>(c.text.size()));
        // A negative anchor means no selection, and both ends stay at the caret. With the caret at
        // 2 and the anchor at 5 the selection is 2 to 5, whichever way it was made.
        if (c.selAnchor >= 0) {
            cw.selStart = std::min(c.selAnchor, cw.caret);
            cw.selEnd = std::max(c.selAnchor, cw.caret);
        }
        break;
    case Kind::ComboBox: {
        cw.role = C::ComboBox;
        cw.name = label;
        gdi::Rect shown = comboShownRect(c);
        cw.bottom = shown.bottom;
        // With no valid selection the box's own text is the value.
        cw.value = c.curSel >= 0 && c.curSel < static_cast<int>(c.items.size()) ? c.items[size_t(c.curSel)] : c.text;
        break;
    }
    default:
        cw.role = C::Text;
    }
    return cw;
}

backend::WindowWords wordsOf(const Window& w)
{
    backend::WindowWords words;
    const uint16_t readout = w.hwnd == mainWindow() ? programInfo().readout : 0;
    std::string label;  // the text before a field names it, as its mnemonic does
    for (HWND c : w.children) {
        Window* child = getWindow(c);
        if (!child || !child->visible)
            continue;
        // Uses the label left by the previous visible child, so it must come before the label is
        // replaced. "&Name:" followed by an edit field names the field "Name"; any control other
        // than a static text clears the label again.
        words.controls.push_back(controlWords(*child, label));
        label = child->kind == Kind::Static ? withoutMnemonic(child->text) : "";
        if (!label.empty() && label.back() == ':')
            label.pop_back();
        if (child->kind == Kind::Static) {
            // The readout is given as an index into texts, so it is taken before the push. An id
            // of 0 means the program has none.
            if (child->id == readout && readout != 0)
                words.readout = static_cast<int>(words.texts.size());
            words.texts.push_back(child->text);
        } else if (child->kind == Kind::ScrollBar && !words.hasScroll) {
            words.hasScroll = true;
            words.scrollMin = child->sbMin;
            words.scrollMax = child->sbMax;
            words.scrollPos = child->sbPos;
        }
    }
    if (w.hwnd == mainWindow())
        words.lengthMs = kernel().soundLengthMs;
    return words;
}
}  // namespace

void presentAll()
{
    auto& be = backend::current();
    const bool pictures = painting();
    for (HWND h : topLevels()) {
        Window* w = getWindow(h);
        if (!w)
            continue;
        fitSurface(*w);
        // With pictures a window waits until something was drawn, even if its words changed;
        // without them the words alone decide.
        if (pictures ? w->dirty.empty() : !w->wordsChanged)
            continue;
        if (w->hostShown && w->visible) {
            if (pictures)
                be.present(h, w->surface, w->dirty);
            be.describe(h, wordsOf(*w));
        }
        w->dirty.clear();
        w->wordsChanged = false;
    }
}

// The whole window painted, with its menu bar.
static gdi::Surface paintedPicture(Window& top)
{
    const HWND h = top.hwnd;
    // Has to stand before fitSurface, which would otherwise drop the surface when nobody else
    // looks at pixels.
    PictureScope wanted;
    fitSurface(top);
    updateNow(h);
    Window* w = getWindow(h);
    if (!w)
        return gdi::Surface();
    if (w->iconic)
        return w->surface;
    // The surface holds the client area only, so the picture is made taller by the bar and the
    // client area is copied in below it.
    int menuH = w->menu ? gdi::kMenuBarHeight : 0;
    gdi::Surface pic(w->surface.width(), w->surface.height() + menuH, gdi::kWindow);
    if (menuH) {
        std::vector<gdi::MenuLook> looks = menuBarLooks(w->menu);
        gdi::drawMenuBar(pic, gdi::Rect{0, 0, pic.width(), menuH}, looks, -1);
    }
    gdi::Rect src{0, 0, w->surface.width(), w->surface.height()};
    gdi::Rect dst{0, menuH, w->surface.width(), menuH + w->surface.height()};
    pic.stretchBlt(dst, w->surface, src, false);
    return pic;
}

gdi::Surface windowPicture(HWND h)
{
    Window* w = getWindow(h);
    if (!w)
        return gdi::Surface();
    // The scope inside has ended on return, so painting() again depends on the backend, the trace
    // and any outer picture.
    gdi::Surface pic = paintedPicture(*w);
    // Back to painting nothing when nobody looks: the next picture paints anew.
    if ((w = getWindow(h)) != nullptr)
        fitSurface(*w);
    return pic;
}

}  // namespace win16::user

using namespace win16;
using namespace win16::user;

W16API void WINAPI InvalidateRect(HWND h, const RECT* rc, BOOL erase)
{
    // Without a window every top-level window is invalidated whole, and rc is ignored.
    if (!h) {
        for (HWND t : topLevels())
            invalidate(t, nullptr, erase);
        return;
    }
    if (rc) {
        gdi::Rect r{rc->left, rc->top, rc->right, rc->bottom};
        invalidate(h, &r, erase);
    } else {
        invalidate(h, nullptr, erase);
    }
}

W16API void WINAPI UpdateWindow(HWND h) { updateNow(h); }

W16API HDC WINAPI BeginPaint(HWND h, PAINTSTRUCT* ps)
{
    Window* w = getWindow(h);
    if (!w || !ps)
        return 0;
    // Region and erase flag are read before validate clears them. A BeginPaint on a window that is
    // not invalid gets the whole client area.
    gdi::Rect area = w->invalid ? w->update : clientRectOf(*w);
    bool erase = w->eraseNeeded;
    validate(h);
    HDC dc = windowDC(h, area);
    *ps = PAINTSTRUCT{};
    ps->hdc = dc;
    ps->rcPaint = RECT{area.left, area.top, area.right, area.bottom};
    ps->fErase = FALSE;
    // Sent after validate, so that whatever the erase handler invalidates stays due for the next
    // WM_PAINT. fErase tells the program to erase by itself when the handler returned 0.
    if (erase && !sendMessage(h, WM_ERASEBKGND, dc, 0))
        ps->fErase = TRUE;
    return dc;
}

W16API void WINAPI EndPaint(HWND h, const PAINTSTRUCT* ps)
{
    (void)h;
    if (ps && ps->hdc)
        gdi::releaseSurfaceDC(ps->hdc);
}

W16API HDC WINAPI GetDC(HWND h)
{
    Window* w = getWindow(h);
    if (!w)
        return 0;
    // Covers the whole client area and leaves the update region as it is, so a pending WM_PAINT
    // still comes.
    return windowDC(h, clientRectOf(*w));
}

W16API int WINAPI ReleaseDC(HWND h, HDC dc)
{
    (void)h;
    if (!dc)
        return 0;
    gdi::releaseSurfaceDC(dc);
    return 1;
}

namespace win16::user {

void fillBackground(HWND h, HDC dc, bool icon)
{
    Window* top = topLevelOf(h);
    if (!top)
        return;
    // Only what is being painted: the rest keeps the controls drawn there.
    gdi::Rect r = clientOnSurface(h);
    // The clip counts only for a DC on this very surface; another surface's clip would be in other
    // coordinates. Without such a DC all of h's client area is filled.
    if (dc && gdi::dcSurface(dc) == &top->surface)
        r = intersect(r, gdi::surfaceClip(dc));
    top->surface.fillRect(r, icon ? gdi::kAppWorkspace : gdi::kWindow);
    markDirty(*top, r);
}

}  // namespace win16::user
