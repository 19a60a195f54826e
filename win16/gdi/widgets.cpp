// The Windows 3.1 look of the standard controls: buttons, scroll bars, edit
// fields, combo boxes, lists and static text.
#include "gdi/widgets.h"

#include <algorithm>

#include "gdi/look.h"

namespace win16::gdi {

namespace {
// Paints the standard controls into a Surface and works out where their parts lie. Drawing depends
// on the rectangle and state passed in, and nothing is kept between calls; what a caller may need
// afterwards is returned, such as the first visible character of an edit field or the row
// rectangles of a list. For scroll bars, scrollBarParts holds the layout: drawScrollBar paints its
// parts and scrollBarHit tests a point against them. scrollBarPosAt runs the same arithmetic
// backwards to turn a thumb's place into a position, so the two must change together. Static text
// goes through wrapText when it does not fit on one line.
constexpr uint32_t kSsTypeMask = 0x0F;
constexpr uint32_t kSsNoPrefix = 0x80;
}  // namespace

// ---- buttons ---------------------------------------------------------------

void drawPushButton(Surface& s, const Rect& r, std::string_view text, const ButtonLook& look)
{
    Rect face = r;
    if (look.isDefault) {
        // the default button's outline is two pixels thick
        s.frameRect(inset(r, 1), kBlack);
        raisedBox(s, r, look.pressed);
        // raisedBox fills this ring with face and bevel, so the inner outline has to follow it. It
        // covers the outer of the two bevel pixels.
        s.frameRect(inset(r, 1), kBlack);
        face = inset(r, 1);
    } else {
        raisedBox(s, r, look.pressed);
    }
    // Measured with the mnemonic flag, as it is drawn, or the "&" would push the text off centre:
    // "&OK" is 16 pixels wide and starts 22 pixels into a face of 60.
    int w = textWidth(text, true);
    int shift = look.pressed ? 1 : 0;
    int x = face.left + (face.width() - w) / 2 + shift;
    int y = textTop(face) + shift;
    s.drawText(x, y, text, look.enabled ? kWindowText : kShadow, true);
    if (look.focused && !text.empty())
        s.dottedRect({x - 2, y, x + w + 2, y + kSysCharHeight});
}

namespace {

// Draws the label and its focus rectangle and hands back in box the square for the mark, which the
// caller paints afterwards. A label too long for r therefore ends up beneath the box when the text
// is on the left.
void checkText(Surface& s, const Rect& r, int boxSize, std::string_view text, const CheckLook& look, Rect& box)
{
    int by = r.top + (r.height() - boxSize) / 2;
    int w = textWidth(text, true);
    int tx;
    if (look.leftText) {
        box = {r.right - boxSize, by, r.right, by + boxSize};
        tx = r.left;
    } else {
        box = {r.left, by, r.left + boxSize, by + boxSize};
        tx = r.left + boxSize + 4;
    }
    int ty = textTop(r);
    s.drawText(tx, ty, text, look.enabled ? kWindowText : kShadow, true);
    if (look.focused && !text.empty())
        s.dottedRect({tx - 1, ty, tx + w + 1, ty + kSysCharHeight});
}

}  // namespace

constexpr int kCheckSize = 12;

void drawCheckBox(Surface& s, const Rect& r, std::string_view text, const CheckLook& look)
{
    Rect box;
    checkText(s, r, kCheckSize, text, look, box);
    // State 2 gets the face colour in place of a mark; the cross below is for state 1 alone.
    s.fillRect(box, look.check == 2 ? kFace : kWindow);
    s.frameRect(box, look.enabled ? kBlack : kShadow);
    if (look.pressed)
        s.frameRect(inset(box, 1), kBlack);
    if (look.check == 1) {
        // the cross of a checked box
        Rgba c = look.enabled ? kBlack : kShadow;
        // Runs from 1 to 10 in a box of 12, so both diagonals stay inside the outline.
        for (int i = 1; i < kCheckSize - 1; ++i) {
            s.setPixel(box.left + i, box.top + i, c);
            s.setPixel(box.right - 1 - i, box.top + i, c);
        }
    }
}

void drawRadioButton(Surface& s, const Rect& r, std::string_view text, const CheckLook& look)
{
    Rect box;
    checkText(s, r, kCheckSize, text, look, box);
    // disc takes half pixels, so the sum of two opposite edges is the centre as it stands: a box
    // from 10 to 22 gives 32, that is 16 pixels.
    int cx2 = box.left + box.right, cy2 = box.top + box.bottom;
    Rgba edge = look.enabled ? kBlack : kShadow;
    disc(s, cx2, cy2, kCheckSize, edge);
    // Painted over the edge disc, this leaves a ring: radius 10 against 12 half pixels is one
    // pixel thick, and 8 against 12 when pressed is two.
    disc(s, cx2, cy2, kCheckSize - (look.pressed ? 4 : 2), kWindow);
    if (look.check)
        disc(s, cx2, cy2, 6, edge);
}

void drawGroupBox(Surface& s, const Rect& r, std::string_view text, bool enabled, Rgba background)
{
    int mid = r.top + kSysCharHeight / 2;
    // The top edge runs through the middle of the caption line, so the frame comes first and the
    // caption then clears its own gap in it, with two pixels to spare on either side of the text.
    s.frameRect({r.left, mid, r.right, r.bottom}, kBlack);
    if (!text.empty()) {
        int w = textWidth(text, true);
        s.fillRect({r.left + 6, r.top, r.left + 10 + w, r.top + kSysCharHeight}, background);
        s.drawText(r.left + 8, r.top, text, enabled ? kWindowText : kShadow, true);
    }
}

// ---- scroll bars -----------------------------------------------------------

namespace {

struct Axis {
    int start, end, thick;  // along the bar, across it
};

// Together with span, lets the layout be computed once for both directions: axis reduces the
// rectangle to positions along the bar, and span turns a stretch of those back into a rectangle
// across its full thickness.
Axis axis(const Rect& r, bool vertical)
{
    return vertical ? Axis{r.top, r.bottom, r.width()} : Axis{r.left, r.right, r.height()};
}

Rect span(const Rect& r, bool vertical, int a, int b)
{
    return vertical ? Rect{r.left, a, r.right, b} : Rect{a, r.top, b, r.bottom};
}

// Square arrows as long as they fit, else half the bar each: a bar 16 thick has arrows of 16 at
// length 100, but of 10 at length 20.
int arrowSize(const Axis& a) { return std::max(0, std::min(a.thick, (a.end - a.start) / 2)); }

}  // namespace

ScrollBarParts scrollBarParts(const Rect& r, bool vertical, int min, int max, int pos)
{
    ScrollBarParts p;
    Axis a = axis(r, vertical);
    int arrow = arrowSize(a);
    p.lineUp = span(r, vertical, a.start, a.start + arrow);
    p.lineDown = span(r, vertical, a.end - arrow, a.end);
    // the arrows share their outline with the trough
    int t0 = a.start + arrow - 1, t1 = a.end - arrow + 1;
    // Where the arrows meet, the min and max give an empty trough rather than an inverted one.
    p.trough = span(r, vertical, std::min(t0 + 1, t1), std::max(t0 + 1, t1 - 1));
    int troughLen = t1 - t0;
    int thumbLen = arrow;
    // The thumb is as long as an arrow and needs at least two pixels of travel. Requiring max >
    // min also keeps the division below from dividing by zero.
    if (max > min && troughLen >= thumbLen + 2 && thumbLen > 0) {
        pos = std::clamp(pos, min, max);
        int room = troughLen - thumbLen;
        int64_t range = static_cast<int64_t>(max) - min;
        // Rounded to the nearest pixel, in 64 bits because a range can exceed an int. With t0 at
        // 15, a room of 54 and a range of 0 to 100, position 50 gives (2700 + 50) / 100 = 27, so
        // the thumb lies at 42..58.
        int off = static_cast<int>((static_cast<int64_t>(pos - min) * room + range / 2) / range);
        p.thumb = span(r, vertical, t0 + off, t0 + off + thumbLen);
        if (vertical) {
            // At min the thumb starts on the arrow's outline, one pixel before the trough, and
            // this rectangle comes out inverted; the page down area does the same at max. Both
            // scrollBarHit and fillRect take that as empty.
            p.pageUp = {r.left, p.trough.top, r.right, p.thumb.top};
            p.pageDown = {r.left, p.thumb.bottom, r.right, p.trough.bottom};
        } else {
            p.pageUp = {p.trough.left, r.top, p.thumb.left, r.bottom};
            p.pageDown = {p.thumb.right, r.top, p.trough.right, r.bottom};
        }
    }
    return p;
}

ScrollPart scrollBarHit(const ScrollBarParts& p, int x, int y)
{
    auto in = [x, y](const Rect& r) { return !r.empty() && x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    // The order decides shared pixels: at either end of its travel the thumb overlaps an arrow by
    // one pixel, which counts as the arrow.
    if (in(p.lineUp)) return ScrollPart::LineUp;
    if (in(p.lineDown)) return ScrollPart::LineDown;
    if (in(p.thumb)) return ScrollPart::Thumb;
    if (in(p.pageUp)) return ScrollPart::PageUp;
    if (in(p.pageDown)) return ScrollPart::PageDown;
    return ScrollPart::None;
}

// The inverse of the thumb placement in scrollBarParts. thumbStart is the thumb's leading edge
// along the bar, not the point where it is held; edges beyond the travel are clamped to its ends.
int scrollBarPosAt(const Rect& r, bool vertical, int min, int max, int thumbStart)
{
    if (max <= min)
        return min;
    Axis a = axis(r, vertical);
    int arrow = arrowSize(a);
    int t0 = a.start + arrow - 1, t1 = a.end - arrow + 1;
    int room = (t1 - t0) - arrow;
    // Without travel no position can be told from another, and the division below would fail.
    if (room <= 0)
        return min;
    int64_t off = std::clamp(thumbStart - t0, 0, room);
    // the nearest position, so that a thumb put back where it was drawn keeps its position
    int64_t pos = min + (off * (static_cast<int64_t>(max) - min) + room / 2) / room;
    // For the bar of 0 to 100 above, a thumb at 42 is off 27, and (2700 + 27) / 54 gives back 50.
    return static_cast<int>(std::clamp<int64_t>(pos, min, max));
}

void drawScrollBar(Surface& s, const Rect& r, bool vertical, int min, int max, int pos, const ScrollLook& look)
{
    ScrollBarParts p = scrollBarParts(r, vertical, min, max, pos);
    s.fillRect(r, kScrollTrough);
    s.frameRect(r, kBlack);
    int dirUp = vertical ? 2 : 0, dirDown = vertical ? 3 : 1;
    Rgba arrow = look.enabled ? kBlack : kShadow;
    // The size is kept odd because triangle draws rows of 1, 3, 5 pixels and so on: an arrow 16
    // wide gets 7, one 18 wide gets 8 | 1 = 9.
    int size = std::max(3, (vertical ? p.lineUp.width() : p.lineUp.height()) / 2 - 1) | 1;
    raisedBox(s, p.lineUp, look.pressed == ScrollPart::LineUp, 1, false);
    raisedBox(s, p.lineDown, look.pressed == ScrollPart::LineDown, 1, false);
    int shiftUp = look.pressed == ScrollPart::LineUp ? 1 : 0;
    int shiftDown = look.pressed == ScrollPart::LineDown ? 1 : 0;
    triangle(s, {p.lineUp.left + shiftUp, p.lineUp.top + shiftUp, p.lineUp.right + shiftUp, p.lineUp.bottom + shiftUp},
             dirUp, size, arrow);
    triangle(s,
             {p.lineDown.left + shiftDown, p.lineDown.top + shiftDown, p.lineDown.right + shiftDown,
              p.lineDown.bottom + shiftDown},
             dirDown, size, arrow);
    if (!look.enabled)
        return;  // a disabled bar shows no thumb
    if (look.pressed == ScrollPart::PageUp)
        s.fillRect(p.pageUp, kBlack);
    if (look.pressed == ScrollPart::PageDown)
        s.fillRect(p.pageDown, kBlack);
    if (!p.thumb.empty())
        raisedBox(s, p.thumb, false, 1, false);
}

// ---- edit fields, combo boxes, lists -----------------------------------------

int drawEdit(Surface& s, const Rect& r, std::string_view text, const EditLook& look)
{
    s.fillRect(r, kWindow);
    Rect in = r;
    if (look.border) {
        s.frameRect(r, kBlack);
        in = inset(r, 1);
    }
    // One "*" for each byte, so caret and selection indexes fit the masked text unchanged.
    std::string shown = look.password ? std::string(text.size(), '*') : std::string(text);
    // Four pixels are set aside: two before the text, and two after it where a caret behind the
    // last cell still shows.
    int avail = std::max(1, (in.width() - 4) / kSysCharWidth);
    int n = static_cast<int>(shown.size());
    int first = 0;
    // Scrolls just far enough that the caret stands at the right end: with 10 cells and the caret
    // at 13, characters 3 to 12 are shown. The scroll offset is not stored but derived anew on
    // each call.
    if (look.caret > avail)
        first = look.caret - avail;
    int visible = std::min(n - first, avail);
    int w = visible * kSysCharWidth;
    int x = in.left + 2;
    // Alignment applies only while the whole text fits; longer text starts at the left, where
    // scrolling counts from.
    if (look.align == 1 && n <= avail)
        x = in.left + (in.width() - w) / 2;
    else if (look.align == 2 && n <= avail)
        x = in.right - 2 - w;
    int y = textTop(in);
    ClipGuard guard(s, in);
    Rgba fg = look.enabled ? kWindowText : kShadow;
    // The ends may come in either order, as when a selection was extended backwards. selB is
    // exclusive, so equal ends highlight nothing.
    int selA = std::min(look.selStart, look.selEnd), selB = std::max(look.selStart, look.selEnd);
    for (int i = first; i < first + visible; ++i) {
        int cx = x + (i - first) * kSysCharWidth;
        bool sel = look.focused && i >= selA && i < selB;
        if (sel)
            s.fillRect({cx, y, cx + kSysCharWidth, y + kSysCharHeight}, kSelection);
        s.drawText(cx, y, std::string_view(shown).substr(i, 1), sel ? kSelectionText : fg);
    }
    if (look.focused && look.caret >= 0) {
        int cx = x + (std::min(look.caret, n) - first) * kSysCharWidth;
        s.vline(cx, y, y + kSysCharHeight, kBlack);
    }
    return first;
}

// Cut to the combo's left edge when the combo is narrower than the button.
Rect comboButtonRect(const Rect& r) { return {std::max(r.left, r.right - kComboButtonWidth), r.top, r.right, r.bottom}; }

void drawComboBox(Surface& s, const Rect& r, std::string_view text, const ComboLook& look)
{
    Rect button = comboButtonRect(r);
    if (look.editable) {
        EditLook e;
        e.enabled = look.enabled;
        e.focused = look.focused;
        e.caret = look.caret;
        // The edit field ends two pixels short of the button, while the fixed field below runs one
        // pixel under it so that they share an outline.
        drawEdit(s, {r.left, r.top, button.left - 2, r.bottom}, text, e);
    } else {
        Rect field{r.left, r.top, button.left + 1, r.bottom};
        s.fillRect(field, kWindow);
        s.frameRect(field, kBlack);
        Rect in = inset(field, 1);
        int y = textTop(in);
        // An open list takes the highlight away from the field.
        if (look.focused && !look.dropped) {
            s.fillRect(inset(in, 1), kSelection);
            s.drawText(in.left + 2, y, text, kSelectionText);
        } else {
            s.drawText(in.left + 2, y, text, look.enabled ? kWindowText : kShadow);
        }
    }
    raisedBox(s, button, look.dropped, 1, false);
    int shift = look.dropped ? 1 : 0;
    Rgba c = look.enabled ? kBlack : kShadow;
    // Raised by two pixels to leave room for the bar. The triangle of size 7 covers rows -1 to 2
    // around the middle of this rectangle, and the bar at row 4 leaves one row blank between them.
    Rect arrow{button.left + shift, button.top + shift - 2, button.right + shift, button.bottom + shift - 2};
    triangle(s, arrow, 3, 7, c);
    int cx = button.left + button.width() / 2 + shift, by = arrow.top + arrow.height() / 2 + 4;
    s.hline(cx - 3, cx + 4, by, c);  // the bar under the arrow
}

// Draws the items from top on until the box is full. The rectangle at index k belongs to item top
// + k, with a negative top taken as 0, so a caller that maps a click to an item must add the
// offset.
std::vector<Rect> drawList(Surface& s, const Rect& r, const std::vector<std::string>& items, int top, int selected,
                           bool enabled)
{
    s.fillRect(r, kWindow);
    s.frameRect(r, kBlack);
    Rect in = inset(r, 1);
    std::vector<Rect> rects;
    top = std::max(top, 0);
    for (int i = top, y = in.top; i < static_cast<int>(items.size()) && y < in.bottom; ++i, y += kListItemHeight) {
        // The last row is cut at the frame, so its rectangle can be lower than kListItemHeight.
        Rect row{in.left, y, in.right, std::min(y + kListItemHeight, in.bottom)};
        bool sel = i == selected;
        if (sel)
            s.fillRect(row, kSelection);
        s.drawText(row.left + 2, y, items[i], sel ? kSelectionText : enabled ? kWindowText : kShadow);
        rects.push_back(row);
    }
    return rects;
}

// ---- static text ------------------------------------------------------------

std::vector<std::string> wrapText(std::string_view text, int width, bool mnemonic)
{
    std::vector<std::string> lines;
    std::vector<std::string> paras;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            paras.push_back(cur);
            cur.clear();
            // "\r\n" is one break, while a single "\r" or "\n" counts by itself.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            cur += c;
        }
    }
    // Added even when empty, so empty text yields one empty line and a break at the end yields a
    // blank last line.
    paras.push_back(cur);
    for (const std::string& p : paras) {
        // A width of 0 or less turns wrapping off but keeps the breaks found above; drawStatic
        // relies on this for its types that do not wrap.
        if (width <= 0 || textWidth(p, mnemonic) <= width) {
            lines.push_back(p);
            continue;
        }
        std::string line;
        size_t i = 0;
        while (i < p.size()) {
            size_t sp = p.find(' ', i);
            std::string word = p.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
            i = sp == std::string::npos ? p.size() : sp + 1;
            // Joined again with the space that find skipped, so a run of spaces inside a line
            // keeps its length.
            std::string trial = line.empty() ? word : line + " " + word;
            if (textWidth(trial, mnemonic) <= width) {
                line = trial;
                continue;
            }
            if (!line.empty())
                lines.push_back(line);
            line.clear();
            // A word wider than the line is broken after its last "\" that
            // fits (a DOS path), else between characters.
            while (textWidth(word, mnemonic) > width) {
                size_t n = std::max<size_t>(1, width / kSysCharWidth);
                if (mnemonic && n < word.size() && word[n - 1] == '&')
                    --n;
                // n can be 0 after the step back from "&", and n - 1 would then wrap round. With
                // 10 cells, "C:\WINDOWS\SYSTEM" becomes "C:\", "WINDOWS\" and "SYSTEM".
                if (size_t slash = n ? word.rfind('\\', n - 1) : std::string::npos; slash != std::string::npos)
                    n = slash + 1;
                // Taking at least one character makes the word shorter on every pass, so the loop
                // ends even when the width is less than one cell.
                lines.push_back(word.substr(0, std::max<size_t>(n, 1)));
                word = word.substr(std::max<size_t>(n, 1));
            }
            // What is left of a broken word opens the next line, and the following words may still
            // join it.
            line = word;
        }
        lines.push_back(line);
    }
    return lines;
}

