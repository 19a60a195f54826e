// A top-level window of the layer on screen: a Qt window with the menu bar
// built from the layer's menu and, below it, the client area as one image
// that the layer draws. On a screen of device pixel ratio 2 or more (or with
// WIN16_SCALE=N) the image is shown at a whole-number scale, each of its
// pixels a square of device pixels, and the mouse is scaled back.
#pragma once

#include <QAccessible>
#include <QImage>
#include <QRegion>
#include <QMainWindow>
#include <functional>
#include <vector>

#include "backend/backend.h"

namespace win16::qt {

using backend::InputEvent;
using Sink = std::function<void(InputEvent)>;

class ClientView : public QWidget {
public:
    ClientView(uint16_t hwnd, Sink sink, QWidget* parent);

    // Copies the dirty parts of the layer's image; repaints only what changed.
    void present(const gdi::Surface& s, const std::vector<gdi::Rect>& dirty);
    const QImage& image() const { return image_; }
    int repaintedPixels() const { return repainted_; }
    // Device pixels a pixel of the layer takes.
    int scale() const { return scale_; }
    // Takes the scale for the screen the window is on; true when it changed.
    bool updateScale();
    // The widget's size for an image of the layer of `layer` pixels.
    QSize widgetSize(QSize layer) const;

    // The controls as the layer describes them, for assistive technology
    // (backend/qt/accessible.h): each one's place on the screen, its
    // interface, and a press, which is a click in its middle.
    void describe(const backend::WindowWords& words);
    const std::vector<backend::ControlWords>& controls() const { return controls_; }
    QRect controlOnScreen(int index) const;
    QAccessibleInterface* controlInterface(int index) const;
    void clickControl(int index);
    ~ClientView() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    bool event(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dropEvent(QDropEvent*) override;
    // Tab and Shift+Tab go to the layer, not round Qt's focus chain.
    bool focusNextPrevChild(bool) override { return false; }

private:
    void mouse(InputEvent::Type t, QMouseEvent* e);
    bool flushNow(const QRect& changed);
    QPoint toLayer(QPointF widgetPos) const;
    QRect toLayer(const QRect& widgetRect) const;
    QRect toWidget(const QRect& layerRect) const;
    uint16_t hwnd_;
    Sink sink_;
    QImage image_;
    // image_'s size and row length, kept so that a tick need not ask Qt.
    QSize imageSize_;
    qsizetype imageStride_ = 0;
    int repainted_ = 0;
    int scale_ = 1;
    qreal ratio_ = 1.0;  // the screen's device pixel ratio
    // The rectangle the last flush sent, and its region.
    QRect flushedRect_;
    QRegion flushed_;
    std::vector<backend::ControlWords> controls_;
    mutable std::vector<QAccessible::Id> controlIds_;  // made as assistive technology asks
};

class HostWindow : public QMainWindow {
public:
    HostWindow(const backend::WindowInfo& info, Sink sink, QWidget* owner);

    uint16_t hwnd() const { return hwnd_; }
    ClientView* client() const { return client_; }
    void setMenu(const std::vector<backend::MenuItemView>& bar);
    void present(const gdi::Surface& s, const std::vector<gdi::Rect>& dirty);
    void describe(const backend::WindowWords& words) { client_->describe(words); }
    void showState(backend::ShowState state);
    // Opens the pop-up at the layer's menu bar position; false when there is none.
    bool openMenu(int position);
    // Takes the keyboard focus (raised and activated).
    void activate();

protected:
    void closeEvent(QCloseEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void fillMenu(QWidget* menu, const std::vector<backend::MenuItemView>& items);
    uint16_t hwnd_;
    Sink sink_;
    ClientView* client_;
    std::vector<backend::MenuItemView> menu_;
    bool iconic_ = false;
};

}  // namespace win16::qt
