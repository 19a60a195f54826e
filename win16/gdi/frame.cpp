// Message boxes, menus, the window frame and the stock icons, in the
// Windows 3.1 look.
#include "gdi/widgets.h"

#include <algorithm>

#include "gdi/look.h"
#include "gdi/sysfont.h"

namespace win16::gdi {

// ---- message boxes -----------------------------------------------------------

namespace {
// These numbers are pixels. The margin serves both as the border around the content and as the gap
// between the icon and the text, and the 400 is the width limit handed to wrapText.
constexpr int kBoxMargin = 16;
constexpr int kBoxMaxText = 400;
constexpr int kBoxButtonHeight = 26;
constexpr int kBoxButtonMinWidth = 72;
constexpr int kBoxButtonGap = 12;
}  // namespace

// Computes the rectangles without drawing, in coordinates whose origin is the box's top left
// corner. drawMessageBox pairs buttons with labels by index, so pass it the same label list in the
// same order.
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
        // The icon is a 32 pixel square from 16 to 48, which moves the text's left edge from 16 to
        // 64. The body is then at least 32 high, even for one line of text.
        l.icon = {x, kBoxMargin, x + 32, kBoxMargin + 32};
        x += 32 + kBoxMargin;
        bodyH = std::max(bodyH, 32);
    }
    // a short text stands level with the icon's middle
    int ty = kBoxMargin + (bodyH - textH) / 2;
    l.text = {x, ty, x + textW, ty + textH};
    int bw = kBoxButtonMinWidth;
    // The widest label sets one width for the whole row, so the buttons come out equal. The 24 is
    // the room beside the text.
    for (const std::string& b : buttonLabels)
        bw = std::max(bw, textWidth(b, true) + 24);
    int n = static_cast<int>(buttonLabels.size());
    // The max keeps an empty label list from adding a negative gap. Two buttons of the minimum
    // width give 2 * 72 + 12 = 156.
    int rowW = n * bw + std::max(0, n - 1) * kBoxButtonGap;
    // The widest of text, button row and 160 wins. With no icon, text 100 wide needs 132 and a 156
    // wide row needs 188, so the box is 188 wide. The row then starts at 16, and the second button
    // spans 100 to 172.
    l.width = std::max({l.text.right + kBoxMargin, rowW + 2 * kBoxMargin, 160});
    int by = kBoxMargin + bodyH + kBoxMargin;
    int bx = (l.width - rowW) / 2;
    for (int i = 0; i < n; ++i)
        l.buttons.push_back({bx + i * (bw + kBoxButtonGap), by, bx + i * (bw + kBoxButtonGap) + bw, by + kBoxButtonHeight});
    // Leaves 12 pixels under the last element, whether that is the button row or, with no buttons,
    // the margin below the body.
    l.height = by + (n ? kBoxButtonHeight : 0) + kBoxMargin / 2 + 4;
    return l;
}

// Paints at the surface's origin, from the rectangles of layoutMessageBox. A focus or pressed
// value that matches no index, such as -1, leaves the buttons in their plain state.
void drawMessageBox(Surface& s, const MessageBoxLayout& l, const Surface* icon,
                    const std::vector<std::string>& buttonLabels, int focus, int pressed)
{
    s.fillRect({0, 0, l.width, l.height}, kWindow);
    if (icon && !l.icon.empty())
        s.blendBlt(l.icon.left, l.icon.top, *icon);
    for (size_t i = 0; i < l.lines.size(); ++i)
        s.drawText(l.text.left, l.text.top + static_cast<int>(i) * kSysCharHeight, l.lines[i], kWindowText);
    // Stops at the shorter of the two lists, so a label list that differs from the one laid out
    // can't be read past its end.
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

// Cuts at the first tab, so "Open\tCtrl+O" gives "Open" and "Ctrl+O"; a further tab would stay in
// the second part. Both results are views into the caller's text and must not outlive it.
std::pair<std::string_view, std::string_view> splitTab(std::string_view t)
{
    size_t tab = t.find('\t');
    if (tab == std::string_view::npos)
        return {t, {}};
    return {t.substr(0, tab), t.substr(tab + 1)};
}

}  // namespace

// Returns one rectangle per item, in the same order and relative to the bar's own corner. The
// first pass packs items from the left up to the first help item; the second packs the rest from
// the right.
std::vector<Rect> layoutMenuBar(int width, const std::vector<MenuLook>& items)
{
    std::vector<Rect> rects(items.size());
    int x = 0;
    // Stays at the item count when there is no help item, and the second pass then does nothing.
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
    // The test compares before it decrements, so the loop runs from the last item down to helpAt
    // without the unsigned index wrapping below zero.
    for (size_t i = items.size(); i-- > helpAt;) {
        int w = textWidth(items[i].text, true) + 2 * kBarItemPad;
        // The max keeps a right-hand item from covering those on the left. With a width of 300 and
        // left items ending at 200, an item 40 wide gets 260 to 300, while one 120 wide is cut to
        // 200 to 300.
        rects[i] = {std::max(x, right - w), 0, right, kMenuBarHeight - 1};
        right = rects[i].left;
    }
    return rects;
}

