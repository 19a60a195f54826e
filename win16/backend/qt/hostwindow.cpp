#include "backend/qt/hostwindow.h"

#include <QCloseEvent>
#include <QBackingStore>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QKeyEvent>
#include <QWindow>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QWindowStateChangeEvent>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "backend/qt/accessible.h"

namespace win16::qt {

namespace {

// WIN16_SCALE=N (1 to 8): device pixels per pixel of the layer, whatever the
// screen; 0 when unset, and the screen's ratio decides.
int requestedScale()
{
    static const int scale = [] {
        const char* v = std::getenv("WIN16_SCALE");
        if (!v || !*v)
            return 0;
        char* end = nullptr;
        long n = std::strtol(v, &end, 10);
        if (*end || n < 1 || n > 8) {
            std::fprintf(stderr, "win16: WIN16_SCALE=%s is not a whole number from 1 to 8; ignored\n", v);
            return 0;
        }
        return int(n);
    }();
    return scale;
}

}  // namespace

ClientView::ClientView(uint16_t hwnd, Sink sink, QWidget* parent)
    : QWidget(parent), hwnd_(hwnd), sink_(std::move(sink))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the image covers every pixel
    setAcceptDrops(true);
    installClientAccessibility();
}

ClientView::~ClientView()
{
    for (QAccessible::Id id : controlIds_)
        if (id)
            QAccessible::deleteAccessibleInterface(id);
}

void ClientView::describe(const backend::WindowWords& words)
{
    std::vector<backend::ControlWords> before = std::move(controls_);
    controls_ = words.controls;
    announceChanges(*this, before);
}

QRect ClientView::controlOnScreen(int index) const
{
    if (index < 0 || index >= int(controls_.size()))
        return {};
    const backend::ControlWords& c = controls_[size_t(index)];
    QRect r = toWidget(QRect(c.left, c.top, c.right - c.left, c.bottom - c.top));
    return r.translated(mapToGlobal(QPoint(0, 0)));
}

QAccessibleInterface* ClientView::controlInterface(int index) const
{
    if (index < 0 || index >= int(controls_.size()))
        return nullptr;
    if (controlIds_.size() <= size_t(index))
        controlIds_.resize(size_t(index) + 1, 0);
    QAccessible::Id& id = controlIds_[size_t(index)];
    if (!id)
        id = QAccessible::registerAccessibleInterface(newControlInterface(const_cast<ClientView*>(this), index));
    return QAccessible::accessibleInterface(id);
}

void ClientView::clickControl(int index)
{
    if (index < 0 || index >= int(controls_.size()))
        return;
    const backend::ControlWords& c = controls_[size_t(index)];
    InputEvent ev;
    ev.hwnd = hwnd_;
    ev.x = (c.left + c.right) / 2;
    ev.y = (c.top + c.bottom) / 2;
    for (InputEvent::Type t : {InputEvent::MouseDown, InputEvent::MouseUp}) {
        ev.type = t;
        sink_(ev);
    }
}

bool ClientView::updateScale()
{
    qreal ratio = devicePixelRatioF();
    int scale = requestedScale();
    if (!scale)
        scale = std::max(1, int(std::floor(ratio + 1e-6)));
    if (scale == scale_ && ratio == ratio_)
        return false;
    scale_ = scale;
    ratio_ = ratio;
    return true;
}

QSize ClientView::widgetSize(QSize layer) const
{
    return QSize(int(std::ceil(layer.width() * scale_ / ratio_ - 1e-6)),
                 int(std::ceil(layer.height() * scale_ / ratio_ - 1e-6)));
}

QPoint ClientView::toLayer(QPointF at) const
{
    return QPoint(int(std::floor(at.x() * ratio_ / scale_)), int(std::floor(at.y() * ratio_ / scale_)));
}

