// The Windows 3.1 look of the standard controls, menus and message boxes.
#include "gdi/widgets.h"

#include <algorithm>

#include "gdi/sysfont.h"

namespace win16::gdi {

namespace {

constexpr uint32_t kSsTypeMask = 0x0F;
constexpr uint32_t kSsNoPrefix = 0x80;

Rect inset(const Rect& r, int d) { return {r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// A raised 3-D face inside a one-pixel black outline with cut corners, the
// bevel `depth` pixels deep; `pressed` draws it pushed in.
void raisedBox(Surface& s, const Rect& r, bool pressed, int depth = 2, bool roundCorners = true)
{
    if (r.width() < 2 || r.height() < 2)
        return;
    Rect in = inset(r, 1);
    s.fillRect(in, kFace);
    s.hline(r.left + (roundCorners ? 1 : 0), r.right - (roundCorners ? 1 : 0), r.top, kBlack);
    s.hline(r.left + (roundCorners ? 1 : 0), r.right - (roundCorners ? 1 : 0), r.bottom - 1, kBlack);
    s.vline(r.left, r.top + (roundCorners ? 1 : 0), r.bottom - (roundCorners ? 1 : 0), kBlack);
    s.vline(r.right - 1, r.top + (roundCorners ? 1 : 0), r.bottom - (roundCorners ? 1 : 0), kBlack);
    if (pressed) {
        s.hline(in.left, in.right, in.top, kShadow);
        s.vline(in.left, in.top, in.bottom, kShadow);
        return;
    }
    for (int i = 0; i < depth; ++i) {
        s.hline(in.left, in.right - i, in.top + i, kHighlight);
        s.vline(in.left + i, in.top, in.bottom - i, kHighlight);
        s.hline(in.left + i + 1, in.right, in.bottom - 1 - i, kShadow);
        s.vline(in.right - 1 - i, in.top + i + 1, in.bottom, kShadow);
    }
}

// A filled triangle pointing `dir` (0 left, 1 right, 2 up, 3 down), its base
// `size` pixels, centred in r.
void triangle(Surface& s, const Rect& r, int dir, int size, Rgba c)
{
    int h = (size + 1) / 2;
    int cx = r.left + r.width() / 2, cy = r.top + r.height() / 2;
    for (int i = 0; i < h; ++i) {
        int half = i;  // the row i from the tip is 2i + 1 pixels long
        switch (dir) {
        case 0: s.vline(cx - h / 2 + i, cy - half, cy + half + 1, c); break;
        case 1: s.vline(cx + h / 2 - i, cy - half, cy + half + 1, c); break;
        case 2: s.hline(cx - half, cx + half + 1, cy - h / 2 + i, c); break;
        default: s.hline(cx - half, cx + half + 1, cy + h / 2 - i, c); break;
        }
    }
}

int textTop(const Rect& r) { return r.top + (r.height() - kSysCharHeight) / 2; }

void disc(Surface& s, int cx2, int cy2, int r2, Rgba c)
{
    // cx2, cy2: centre in half pixels; r2: radius in half pixels
    for (int y = (cy2 - r2) / 2 - 1; y <= (cy2 + r2) / 2 + 1; ++y)
        for (int x = (cx2 - r2) / 2 - 1; x <= (cx2 + r2) / 2 + 1; ++x) {
            int dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2;
            if (dx * dx + dy * dy <= r2 * r2)
                s.setPixel(x, y, c);
        }
}

// A glyph of the system font doubled in size.
void bigChar(Surface& s, int x, int y, char ch, Rgba c)
{
    const uint8_t* g = sysFontGlyph(static_cast<unsigned char>(ch));
    for (int row = 0; row < kSysCharHeight; ++row)
        for (int col = 0; col < kSysCharWidth; ++col)
            if (g[row] & (0x80u >> col))
                s.fillRect({x + 2 * col, y + 2 * row, x + 2 * col + 2, y + 2 * row + 2}, c);
}

}  // namespace

// ---- buttons ---------------------------------------------------------------

void drawPushButton(Surface& s, const Rect& r, std::string_view text, const ButtonLook& look)
{
    Rect face = r;
    if (look.isDefault) {
        // the default button's outline is two pixels thick
        s.frameRect(inset(r, 1), kBlack);
        raisedBox(s, r, look.pressed);
        s.frameRect(inset(r, 1), kBlack);
        face = inset(r, 1);
    } else {
        raisedBox(s, r, look.pressed);
    }
    int w = textWidth(text, true);
    int shift = look.pressed ? 1 : 0;
    int x = face.left + (face.width() - w) / 2 + shift;
    int y = textTop(face) + shift;
    s.drawText(x, y, text, look.enabled ? kWindowText : kShadow, true);
    if (look.focused && !text.empty())
        s.dottedRect({x - 2, y, x + w + 2, y + kSysCharHeight});
}

namespace {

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
    s.fillRect(box, look.check == 2 ? kFace : kWindow);
    s.frameRect(box, look.enabled ? kBlack : kShadow);
    if (look.pressed)
        s.frameRect(inset(box, 1), kBlack);
    if (look.check == 1) {
        // the cross of a checked box
        Rgba c = look.enabled ? kBlack : kShadow;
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
    int cx2 = box.left + box.right, cy2 = box.top + box.bottom;
    Rgba edge = look.enabled ? kBlack : kShadow;
    disc(s, cx2, cy2, kCheckSize, edge);
    disc(s, cx2, cy2, kCheckSize - (look.pressed ? 4 : 2), kWindow);
    if (look.check)
        disc(s, cx2, cy2, 6, edge);
}

void drawGroupBox(Surface& s, const Rect& r, std::string_view text, bool enabled, Rgba background)
{
    int mid = r.top + kSysCharHeight / 2;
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

Axis axis(const Rect& r, bool vertical)
{
    return vertical ? Axis{r.top, r.bottom, r.width()} : Axis{r.left, r.right, r.height()};
}

Rect span(const Rect& r, bool vertical, int a, int b)
{
    return vertical ? Rect{r.left, a, r.right, b} : Rect{a, r.top, b, r.bottom};
}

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
    p.trough = span(r, vertical, std::min(t0 + 1, t1), std::max(t0 + 1, t1 - 1));
    int troughLen = t1 - t0;
    int thumbLen = arrow;
    if (max > min && troughLen >= thumbLen + 2 && thumbLen > 0) {
        pos = std::clamp(pos, min, max);
        int room = troughLen - thumbLen;
        int64_t range = static_cast<int64_t>(max) - min;
        int off = static_cast<int>((static_cast<int64_t>(pos - min) * room + range / 2) / range);
        p.thumb = span(r, vertical, t0 + off, t0 + off + thumbLen);
        if (vertical) {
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
    if (in(p.lineUp)) return ScrollPart::LineUp;
    if (in(p.lineDown)) return ScrollPart::LineDown;
    if (in(p.thumb)) return ScrollPart::Thumb;
    if (in(p.pageUp)) return ScrollPart::PageUp;
    if (in(p.pageDown)) return ScrollPart::PageDown;
    return ScrollPart::None;
}

int scrollBarPosAt(const Rect& r, bool vertical, int min, int max, int thumbStart)
{
    if (max <= min)
        return min;
    Axis a = axis(r, vertical);
    int arrow = arrowSize(a);
    int t0 = a.start + arrow - 1, t1 = a.end - arrow + 1;
    int room = (t1 - t0) - arrow;
    if (room <= 0)
        return min;
    int64_t off = std::clamp(thumbStart - t0, 0, room);
    // the nearest position, so that a thumb put back where it was drawn keeps its position
    int64_t pos = min + (off * (static_cast<int64_t>(max) - min) + room / 2) / room;
    return static_cast<int>(std::clamp<int64_t>(pos, min, max));
}

void drawScrollBar(Surface& s, const Rect& r, bool vertical, int min, int max, int pos, const ScrollLook& look)
{
    ScrollBarParts p = scrollBarParts(r, vertical, min, max, pos);
    s.fillRect(r, kScrollTrough);
    s.frameRect(r, kBlack);
    int dirUp = vertical ? 2 : 0, dirDown = vertical ? 3 : 1;
    Rgba arrow = look.enabled ? kBlack : kShadow;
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
    std::string shown = look.password ? std::string(text.size(), '*') : std::string(text);
    int avail = std::max(1, (in.width() - 4) / kSysCharWidth);
    int n = static_cast<int>(shown.size());
    int first = 0;
    if (look.caret > avail)
        first = look.caret - avail;
    int visible = std::min(n - first, avail);
    int w = visible * kSysCharWidth;
    int x = in.left + 2;
    if (look.align == 1 && n <= avail)
        x = in.left + (in.width() - w) / 2;
    else if (look.align == 2 && n <= avail)
        x = in.right - 2 - w;
    int y = textTop(in);
    Rect oldClip = s.clip();
    bool had = s.hasClip();
    Rect c = in;
    if (had) {
        c.left = std::max(c.left, oldClip.left);
        c.top = std::max(c.top, oldClip.top);
        c.right = std::min(c.right, oldClip.right);
        c.bottom = std::min(c.bottom, oldClip.bottom);
    }
    s.setClip(c);
    Rgba fg = look.enabled ? kWindowText : kShadow;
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
    if (had)
        s.setClip(oldClip);
    else
        s.clearClip();
    return first;
}

Rect comboButtonRect(const Rect& r) { return {std::max(r.left, r.right - kComboButtonWidth), r.top, r.right, r.bottom}; }

void drawComboBox(Surface& s, const Rect& r, std::string_view text, const ComboLook& look)
{
    Rect button = comboButtonRect(r);
    if (look.editable) {
        EditLook e;
        e.enabled = look.enabled;
        e.focused = look.focused;
        e.caret = look.caret;
        drawEdit(s, {r.left, r.top, button.left - 2, r.bottom}, text, e);
    } else {
        Rect field{r.left, r.top, button.left + 1, r.bottom};
        s.fillRect(field, kWindow);
        s.frameRect(field, kBlack);
        Rect in = inset(field, 1);
        int y = textTop(in);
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
    Rect arrow{button.left + shift, button.top + shift - 2, button.right + shift, button.bottom + shift - 2};
    triangle(s, arrow, 3, 7, c);
    int cx = button.left + button.width() / 2 + shift, by = arrow.top + arrow.height() / 2 + 4;
    s.hline(cx - 3, cx + 4, by, c);  // the bar under the arrow
}

std::vector<Rect> drawList(Surface& s, const Rect& r, const std::vector<std::string>& items, int top, int selected,
                           bool enabled)
{
    s.fillRect(r, kWindow);
    s.frameRect(r, kBlack);
    Rect in = inset(r, 1);
    std::vector<Rect> rects;
    top = std::max(top, 0);
    for (int i = top, y = in.top; i < static_cast<int>(items.size()) && y < in.bottom; ++i, y += kListItemHeight) {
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
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            cur += c;
        }
    }
    paras.push_back(cur);
    for (const std::string& p : paras) {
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
            std::string trial = line.empty() ? word : line + " " + word;
            if (textWidth(trial, mnemonic) <= width) {
                line = trial;
                continue;
            }
            if (!line.empty())
                lines.push_back(line);
            line.clear();
            // a word wider than the line is broken between characters
            while (textWidth(word, mnemonic) > width) {
                size_t n = std::max<size_t>(1, width / kSysCharWidth);
                if (mnemonic && n < word.size() && word[n - 1] == '&')
                    --n;
                lines.push_back(word.substr(0, std::max<size_t>(n, 1)));
                word = word.substr(std::max<size_t>(n, 1));
            }
            line = word;
        }
        lines.push_back(line);
    }
    return lines;
}

void drawStatic(Surface& s, const Rect& r, std::string_view text, uint32_t style, bool enabled, Rgba background)
{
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
    bool mnemonic = !(style & kSsNoPrefix);
    s.fillRect(r, background);
    bool wrap = type <= 0x02;
    std::vector<std::string> lines = wrapText(text, wrap ? r.width() : 0, mnemonic);
    Rect oldClip = s.clip();
    bool had = s.hasClip();
    Rect c = r;
    if (had) {
        c.left = std::max(c.left, oldClip.left);
        c.top = std::max(c.top, oldClip.top);
        c.right = std::min(c.right, oldClip.right);
        c.bottom = std::min(c.bottom, oldClip.bottom);
    }
    s.setClip(c);
    int y = r.top;
    for (const std::string& line : lines) {
        int w = textWidth(line, mnemonic);
        int x = type == 0x01 ? r.left + (r.width() - w) / 2 : type == 0x02 ? r.right - w : r.left;
        s.drawText(x, y, line, enabled ? kWindowText : kShadow, mnemonic);
        y += kSysCharHeight;
    }
    if (had)
        s.setClip(oldClip);
    else
        s.clearClip();
}

// ---- message boxes -----------------------------------------------------------

namespace {
constexpr int kBoxMargin = 16;
constexpr int kBoxMaxText = 400;
constexpr int kBoxButtonHeight = 26;
constexpr int kBoxButtonMinWidth = 72;
constexpr int kBoxButtonGap = 12;
}  // namespace

MessageBoxLayout layoutMessageBox(std::string_view text, bool hasIcon, const std::vector<std::string>& buttonLabels)
{
    MessageBoxLayout l;
    l.lines = wrapText(text, kBoxMaxText, false);
    int textW = 0;
    for (const std::string& line : l.lines)
        textW = std::max(textW, textWidth(line));
    int textH = static_cast<int>(l.lines.size()) * kSysCharHeight;
    int x = kBoxMargin;
    int bodyH = textH;
    if (hasIcon) {
        l.icon = {x, kBoxMargin, x + 32, kBoxMargin + 32};
        x += 32 + kBoxMargin;
        bodyH = std::max(bodyH, 32);
    }
    // a short text stands level with the icon's middle
    int ty = kBoxMargin + (bodyH - textH) / 2;
    l.text = {x, ty, x + textW, ty + textH};
    int bw = kBoxButtonMinWidth;
    for (const std::string& b : buttonLabels)
        bw = std::max(bw, textWidth(b, true) + 24);
    int n = static_cast<int>(buttonLabels.size());
    int rowW = n * bw + std::max(0, n - 1) * kBoxButtonGap;
    l.width = std::max({l.text.right + kBoxMargin, rowW + 2 * kBoxMargin, 160});
    int by = kBoxMargin + bodyH + kBoxMargin;
    int bx = (l.width - rowW) / 2;
    for (int i = 0; i < n; ++i)
        l.buttons.push_back({bx + i * (bw + kBoxButtonGap), by, bx + i * (bw + kBoxButtonGap) + bw, by + kBoxButtonHeight});
    l.height = by + (n ? kBoxButtonHeight : 0) + kBoxMargin / 2 + 4;
    return l;
}

void drawMessageBox(Surface& s, const MessageBoxLayout& l, const Surface* icon,
                    const std::vector<std::string>& buttonLabels, int focus, int pressed)
{
    s.fillRect({0, 0, l.width, l.height}, kWindow);
    if (icon && !l.icon.empty())
        s.blendBlt(l.icon.left, l.icon.top, *icon);
    for (size_t i = 0; i < l.lines.size(); ++i)
        s.drawText(l.text.left, l.text.top + static_cast<int>(i) * kSysCharHeight, l.lines[i], kWindowText);
    for (size_t i = 0; i < l.buttons.size() && i < buttonLabels.size(); ++i) {
        ButtonLook b;
        b.isDefault = static_cast<int>(i) == focus;
        b.focused = static_cast<int>(i) == focus;
        b.pressed = static_cast<int>(i) == pressed;
        drawPushButton(s, l.buttons[i], buttonLabels[i], b);
    }
}

// ---- menus -----------------------------------------------------------------

namespace {

constexpr int kBarItemPad = 8;
constexpr int kPopupItemHeight = 18;
constexpr int kPopupSeparatorHeight = 8;
constexpr int kPopupLeft = 16;   // check mark column
constexpr int kPopupRight = 16;  // sub-menu arrow column

std::pair<std::string_view, std::string_view> splitTab(std::string_view t)
{
    size_t tab = t.find('\t');
    if (tab == std::string_view::npos)
        return {t, {}};
    return {t.substr(0, tab), t.substr(tab + 1)};
}

}  // namespace

std::vector<Rect> layoutMenuBar(int width, const std::vector<MenuLook>& items)
{
    std::vector<Rect> rects(items.size());
    int x = 0;
    size_t helpAt = items.size();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].help) {
            helpAt = i;
            break;
        }
        int w = textWidth(items[i].text, true) + 2 * kBarItemPad;
        rects[i] = {x, 0, x + w, kMenuBarHeight - 1};
        x += w;
    }
    // an MF_HELP item and those after it stand at the right end
    int right = width;
    for (size_t i = items.size(); i-- > helpAt;) {
        int w = textWidth(items[i].text, true) + 2 * kBarItemPad;
        rects[i] = {std::max(x, right - w), 0, right, kMenuBarHeight - 1};
        right = rects[i].left;
    }
    return rects;
}

void drawMenuBar(Surface& s, const Rect& bar, const std::vector<MenuLook>& items, int highlighted)
{
    s.fillRect(bar, kWindow);
    s.hline(bar.left, bar.right, bar.top + kMenuBarHeight - 1, kBlack);
    std::vector<Rect> rects = layoutMenuBar(bar.width(), items);
    for (size_t i = 0; i < items.size(); ++i) {
        Rect r{bar.left + rects[i].left, bar.top + rects[i].top, bar.left + rects[i].right, bar.top + rects[i].bottom};
        bool hi = static_cast<int>(i) == highlighted;
        if (hi)
            s.fillRect(r, kSelection);
        Rgba c = items[i].grayed ? kShadow : hi ? kSelectionText : kWindowText;
        s.drawText(r.left + kBarItemPad, r.top + 1, items[i].text, c, true);
    }
}

std::vector<Rect> layoutPopupMenu(const std::vector<MenuLook>& items)
{
    int leftW = 0, rightW = 0;
    for (const MenuLook& m : items) {
        auto [a, b] = splitTab(m.text);
        leftW = std::max(leftW, textWidth(a, true));
        rightW = std::max(rightW, textWidth(b, true));
    }
    int w = kPopupLeft + leftW + (rightW ? rightW + 2 * kSysCharWidth : 0) + kPopupRight;
    std::vector<Rect> rects;
    int y = 1;
    for (const MenuLook& m : items) {
        int h = m.separator ? kPopupSeparatorHeight : kPopupItemHeight;
        rects.push_back({1, y, 1 + w, y + h});
        y += h;
    }
    return rects;
}

Rect popupMenuSize(const std::vector<MenuLook>& items)
{
    std::vector<Rect> rects = layoutPopupMenu(items);
    int w = rects.empty() ? kPopupLeft + kPopupRight : rects.front().right;
    int h = rects.empty() ? 1 : rects.back().bottom;
    return {0, 0, w + 1, h + 1};
}

void drawPopupMenu(Surface& s, int x, int y, const std::vector<MenuLook>& items, int highlighted)
{
    Rect size = popupMenuSize(items);
    Rect box{x, y, x + size.right, y + size.bottom};
    s.fillRect(box, kWindow);
    s.frameRect(box, kBlack);
    std::vector<Rect> rects = layoutPopupMenu(items);
    int leftW = 0;
    for (const MenuLook& m : items)
        leftW = std::max(leftW, textWidth(splitTab(m.text).first, true));
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuLook& m = items[i];
        Rect r{x + rects[i].left, y + rects[i].top, x + rects[i].right, y + rects[i].bottom};
        if (m.separator) {
            s.hline(r.left, r.right, r.top + r.height() / 2, kBlack);
            continue;
        }
        bool hi = static_cast<int>(i) == highlighted;
        if (hi)
            s.fillRect(r, kSelection);
        Rgba c = m.grayed ? kShadow : hi ? kSelectionText : kWindowText;
        int ty = r.top + 1;
        auto [left, right] = splitTab(m.text);
        s.drawText(r.left + kPopupLeft, ty, left, c, true);
        if (!right.empty())
            s.drawText(r.left + kPopupLeft + leftW + 2 * kSysCharWidth, ty, right, c, true);
        if (m.checked) {
            // a check mark in the left column
            int cx = r.left + 3, cy = r.top + 9;
            for (int k = 0; k < 3; ++k) {
                s.vline(cx + k, cy - 1 + k, cy + 2 + k, c);
            }
            for (int k = 0; k < 6; ++k)
                s.vline(cx + 3 + k, cy + 1 - k, cy + 4 - k, c);
        }
        if (m.popup)
            triangle(s, {r.right - kPopupRight, r.top, r.right, r.bottom}, 1, 7, c);
    }
}

// ---- window frame ------------------------------------------------------------

int frameWidth(const FrameLook& look)
{
    if (look.thickFrame)
        return kThickFrame;
    if (look.modalFrame)
        return kModalFrame;
    return kThinFrame;
}

Rect frameClient(int w, int h, const FrameLook& look)
{
    int f = frameWidth(look);
    int top = f + (look.caption ? kCaptionHeight : 0);
    return {f, top, std::max(f, w - f), std::max(top, h - f)};
}

void drawFrame(Surface& s, const FrameLook& look)
{
    int w = s.width(), h = s.height();
    Rect all{0, 0, w, h};
    int f = frameWidth(look);
    s.frameRect(all, kBlack);
    if (look.thickFrame || look.modalFrame) {
        Rgba band = look.modalFrame && !look.thickFrame ? (look.active ? kCaption : kInactiveCaption) : kFace;
        for (int i = 1; i < f - 1; ++i)
            s.frameRect(inset(all, i), band);
        s.frameRect(inset(all, f - 1), kBlack);
        if (look.thickFrame) {
            // the sizing corners' marks
            int c = kCaptionHeight + f;
            for (int x : {c, w - c - 1}) {
                s.vline(x, 0, f, kBlack);
                s.vline(x, h - f, h, kBlack);
            }
            for (int y : {c, h - c - 1}) {
                s.hline(0, f, y, kBlack);
                s.hline(w - f, w, y, kBlack);
            }
        }
    }
    if (!look.caption)
        return;
    Rect cap{f, f, w - f, f + kCaptionHeight - 1};
    s.fillRect(cap, look.active ? kCaption : kInactiveCaption);
    s.hline(f, w - f, cap.bottom, kBlack);
    int bw = kCaptionHeight - 1;
    Rect titleArea = cap;
    if (look.sysMenu) {
        Rect box{cap.left, cap.top, cap.left + bw, cap.bottom};
        s.fillRect(box, kFace);
        s.vline(box.right, cap.top, cap.bottom, kBlack);
        // the system menu's bar
        int y = box.top + box.height() / 2 - 1;
        s.fillRect({box.left + 4, y, box.right - 3, y + 3}, kWhite);
        s.frameRect({box.left + 3, y - 1, box.right - 2, y + 4}, kBlack);
        titleArea.left = box.right + 1;
    }
    int right = cap.right;
    auto capButton = [&](int dir) {
        Rect b{right - bw, cap.top, right, cap.bottom};
        s.vline(b.left - 1, cap.top, cap.bottom, kBlack);
        raisedBox(s, b, false, 1, false);
        triangle(s, b, dir, 7, kBlack);
        right = b.left - 1;
    };
    if (look.maximizeBox)
        capButton(2);
    if (look.minimizeBox)
        capButton(3);
    titleArea.right = right;
    int tw = textWidth(look.title);
    int tx = titleArea.left + std::max(0, (titleArea.width() - tw) / 2);
    Rect oldClip = s.clip();
    bool had = s.hasClip();
    s.setClip(titleArea);
    s.drawText(tx, cap.top + (cap.height() - kSysCharHeight) / 2, look.title,
               look.active ? kCaptionText : kInactiveCaptionText);
    if (had)
        s.setClip(oldClip);
    else
        s.clearClip();
}

// ---- stock icons -------------------------------------------------------------

Surface makeStockIcon(uint16_t id)
{
    Surface s(32, 32, 0x00000000u);
    constexpr Rgba kRed = 0xFFFF0000u, kYellow = 0xFFFFFF00u, kBlue = 0xFF0000FFu;
    switch (id) {
    case 32513:  // IDI_HAND: a red disc with a white cross
        disc(s, 32, 32, 30, kBlack);
        disc(s, 32, 32, 28, kRed);
        for (int i = 9; i < 23; ++i)
            for (int k = -1; k <= 1; ++k) {
                s.setPixel(i + k, i, kWhite);
                s.setPixel(31 - i + k, i, kWhite);
            }
        break;
    case 32514:  // IDI_QUESTION: a white disc with a question mark
        disc(s, 32, 32, 30, kBlack);
        disc(s, 32, 32, 28, kWhite);
        bigChar(s, 8, -1, '?', kBlue);
        break;
    case 32515:  // IDI_EXCLAMATION: a yellow disc with an exclamation mark
        disc(s, 32, 32, 30, kBlack);
        disc(s, 32, 32, 28, kYellow);
        bigChar(s, 8, -1, '!', kBlack);
        break;
    case 32516:  // IDI_ASTERISK: a white disc with an "i"
        disc(s, 32, 32, 30, kBlack);
        disc(s, 32, 32, 28, kWhite);
        bigChar(s, 8, -1, 'i', kBlue);
        break;
    default:  // IDI_APPLICATION: a window with a caption bar
        s.fillRect({2, 4, 30, 28}, kWhite);
        s.frameRect({2, 4, 30, 28}, kBlack);
        s.fillRect({3, 5, 29, 10}, kNavy);
        s.hline(3, 29, 10, kBlack);
        break;
    }
    return s;
}

}  // namespace win16::gdi