// Repeats the layout from the bar's width and shifts it to the bar's place, so hit tests based on
// layoutMenuBar match what is painted. The bottom row is kept for the black line, which is why the
// item rectangles end one pixel short.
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
        // Grayed wins over highlighted: such an item gets the selection background but keeps the
        // gray text.
        Rgba c = items[i].grayed ? kShadow : hi ? kSelectionText : kWindowText;
        s.drawText(r.left + kBarItemPad, r.top + 1, items[i].text, c, true);
    }
}

// Rectangles are relative to the popup's corner and start at 1,1, inside its one pixel frame. They
// share one width, so the highlight bar is equally long on each row.
std::vector<Rect> layoutPopupMenu(const std::vector<MenuLook>& items)
{
    int leftW = 0, rightW = 0;
    for (const MenuLook& m : items) {
        auto [a, b] = splitTab(m.text);
        leftW = std::max(leftW, textWidth(a, true));
        rightW = std::max(rightW, textWidth(b, true));
    }
    // The second column and its gap of two characters count only if some item has text after a
    // tab. A left column of 40 with no second one gives 16 + 40 + 16 = 72.
    int w = kPopupLeft + leftW + (rightW ? rightW + 2 * kSysCharWidth : 0) + kPopupRight;
    std::vector<Rect> rects;
    int y = 1;
    for (const MenuLook& m : items) {
        // An item, a separator and an item start at 1, 19 and 27, and the last one ends at 45.
        int h = m.separator ? kPopupSeparatorHeight : kPopupItemHeight;
        rects.push_back({1, y, 1 + w, y + h});
        y += h;
    }
    return rects;
}

// Adds the frame's right and bottom pixel to the extent of the rows. An empty menu still gets a
// box of 33 by 2.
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
    // Measured as in layoutPopupMenu, so that the second column lands in the room reserved for it
    // there. Change both together.
    int leftW = 0;
    for (const MenuLook& m : items)
        leftW = std::max(leftW, textWidth(splitTab(m.text).first, true));
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuLook& m = items[i];
        Rect r{x + rects[i].left, y + rects[i].top, x + rects[i].right, y + rects[i].bottom};
        // Handled before the highlight, so a highlighted index that falls on a separator shows
        // nothing.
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
            // Three columns step down, then six step up to the right. Together they take x offsets
            // 3 to 11 of the 16 pixel column, around the middle of the 18 pixel row.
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
    // The thick frame is tested first and wins when both flags are set; drawFrame picks its band
    // colour by the same precedence.
    if (look.thickFrame)
        return kThickFrame;
    if (look.modalFrame)
        return kModalFrame;
    return kThinFrame;
}

// Gives the client area in window coordinates. The max calls make a window smaller than its frame
// yield an empty rectangle instead of one with its edges swapped.
Rect frameClient(int w, int h, const FrameLook& look)
{
    int f = frameWidth(look);
    int top = f + (look.caption ? kCaptionHeight : 0);
    return {f, top, std::max(f, w - f), std::max(top, h - f)};
}

// Treats the whole surface as the window, and draws from the outer border inwards.
void drawFrame(Surface& s, const FrameLook& look)
{
    int w = s.width(), h = s.height();
    Rect all{0, 0, w, h};
    int f = frameWidth(look);
    s.frameRect(all, kBlack);
    if (look.thickFrame || look.modalFrame) {
        Rgba band = look.modalFrame && !look.thickFrame ? (look.active ? kCaption : kInactiveCaption) : kFace;
        // Fills the rings between the outer and inner black lines: for a border of 4, rings 1 and
        // 2 take the band colour and ring 3 is black.
        for (int i = 1; i < f - 1; ++i)
            s.frameRect(inset(all, i), band);
        s.frameRect(inset(all, f - 1), kBlack);
        if (look.thickFrame) {
            // the sizing corners' marks
            int c = kCaptionHeight + f;
            // The second value mirrors the first, so both marks lie equally far from their edge.
            // Each mark is as long as the border is wide and so doesn't reach into the caption or
            // client area.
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
    // One row less than kCaptionHeight, since the last row holds the black line. frameClient
    // starts right below that row.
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
    // Places a button at the current right end and moves that end left past it and its dividing
    // line. The order of the calls is therefore the order from the right: maximize outermost, then
    // minimize.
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
    // Centres the title in what the boxes leave free. One that is too long starts at the left edge
    // and loses its end to the clip.
    int tx = titleArea.left + std::max(0, (titleArea.width() - tw) / 2);
    ClipGuard guard(s, titleArea);
    s.drawText(tx, cap.top + (cap.height() - kSysCharHeight) / 2, look.title,
               look.active ? kCaptionText : kInactiveCaptionText);
}

// ---- stock icons -------------------------------------------------------------

Surface makeStockIcon(uint16_t id)
{
    // Starts with alpha 0, so the area around the picture stays see-through when the icon is
    // blended.
    Surface s(32, 32, 0x00000000u);
    constexpr Rgba kRed = 0xFFFF0000u, kYellow = 0xFFFFFF00u, kBlue = 0xFF0000FFu;
    switch (id) {
    case 32513:  // IDI_HAND: a red disc with a white cross
        // The black disc comes first; the smaller coloured one over it leaves a black rim.
        disc(s, 32, 32, 30, kBlack);
        disc(s, 32, 32, 28, kRed);
        // Two diagonals, three pixels wide: row 9 sets columns 8 to 10 and 21 to 23, and they meet
        // in the middle.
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
    // Also catches any id without a case of its own, so the function always returns a picture.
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