QRect ClientView::toLayer(const QRect& r) const
{
    const qreal f = ratio_ / scale_;
    int x0 = int(std::floor(r.left() * f)), y0 = int(std::floor(r.top() * f));
    int x1 = int(std::ceil((r.right() + 1) * f)), y1 = int(std::ceil((r.bottom() + 1) * f));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

QRect ClientView::toWidget(const QRect& r) const
{
    const qreal f = scale_ / ratio_;
    int x0 = int(std::floor(r.left() * f)), y0 = int(std::floor(r.top() * f));
    int x1 = int(std::ceil((r.right() + 1) * f)), y1 = int(std::ceil((r.bottom() + 1) * f));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

void ClientView::present(const gdi::Surface& s, const std::vector<gdi::Rect>& dirty)
{
    const uint32_t* src = s.pixels().data();
    if (updateScale() || imageSize_ != QSize(s.width(), s.height())) {
        // A new image is shown whole: the screen under it holds nothing of
        // it yet, so no row may be skipped as unchanged.
        image_ = QImage(s.width(), s.height(), QImage::Format_RGB32);
        imageSize_ = image_.size();
        imageStride_ = image_.bytesPerLine();
        for (int y = 0; y < s.height(); y++)
            std::memcpy(image_.scanLine(y), src + size_t(y) * s.width(), size_t(s.width()) * 4);
        setFixedSize(widgetSize(imageSize_));
        repainted_ += s.width() * s.height();
        if (!flushNow(image_.rect()))
            update();
        return;
    }
    uchar* bits = image_.bits();
    const qsizetype stride = imageStride_;
    QRect changed;
    for (gdi::Rect r : dirty) {
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
        r.right = std::min(r.right, s.width());
        r.bottom = std::min(r.bottom, s.height());
        if (r.empty())
            continue;
        // Only rows that really differ are repainted: a read-out rewritten
        // with the same text costs no paint.
        int first = -1, last = -1;
        size_t bytes = size_t(r.width()) * 4;
        for (int y = r.top; y < r.bottom; y++) {
            auto* dst = reinterpret_cast<uint32_t*>(bits + y * stride) + r.left;
            const uint32_t* row = src + size_t(y) * s.width() + r.left;
            if (std::memcmp(dst, row, bytes) != 0) {
                std::memcpy(dst, row, bytes);
                if (first < 0)
                    first = y;
                last = y;
            }
        }
        if (first >= 0) {
            changed |= QRect(r.left, first, r.width(), last - first + 1);
            repainted_ += r.width() * (last - first + 1);
        }
    }
    // One trip to the backing store and the screen, for one rectangle round
    // all that changed: the read-out and the thumb lie close together, and a
    // union of regions costs more than the few pixels between them.
    if (!changed.isEmpty() && !flushNow(changed))
        update(toWidget(changed));
}

bool ClientView::flushNow(const QRect& changed)
{
    // The read-out and the thumb change on every tick: their pixels go
    // straight into the window's backing store and to the screen, without
    // a paint event. Anything else (a scaled screen, a hidden window) takes
    // Qt's repaint. The view sits right in its top-level window, so its
    // place there is its position.
    QWidget* top = parentWidget();
    if (!top || !top->isWindow() || !isVisible())
        return false;
    QWindow* handle = top->windowHandle();
    QBackingStore* store = top->backingStore();
    if (!store || !handle || !handle->isExposed() || handle->devicePixelRatio() != 1.0 || scale_ != 1)
        return false;
    const QRect dst = changed.translated(pos());
    auto target = [&]() -> QImage* {
        QPaintDevice* dev = store->paintDevice();
        if (!dev || dev->devType() != QInternal::Image)
            return nullptr;
        auto* image = static_cast<QImage*>(dev);
        if (image->devicePixelRatio() != 1.0 ||
            (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied))
            return nullptr;
        if (dst.left() < 0 || dst.top() < 0 || dst.right() >= image->width() || dst.bottom() >= image->height())
            return nullptr;
        return image;
    };
    if (!target())
        return false;
    // The read-out changes in the same place tick after tick: its region is
    // made once.
    if (dst != flushedRect_) {
        flushed_ = QRegion(dst);
        flushedRect_ = dst;
    }
    // Every pixel of the rectangle is copied: a store with an alpha channel
    // clears what beginPaint is given. A store that keeps several buffers
    // (Wayland's) takes the one to paint in beginPaint, so the image is
    // asked for again after it: pixels written into the buffer shown before
    // would never reach the screen, or reach it a frame late beside newer ones.
    store->beginPaint(flushed_);
    QImage* into = target();
    if (!into) {
        store->endPaint();
        return false;
    }
    const qsizetype stride = into->bytesPerLine();
    uchar* to = into->bits() + dst.top() * stride + size_t(dst.left()) * 4;
    const uchar* from = image_.constBits() + changed.top() * imageStride_ + size_t(changed.left()) * 4;
    for (int y = 0; y < dst.height(); y++, to += stride, from += imageStride_)
        std::memcpy(to, from, size_t(dst.width()) * 4);
    store->endPaint();
    store->flush(flushed_, handle);
    return true;
}

void ClientView::paintEvent(QPaintEvent* e)
{
    // Painting into the window's raster backing store at a pixel ratio of 1:
    // the rows are copied in without a painter, which would be most of what
    // a tick of the read-out costs. Pictures of the widget and scaled
    // screens go through QPainter.
    QPoint off;
    QPaintDevice* dev = redirected(&off);
    if (dev && dev->devType() == QInternal::Image && scale_ == 1) {
        auto* target = static_cast<QImage*>(dev);
        if (target->devicePixelRatio() == 1.0 &&
            (target->format() == QImage::Format_RGB32 || target->format() == QImage::Format_ARGB32_Premultiplied)) {
            QPoint origin = -off;  // the widget's top left in the device
            QRect dst = (e->rect() & image_.rect()).translated(origin) & target->rect();
            QRect src = dst.translated(-origin);
            for (int y = 0; y < src.height(); y++)
                std::memcpy(target->scanLine(dst.top() + y) + size_t(dst.left()) * 4,
                            image_.constScanLine(src.top() + y) + size_t(src.left()) * 4, size_t(src.width()) * 4);
            return;
        }
    }
    // Scaled: each pixel of the layer a square of scale_ device pixels,
    // picked, never blended.
    QPainter p(this);
    if (widgetSize(imageSize_) * ratio_ != imageSize_ * scale_)
        p.fillRect(e->rect(), QColor(192, 192, 192));  // the part of a device pixel beyond the image
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const qreal f = scale_ / ratio_;
    p.scale(f, f);
    QRect src = toLayer(e->rect()) & image_.rect();
    p.drawImage(src, image_, src);
}

void ClientView::mouse(InputEvent::Type t, QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton && t != InputEvent::MouseMove)
        return;
    if (t == InputEvent::MouseMove && !(e->buttons() & Qt::LeftButton))
        return;
    InputEvent ev;
    ev.type = t;
    ev.hwnd = hwnd_;
    QPoint pos = toLayer(e->position());
    ev.x = pos.x();
    ev.y = pos.y();
    sink_(ev);
}

// Files from the desktop (text/uri-list): only local files are taken; the
// layer decides whether a window wants them.
static QStringList localFiles(const QMimeData* data)
{
    QStringList files;
    if (data && data->hasUrls())
        for (const QUrl& u : data->urls())
            if (u.isLocalFile() && !u.toLocalFile().isEmpty())
                files << u.toLocalFile();
    return files;
}

void ClientView::dragEnterEvent(QDragEnterEvent* e)
{
    if (!localFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void ClientView::dragMoveEvent(QDragMoveEvent* e)
{
    if (!localFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void ClientView::dropEvent(QDropEvent* e)
{
    QStringList files = localFiles(e->mimeData());
    if (files.isEmpty())
        return;
    InputEvent ev;
    ev.type = InputEvent::Drop;
    ev.hwnd = hwnd_;
    QPoint pos = toLayer(e->position());
    ev.x = pos.x();
    ev.y = pos.y();
    for (const QString& f : files)
        ev.paths.push_back(f.toLocal8Bit().toStdString());
    sink_(ev);
    e->acceptProposedAction();
}

void ClientView::mousePressEvent(QMouseEvent* e) { mouse(InputEvent::MouseDown, e); }
void ClientView::mouseReleaseEvent(QMouseEvent* e) { mouse(InputEvent::MouseUp, e); }
void ClientView::mouseMoveEvent(QMouseEvent* e) { mouse(InputEvent::MouseMove, e); }

static bool altLetter(const QKeyEvent* e)
{
    const int k = e->key();
    return (e->modifiers() & Qt::AltModifier) && ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9));
}

bool ClientView::event(QEvent* e)
{
    // Alt and a letter belong to the layer (its mnemonics and its menu bar),
    // not to the shortcuts of the Qt menu bar.
    if (e->type() == QEvent::ShortcutOverride && altLetter(static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    // Moved to a screen of another pixel ratio: the scale follows it.
    if (e->type() == QEvent::ScreenChangeInternal && updateScale() && !image_.isNull()) {
        setFixedSize(widgetSize(imageSize_));
        update();
    }
    return QWidget::event(e);
}

void ClientView::keyPressEvent(QKeyEvent* e)
{
    using backend::Key;
    static const std::pair<int, Key> keys[] = {
        {Qt::Key_Return, Key::Enter}, {Qt::Key_Enter, Key::Enter},   {Qt::Key_Escape, Key::Escape},
        {Qt::Key_Tab, Key::Tab},      {Qt::Key_Backtab, Key::Tab},   {Qt::Key_Backspace, Key::Backspace},
        {Qt::Key_Delete, Key::Delete}, {Qt::Key_Left, Key::Left},    {Qt::Key_Right, Key::Right},
        {Qt::Key_Home, Key::Home},    {Qt::Key_End, Key::End},       {Qt::Key_Up, Key::Up},
        {Qt::Key_Down, Key::Down},    {Qt::Key_PageUp, Key::PageUp}, {Qt::Key_PageDown, Key::PageDown},
    };
    InputEvent ev;
    ev.hwnd = hwnd_;
    ev.shift = (e->modifiers() & Qt::ShiftModifier) || e->key() == Qt::Key_Backtab;
    ev.alt = (e->modifiers() & Qt::AltModifier) != 0;
    if (altLetter(e)) {
        ev.type = InputEvent::Char;
        ev.ch = char(QChar(e->key()).toLower().toLatin1());
        sink_(ev);
        return;
    }
    for (auto [qk, k] : keys) {
        if (e->key() == qk) {
            ev.type = InputEvent::KeyPress;
            ev.key = k;
            sink_(ev);
            return;
        }
    }
    QByteArray text = e->text().toLatin1();
    if (text.size() == 1 && uint8_t(text[0]) >= 0x20) {
        ev.type = InputEvent::Char;
        ev.ch = text[0];
        sink_(ev);
        return;
    }
    QWidget::keyPressEvent(e);
}

HostWindow::HostWindow(const backend::WindowInfo& info, Sink sink, QWidget* owner)
    : QMainWindow(owner), hwnd_(info.hwnd), sink_(std::move(sink))
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (info.style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (info.style & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    setWindowTitle(QString::fromLatin1(info.caption));
    client_ = new ClientView(hwnd_, sink_, this);
    client_->updateScale();
    client_->setFixedSize(client_->widgetSize(QSize(info.clientWidth, info.clientHeight)));
    setCentralWidget(client_);
    // The frame cannot be resized: the window is as large as its menu bar and client.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(info.x, info.y);
}

bool HostWindow::openMenu(int position)
{
    // The Qt bar holds no separators: count the layer's items before it.
    if (!menuWidget() || position < 0 || size_t(position) >= menu_.size())
        return false;
    int index = 0;
    for (int i = 0; i < position; i++)
        index += menu_[size_t(i)].kind != backend::MenuItemView::Separator;
    QList<QAction*> items = menuBar()->actions();
    if (index >= items.size() || !items[index]->menu())
        return false;
    menuBar()->setActiveAction(items[index]);
    return true;
}

void HostWindow::activate()
{
    raise();
    activateWindow();
    client_->setFocus(Qt::ActiveWindowFocusReason);
}

void HostWindow::fillMenu(QWidget* menu, const std::vector<backend::MenuItemView>& items)
{
    for (const auto& item : items) {
        QString text = QString::fromLatin1(item.text);  // "&" mnemonics and "\t" accelerator texts as Qt reads them
        QAction* a = nullptr;
        if (item.kind == backend::MenuItemView::Separator) {
            if (auto* m = qobject_cast<QMenu*>(menu))
                m->addSeparator();
            continue;
        }
        if (item.kind == backend::MenuItemView::Popup) {
            auto* sub = new QMenu(text, menu);
            fillMenu(sub, item.items);
            a = sub->menuAction();
            if (auto* m = qobject_cast<QMenu*>(menu))
                m->addMenu(sub);
            else
                static_cast<QMenuBar*>(menu)->addMenu(sub);
        } else {
            a = new QAction(text, menu);
            a->setCheckable(item.checked);
            a->setChecked(item.checked);
            uint16_t id = item.id;
            connect(a, &QAction::triggered, this, [this, id] {
                InputEvent ev;
                ev.type = InputEvent::MenuCommand;
                ev.hwnd = hwnd_;
                ev.id = id;
                sink_(ev);
            });
            menu->addAction(a);
        }
        a->setEnabled(!item.grayed);
    }
}

static bool sameMenu(const std::vector<backend::MenuItemView>& a, const std::vector<backend::MenuItemView>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i].kind != b[i].kind || a[i].id != b[i].id || a[i].text != b[i].text ||
            a[i].checked != b[i].checked || a[i].grayed != b[i].grayed || !sameMenu(a[i].items, b[i].items))
            return false;
    }
    return true;
}

void HostWindow::setMenu(const std::vector<backend::MenuItemView>& bar)
{
    if (sameMenu(bar, menu_) && (bar.empty() || menuWidget()))
        return;
    menu_ = bar;
    if (bar.empty()) {
        if (QWidget* w = menuWidget()) {
            setMenuWidget(nullptr);
            w->deleteLater();
        }
        return;
    }
    menuBar()->clear();
    // The pop-ups of the old bar go with it (clear() keeps them as children).
    for (QMenu* m : menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        m->deleteLater();
    // Native (global) menu bars would take the bar out of the window.
    menuBar()->setNativeMenuBar(false);
    fillMenu(menuBar(), bar);
}

void HostWindow::present(const gdi::Surface& s, const std::vector<gdi::Rect>& dirty)
{
    if (iconic_) {
        // The program draws its own icon while minimised: that is the window's icon.
        QImage img(reinterpret_cast<const uchar*>(s.pixels().data()), s.width(), s.height(),
                   s.width() * 4, QImage::Format_ARGB32);
        setWindowIcon(QIcon(QPixmap::fromImage(img.copy())));
        return;
    }
    client_->present(s, dirty);
}

void HostWindow::showState(backend::ShowState state)
{
    switch (state) {
    case backend::ShowState::Hidden: hide(); break;
    case backend::ShowState::Normal:
        iconic_ = false;
        if (isMinimized())
            showNormal();
        else
            show();
        break;
    case backend::ShowState::Minimized:
        iconic_ = true;
        showMinimized();
        break;
    }
}

void HostWindow::closeEvent(QCloseEvent* e)
{
    // The layer decides: the window goes when the program destroys it.
    e->ignore();
    InputEvent ev;
    ev.type = InputEvent::Close;
    ev.hwnd = hwnd_;
    sink_(ev);
}

void HostWindow::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::WindowStateChange) {
        bool min = isMinimized();
        if (min != iconic_) {
            iconic_ = min;
            InputEvent ev;
            ev.type = min ? InputEvent::Minimize : InputEvent::Restore;
            ev.hwnd = hwnd_;
            sink_(ev);
        }
    }
    QMainWindow::changeEvent(e);
}

}  // namespace win16::qt