void drawStatic(Surface& s, const Rect& r, std::string_view text, uint32_t style, bool enabled, Rgba background)
{
    // The low four bits are one number, not separate flags, so they are compared as a whole.
    uint32_t type = style & kSsTypeMask;
    switch (type) {
    case 0x04: s.fillRect(r, kBlack); return;       // SS_BLACKRECT
    case 0x05: s.fillRect(r, kShadow); return;      // SS_GRAYRECT
    case 0x06: s.fillRect(r, kWhite); return;       // SS_WHITERECT
    case 0x07: s.frameRect(r, kBlack); return;      // SS_BLACKFRAME
    case 0x08: s.frameRect(r, kShadow); return;     // SS_GRAYFRAME
    case 0x09: s.frameRect(r, kWhite); return;      // SS_WHITEFRAME
    case 0x03: case 0x0A: return;                   // SS_ICON, SS_USERITEM: drawn by their owner
    default: break;
    }
    // With the bit set, "&" is an ordinary character; measuring, wrapping and drawing must all use
    // this same value.
    bool mnemonic = !(style & kSsNoPrefix);
    s.fillRect(r, background);
    // Types 0 to 2 are left, centred and right and wrap at the width of r; the others that get
    // this far break only where the text itself does.
    bool wrap = type <= 0x02;
    // Lines are neither shortened nor counted against the height, so the clip is what keeps long
    // text inside r.
    ClipGuard guard(s, r);
    const Rgba colour = enabled ? kWindowText : kShadow;
    auto drawLine = [&](std::string_view line, int y) {
        int w = textWidth(line, mnemonic);
        int x = type == 0x01 ? r.left + (r.width() - w) / 2 : type == 0x02 ? r.right - w : r.left;
        s.drawText(x, y, line, colour, mnemonic);
    };
    // One line that fits, such as a read-out rewritten every tick, is drawn
    // as it stands, without building the list of wrapped lines.
    if (text.find_first_of("\r\n") == std::string_view::npos && (!wrap || textWidth(text, mnemonic) <= r.width())) {
        drawLine(text, r.top);
        return;
    }
    int y = r.top;
    for (const std::string& line : wrapText(text, wrap ? r.width() : 0, mnemonic)) {
        drawLine(line, y);
        y += kSysCharHeight;
    }
}

}  // namespace win16::gdi
