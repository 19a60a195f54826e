// COMBOBOX: a drop-down list (with or without an edit part). A selection
// change is traced ("pick ID N") and sent as CBN_SELCHANGE.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "core/trace.h"
#include "gdi/widgets.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/paint.h"

namespace win16::user {

namespace {
// Keeps a drop-down list within the control's own rectangle: closed, the box takes the top 24
// pixels, and dropped, the list fills the rest. comboProc turns input and CB_ messages into
// changes of two kinds: setDropped opens or closes the list, and selectComboItem sets the
// selection, traces it and, for user input, tells the parent. Moving the highlight, listHot,
// leaves curSel alone until an entry is taken. Calls that can run program code may destroy the
// control, so its pointer is fetched again before further use.
constexpr int kClosedHeight = 24;

gdi::Rect closedRect(const gdi::Rect& r)
{
    // A control from 100 to 220 has its closed box from 100 to 124; one lower than 24 pixels is
    // all box.
    return gdi::Rect{r.left, r.top, r.right, r.top + std::min(r.height(), kClosedHeight)};
}

// The dropped list: as tall as its entries (one at least) and its frame,
// at most the room the control's rectangle gives below the closed box.
int listHeight(const Window& w)
{
    int room = w.rect.height() - closedRect(w.rect).height();
    int entries = std::max(1, static_cast<int>(w.items.size()));
    return std::max(0, std::min(room, entries * gdi::kListItemHeight + 2));
}

int visibleEntries(const Window& w) { return std::max(1, listHeight(w) / gdi::kListItemHeight); }

// The first entry shown: the list scrolls just enough to show the highlight.
int listTop(const Window& w)
{
    // With six rows, highlight 8 gives top 3 and shows entries 3 to 8; up to highlight 5 the list
    // stays at 0.
    return std::max(0, w.listHot - visibleEntries(w) + 1);
}

// Drops or closes the list. Either way the rectangle below the closed box
// changes hands, so the dialog repaints it: closed, the controls under the
// list show again; dropped, the list paints after them (see paint.cpp).
void setDropped(Window& w, bool dropped)
{
    // Without a change there is nothing to repaint, and an open list keeps its highlight.
    if (w.dropped == dropped)
        return;
    w.dropped = dropped;
    // Each opening starts from the selection; with none, listHot is -1 and no entry is
    // highlighted.
    w.listHot = w.curSel;
    if (Window* p = getWindow(w.parent))
        invalidate(p->hwnd, &w.rect, true);
}

// A key of the dropped list: moves the highlight, or closes the list
// with (Enter) or without (Escape) taking the highlighted entry.
bool listKey(Window& w, UINT vk)
{
    const int last = static_cast<int>(w.items.size()) - 1;
    int hot = w.listHot;
    switch (vk) {
    case 0x26: hot = std::max(0, hot - 1); break;  // Up
    case 0x28: hot = std::min(last, hot + 1); break;  // Down
    case 0x24: hot = 0; break;  // Home
    case 0x23: hot = last; break;  // End
    case 0x0D: {  // Enter
        // Saved first, because setDropped puts listHot back to the current selection and the entry
        // to take would be lost.
        int pick = w.listHot;
        HWND h = w.hwnd;
        setDropped(w, false);
        // With no highlight, Enter just closes the list.
        if (Window* again = getWindow(h); again && pick >= 0)
            selectComboItem(*again, pick, true);
        return true;
    }
    case 0x1B: setDropped(w, false); return true;  // Escape
    default: return false;
    }
    if (hot != w.listHot) {
        w.listHot = hot;
        invalidate(w.hwnd, nullptr, true);
    }
    return true;
}

// A key of the closed box: the arrows step through the entries.
bool closedKey(Window& w, UINT vk)
{
    const int last = static_cast<int>(w.items.size()) - 1;
    if (last < 0)
        return false;
    // Without a selection, -1, either arrow direction lands on entry 0. At the ends sel stays the
    // same, so nothing is selected or sent again.
    int sel = w.curSel;
    switch (vk) {
    case 0x25:
    case 0x26: sel = std::max(0, sel - 1); break;  // Left, Up
    case 0x27:
    case 0x28: sel = std::min(last, sel + 1); break;  // Right, Down
    case 0x24: sel = 0; break;  // Home
    case 0x23: sel = last; break;  // End
    default: return false;
    }
    if (sel != w.curSel)
        selectComboItem(w, sel, true);
    return true;
}

void paint(Window& w)
{
    gdi::Rect r;
    gdi::Surface* s = controlSurface(w.hwnd, r);
    if (!s)
        return;
    // Closed, the box owns only its top line: the rest of its rectangle,
    // where the list drops, belongs to the controls below it.
    gdi::Rect closed = closedRect(r);
    gdi::Rect area = w.dropped ? gdi::Rect{r.left, r.top, r.right, closed.bottom + listHeight(w)} : closed;
    s->setClip(area);
    s->fillRect(area, gdi::kWindow);
    gdi::ComboLook look;
    look.enabled = w.enabled;
    look.focused = focusWindow() == w.hwnd;
    look.dropped = w.dropped;
    look.editable = (w.style & 3) != CBS_DROPDOWNLIST;
    std::string text = (w.curSel >= 0 && w.curSel < static_cast<int>(w.items.size()))
                           ? w.items[static_cast<size_t>(w.curSel)]
                           : w.text;
    gdi::drawComboBox(*s, closed, text, look);
    if (w.dropped) {
        gdi::Rect list{r.left, closed.bottom, r.right, area.bottom};
        gdi::drawList(*s, list, w.items, listTop(w), w.listHot, w.enabled);
    }
    s->clearClip();
}

// Starts at the entry after `after`, wraps round and tries `after` itself last: with 4 entries and
// after 2 the order is 3, 0, 1, 2, and with -1 it starts at 0. Case is ignored; without `exact` a
// matching beginning is enough. An empty list skips the loop, so there is no division by zero.
int find(const Window& w, const char* text, int after, bool exact)
{
    if (!text)
        return CB_ERR;
    size_t n = std::strlen(text);
    int count = static_cast<int>(w.items.size());
    for (int k = 1; k <= count; ++k) {
        int i = (after + k) % count;
        if (i < 0)
            i += count;
        const std::string& it = w.items[static_cast<size_t>(i)];
        if (exact ? !strcasecmp(it.c_str(), text) : !strncasecmp(it.c_str(), text, n))
            return i;
    }
    return CB_ERR;
}
}  // namespace

gdi::Rect comboShownRect(const Window& w)
{
    gdi::Rect closed = closedRect(w.rect);
    if (w.dropped)
        closed.bottom += listHeight(w);
    return closed;
}

// Traces a change even when notify is false, so selections made by the program show up too.
// Choosing the current entry again sends nothing. The notification comes last, because its handler
// may destroy the control and w is not touched after it.
void selectComboItem(Window& w, int index, bool notify)
{
    bool change = index != w.curSel;
    w.curSel = index;
    if (index >= 0 && index < static_cast<int>(w.items.size()))
        w.text = w.items[static_cast<size_t>(index)];
    if (change && index >= 0)
        Trace::instance().event("pick", std::to_string(w.id) + " " + std::to_string(index));
    invalidate(w.hwnd, nullptr, true);
    if (notify && change)
        notifyParent(w, CBN_SELCHANGE);
}

LRESULT CALLBACK comboProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Window* w = getWindow(h);
    if (!w)
        return 0;
    // Taken before the message changes the list: CB_ADDSTRING returns it as the index of an
    // appended entry, and CB_DELETESTRING returns one less as the number left.
    const int count = static_cast<int>(w->items.size());
    switch (msg) {
    case WM_PAINT:
        validate(h);
        paint(*w);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN: {
        if (!w->enabled)
            return 0;
        int y = static_cast<int16_t>(HIWORD(lp));
        gdi::Rect closed = closedRect(gdi::Rect{0, 0, w->rect.width(), w->rect.height()});
        if (w->dropped && y >= closed.bottom) {
            // Worked out before the list closes, since listTop depends on the highlight that
            // setDropped resets. With top 3, rows 16 high and the box ending at 24, a click at 60
            // is entry 5.
            int index = listTop(*w) + (y - closed.bottom) / gdi::kListItemHeight;
            setDropped(*w, false);
            // A click below the last entry closes the list and selects nothing.
            if ((w = getWindow(h)) != nullptr && index < count)
                selectComboItem(*w, index, true);
            return 0;
        }
        // Moving the focus sends messages to other windows, whose handlers may destroy this one;
        // hence the new lookup before the list is toggled.
        setFocusWindow(h);
        if ((w = getWindow(h)) != nullptr)
            setDropped(*w, !w->dropped);
        return 0;
    }
    case WM_KEYDOWN:
        if (w->enabled)
            w->dropped ? listKey(*w, static_cast<UINT>(wp)) : closedKey(*w, static_cast<UINT>(wp));
        return 0;
    case WM_SYSKEYDOWN:  // Alt+Down or Alt+Up drops or closes the list
        if (w->enabled && (wp == 0x28 || wp == 0x26)) {
            setDropped(*w, !w->dropped);
            return 0;
        }
        return defWindowProc(h, msg, wp, lp);
    case WM_CHAR:  // a letter picks the next entry that starts with it
        if (w->enabled && (w->style & 3) == CBS_DROPDOWNLIST && wp > ' ') {
            const char text[2] = {static_cast<char>(wp), 0};
            // The search begins after the current entry, so pressing the same letter again steps
            // through the entries that start with it.
            int at = find(*w, text, w->dropped ? w->listHot : w->curSel, false);
            if (at != CB_ERR && w->dropped) {
                // In the open list a letter moves only the highlight; nothing is selected or sent
                // yet.
                w->listHot = at;
                invalidate(h, nullptr, true);
            } else if (at != CB_ERR) {
                selectComboItem(*w, at, true);
            }
        }
        return 0;
    case WM_KILLFOCUS:
        // Closes the list without taking the highlighted entry, like Escape.
        setDropped(*w, false);
        invalidate(h, nullptr, true);
        return 0;
    case WM_SETFOCUS:
        invalidate(h, nullptr, true);
        return 0;
    case CB_SHOWDROPDOWN:
        setDropped(*w, wp != 0);
        return 1;
    case CB_GETDROPPEDSTATE:
        return w->dropped ? 1 : 0;
    case CB_ADDSTRING:
        w->items.emplace_back(lp ? reinterpret_cast<const char*>(lp) : "");
        if (w->style & CBS_SORT)
            std::stable_sort(w->items.begin(), w->items.end(), [](const std::string& a, const std::string& b) {
                return strcasecmp(a.c_str(), b.c_str()) < 0;
            });
        invalidate(h, nullptr, true);
        // Sorting can put the new entry anywhere, so its index is searched for from the start;
        // among equal entries the first is returned.
        return (w->style & CBS_SORT) ? find(*w, reinterpret_cast<const char*>(lp), -1, true) : count;
    case CB_INSERTSTRING: {
        // Read as signed 16 bits, so 0xFFFF is -1 and, like an index past the end, appends.
        int at = static_cast<int16_t>(wp);
        if (at < 0 || at > count)
            at = count;
        w->items.insert(w->items.begin() + at, lp ? reinterpret_cast<const char*>(lp) : "");
        // Keeps the selection on the same entry: inserting at 1 moves a selection of 2 to 3.
        if (w->curSel >= at)
            ++w->curSel;
        return at;
    }
    case CB_DELETESTRING: {
        int at = static_cast<int16_t>(wp);
        if (at < 0 || at >= count)
            return CB_ERR;
        w->items.erase(w->items.begin() + at);
        // Deleting the selected entry leaves no selection; deleting an earlier one moves the index
        // down, so 3 becomes 2.
        if (w->curSel == at)
            w->curSel = -1;
        else if (w->curSel > at)
            --w->curSel;
        invalidate(h, nullptr, true);
        return count - 1;
    }
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return w->curSel;
    case CB_SETCURSEL: {
        int at = static_cast<int16_t>(wp);
        // An index of -1 is the way to clear the selection; CB_ERR is returned although the
        // clearing was done.
        if (at < 0 || at >= count) {
            w->curSel = -1;
            invalidate(h, nullptr, true);
            return CB_ERR;
        }
        selectComboItem(*w, at, false);
        return at;
    }
    case CB_GETLBTEXT: {
        int at = static_cast<int16_t>(wp);
        char* buf = reinterpret_cast<char*>(lp);
        if (at < 0 || at >= count || !buf)
            return CB_ERR;
        const std::string& it = w->items[static_cast<size_t>(at)];
        // The caller's buffer must hold the text and its terminating zero, one byte more than
        // CB_GETLBTEXTLEN reports.
        std::memcpy(buf, it.c_str(), it.size() + 1);
        return static_cast<LRESULT>(it.size());
    }
    case CB_GETLBTEXTLEN: {
        int at = static_cast<int16_t>(wp);
        if (at < 0 || at >= count)
            return CB_ERR;
        return static_cast<LRESULT>(w->items[static_cast<size_t>(at)].size());
    }
    case CB_RESETCONTENT:
        w->items.clear();
        w->curSel = -1;
        w->text.clear();
        invalidate(h, nullptr, true);
        return 0;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        return find(*w, reinterpret_cast<const char*>(lp), static_cast<int16_t>(wp),
                    msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        int at = find(*w, reinterpret_cast<const char*>(lp), static_cast<int16_t>(wp), false);
        // The program made this choice itself, so the parent gets no CBN_SELCHANGE.
        if (at != CB_ERR)
            selectComboItem(*w, at, false);
        return at;
    }
    case CB_LIMITTEXT:
        w->limit = static_cast<int>(wp);
        return 1;
    }
    return defWindowProc(h, msg, wp, lp);
}

}  // namespace win16::user
