// The qt backend on Qt's offscreen platform: what a person would see of
// the layer's windows, and the input that comes back to the layer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QUrl>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <QTreeView>
#include <dlfcn.h>
#include <stdlib.h>

#include <fstream>

#include <windows.h>

#include "backend/qt/qtbackend.h"

using namespace win16;
using backend::InputEvent;
using backend::MenuItemView;

namespace {

// Caption, system menu and minimise box each have a visible effect that the first test checks. The
// frame is asked for as resizable, yet the window must keep its size.
constexpr uint32_t kMainStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;

// Each test gets a new backend, while the QApplication is made once and shared, since Qt allows
// only one in a process.
class QtBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QApplication::instance())
            new QApplication(argc_, argv_);
        be_ = std::make_unique<qt::QtBackend>();
    }

    // Creates and shows a window whose client area is 322 by 36 pixels; the pixel indexes in the
    // tests, row * 322 + column, rest on that size. The returned window belongs to the backend:
    // after destroyWindow, window() gives null for its handle.
    qt::HostWindow* openMain(uint16_t hwnd = 2, uint32_t style = kMainStyle)
    {
        backend::WindowInfo info;
        info.hwnd = hwnd;
        info.caption = "VornSound Player";
        info.clientWidth = 322;
        info.clientHeight = 36;
        info.style = style;
        be_->createWindow(info);
        be_->show(hwnd, backend::ShowState::Normal);
        return be_->window(hwnd);
    }

    // A timeout of 0 takes the input that is already there without waiting for more.
    std::vector<InputEvent> drain()
    {
        std::vector<InputEvent> out;
        be_->waitForInput(0, out);
        return out;
    }

    std::unique_ptr<qt::QtBackend> be_;
    // Static because QApplication refers to argc and argv for its whole life, which is longer than
    // that of one fixture.
    static inline int argc_ = 1;
    static inline char name_[] = "test";
    static inline char* argv_[] = {name_, nullptr};
};

// A picture with areas of different colours and one odd pixel at (321, 35), the last of a 322 by
// 36 area, so that a picture cut short or shifted by one pixel is noticed.
gdi::Surface pattern(int w, int h)
{
    gdi::Surface s(w, h, gdi::kLightGray);
    s.fillRect({3, 3, 27, 27}, gdi::kBlack);
    s.fillRect({70, 10, 230, 26}, gdi::kNavy);
    s.setPixel(321, 35, 0xFF123456u);
    return s;
}

// The client area as a picture of the widget gives it, in the surface's colour form.
std::vector<uint32_t> shown(qt::HostWindow* w)
{
    // grab() has the widget draw itself into a picture and does not read the screen, so this shows
    // what the widget holds even before a repaint. onScreen() below reads what really was painted.
    QImage img = w->client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<uint32_t> px;
    // Row by row, the same order as the surface's pixels, with the top byte set as in the
    // surface's colours, so that the two vectors compare directly.
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++)
            px.push_back(img.pixel(x, y) | 0xFF000000u);
    return px;
}

// The client area as it is on the (offscreen) screen, once Qt has painted.
std::vector<uint32_t> onScreen(qt::HostWindow* w)
{
    // Painting is put off until events are processed; without this the screen could still show the
    // previous picture.
    QApplication::processEvents();
    // The picture is taken of the whole window, so the client area is cut out at its place in it,
    // which moves down when there is a menu bar.
    QPoint at = w->client()->mapTo(w, QPoint(0, 0));
    QImage img = w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32)
                     .copy(QRect(at, w->client()->size()));
    std::vector<uint32_t> px;
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++)
            px.push_back(img.pixel(x, y) | 0xFF000000u);
    return px;
}

}  // namespace

TEST_F(QtBackendTest, WindowShowsTheCaptionAtAFixedSizeWithTheStyleButtons)
{
    qt::HostWindow* w = openMain();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "VornSound Player");
    EXPECT_EQ(w->client()->size(), QSize(322, 36));
    // Equal minimum and maximum sizes are how a fixed size shows in Qt.
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "the frame must not resize";
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);

    be_->setCaption(2, "VornSound Player: SONG.MP2");
    EXPECT_EQ(w->windowTitle(), "VornSound Player: SONG.MP2");

    // The menu-less form has no system menu and no minimise box.
    qt::HostWindow* nm = openMain(3, WS_CAPTION | DS_MODALFRAME);
    EXPECT_FALSE(nm->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(nm->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(QtBackendTest, ClientAreaShowsTheLayersPixelsAndRepaintsOnlyChanges)
{
    qt::HostWindow* w = openMain();
    gdi::Surface s = pattern(322, 36);
    // Rectangles are left, top, right, bottom, with right and bottom exclusive, so this one covers
    // all 322 by 36 pixels.
    be_->present(2, s, {{0, 0, 322, 36}});
    EXPECT_EQ(shown(w), s.pixels());
    EXPECT_EQ(onScreen(w), s.pixels());
    // The count runs on over the widget's life, so the checks below compare with this value.
    int before = w->client()->repaintedPixels();

    // A dirty rectangle whose pixels did not change costs no repaint.
    be_->present(2, s, {{0, 0, 322, 36}});
    EXPECT_EQ(w->client()->repaintedPixels(), before);

    // A change outside the dirty rectangle is not taken; one inside is.
    s.fillRect({240, 8, 318, 28}, gdi::kWhite);
    s.setPixel(0, 0, gdi::kBlack);
    be_->present(2, s, {{240, 8, 318, 28}});
    std::vector<uint32_t> px = shown(w);
    EXPECT_EQ(px[0], gdi::kLightGray);
    // Column 250 of row 10 lies inside the rectangle 240 to 318 by 8 to 28 that was just
    // presented.
    EXPECT_EQ(px[size_t(10) * 322 + 250], gdi::kWhite);
    // 318 - 240 = 78 columns and 28 - 8 = 20 rows give 1560 pixels. All of them were light grey
    // before, so all of them change. Taking the picture in shown() must not add to the count.
    EXPECT_EQ(w->client()->repaintedPixels() - before, 78 * 20);

    // A picture taken of the window (before the screen has been repainted)
    // shows the new pixels too.
    s.fillRect({100, 0, 110, 36}, 0xFF00FF00u);
    be_->present(2, s, {{100, 0, 110, 36}});
    EXPECT_EQ(shown(w)[size_t(5) * 322 + 105], 0xFF00FF00u);

    // Below a menu bar the screen shows the same pixels at the client's place.
    be_->setMenu(2, {{MenuItemView::Command, 550, "&Help", false, false, {}}});
    QApplication::processEvents();  // the layout makes room for the bar
    s.fillRect({0, 30, 322, 36}, gdi::kNavy);
    be_->present(2, s, {{0, 30, 322, 36}});
    // A place below 0 in the window proves that the bar took room; otherwise the comparison after
    // it would say nothing about the shift.
    EXPECT_GT(w->client()->mapTo(w, QPoint(0, 0)).y(), 0);
    EXPECT_EQ(onScreen(w), shown(w));
    std::vector<uint32_t> screen = onScreen(w);
    // Row 33 is in the strip presented after the menu came. Row 10 below is from an earlier
    // picture, which has to survive the move of the client area.
    EXPECT_EQ(screen[size_t(33) * 322 + 5], gdi::kNavy);
    EXPECT_EQ(screen[size_t(10) * 322 + 250], gdi::kWhite);
}

TEST_F(QtBackendTest, FirstPictureIsShownWholeEvenWhereItIsWhite)
{
    // A dialog's client area is white at its top and bottom: the first
    // picture must reach the screen there too, not only where it differs
    // from white.
    qt::HostWindow* w = openMain();
    QApplication::processEvents();  // shown, and painted before any picture came
    gdi::Surface s(322, 36, gdi::kWhite);
    s.fillRect({0, 10, 322, 26}, gdi::kLightGray);
    be_->present(2, s, {{0, 0, 322, 36}});
    std::vector<uint32_t> screen = onScreen(w);
    ASSERT_EQ(screen.size(), s.pixels().size());
    // The rows lie on both sides of each colour edge: 0 and 9 are white, 10 and 25 grey, 26 and 35
    // white. The columns are the two ends and the middle.
    for (int y : {0, 9, 10, 25, 26, 35})
        for (int x : {0, 160, 321})
            EXPECT_EQ(screen[size_t(y) * 322 + x], s.pixel(x, y)) << "row " << y << ", column " << x;
}

TEST_F(QtBackendTest, MenuBarFollowsTheLayersMenuAndReportsCommands)
{
    qt::HostWindow* w = openMain();
    // After kind, number and text come the checked flag, the greyed flag and the items of a
    // pop-up. "&Repeat" has the first flag set and "&Configure..." the second, which the checks
    // below tell apart.
    MenuItemView file{MenuItemView::Popup, 10, "&File", false, false,
                      {{MenuItemView::Command, 1000, "&Open...", false, false, {}},
                       {MenuItemView::Separator, 0, "", false, false, {}},
                       {MenuItemView::Command, 1010, "E&xit", false, false, {}}}};
    MenuItemView audio{MenuItemView::Popup, 11, "&Audio", false, false,
                       {{MenuItemView::Command, 1020, "&Repeat", true, false, {}},
                        {MenuItemView::Command, 4500, "&Configure...", false, true, {}}}};
    MenuItemView help{MenuItemView::Command, 550, "&Help", false, false, {}};
    be_->setMenu(2, {file, audio, help});

    QList<QAction*> bar = w->menuBar()->actions();
    ASSERT_EQ(bar.size(), 3);
    EXPECT_EQ(bar[0]->text(), "&File");
    EXPECT_EQ(bar[2]->text(), "&Help");
    QList<QAction*> fileItems = bar[0]->menu()->actions();
    ASSERT_EQ(fileItems.size(), 3);
    EXPECT_TRUE(fileItems[1]->isSeparator());
    QList<QAction*> audioItems = bar[1]->menu()->actions();
    EXPECT_TRUE(audioItems[0]->isChecked());
    EXPECT_FALSE(audioItems[1]->isEnabled()) << "a greyed item cannot be chosen";

    // trigger() does what choosing the item would do, without opening the pop-up. The two choices
    // must arrive in this order.
    fileItems[2]->trigger();
    bar[2]->trigger();  // the command on the bar itself
    std::vector<InputEvent> ev = drain();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].type, InputEvent::MenuCommand);
    EXPECT_EQ(ev[0].id, 1010);
    EXPECT_EQ(ev[1].id, 550);

    // Items appended at run time and a check mark taken off.
    audio.items[0].checked = false;
    audio.items.push_back({MenuItemView::Separator, 0, "", false, false, {}});
    audio.items.push_back({MenuItemView::Popup, 12, "&MPEG Audio Player", false, false,
                           {{MenuItemView::Command, 4300, "&Standard", true, false, {}}}});
    be_->setMenu(2, {file, audio, help});
    // The actions are fetched anew, because setMenu builds the bar again and the pointers from
    // before may no longer be valid.
    audioItems = w->menuBar()->actions()[1]->menu()->actions();
    ASSERT_EQ(audioItems.size(), 4);
    EXPECT_FALSE(audioItems[0]->isChecked());
    ASSERT_NE(audioItems[3]->menu(), nullptr);
    EXPECT_TRUE(audioItems[3]->menu()->actions()[0]->isChecked());

    // Rebuilt bars do not pile up the old pop-ups.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Two pop-ups, File and Audio: Help is a command on the bar, and the MPEG pop-up belongs to
    // the Audio menu and is not a direct child of the bar.
    EXPECT_EQ(w->menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 2);

    be_->setMenu(2, {});
    // menuBar() would create an empty bar where none exists, so menuWidget() is asked instead.
    EXPECT_EQ(w->menuWidget(), nullptr);
}

TEST_F(QtBackendTest, MouseAndCloseReachTheLayerAndTheWindowStays)
{
    qt::HostWindow* w = openMain();
    be_->present(2, pattern(322, 36), {{0, 0, 322, 36}});
    QTest::mousePress(w->client(), Qt::LeftButton, {}, QPoint(12, 14));
    // Built by hand so that it carries the left button as held down: a move has no button of its
    // own, only the state of the buttons during it.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 15), QPointF(), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w->client(), &move);
    QTest::mouseRelease(w->client(), Qt::LeftButton, {}, QPoint(44, 15));
    // Closing is only a request: it becomes an event for the layer, and the window must still be
    // there afterwards.
    w->close();
    std::vector<InputEvent> ev = drain();
    // The exact count also shows that no input is reported twice.
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].type, InputEvent::MouseDown);
    EXPECT_EQ(ev[0].hwnd, 2);
    EXPECT_EQ(std::pair(ev[0].x, ev[0].y), std::pair(12, 14));
    EXPECT_EQ(ev[1].type, InputEvent::MouseMove);
    EXPECT_EQ(ev[1].x, 40);
    EXPECT_EQ(ev[2].type, InputEvent::MouseUp);
    EXPECT_EQ(ev[3].type, InputEvent::Close);
    EXPECT_NE(be_->window(2), nullptr) << "only the layer destroys a window";
    be_->destroyWindow(2);
    EXPECT_EQ(be_->window(2), nullptr);
}

TEST_F(QtBackendTest, DroppedLocalFilesReachTheLayerAndOtherUrlsAreRefused)
{
    qt::HostWindow* w = openMain();
    be_->present(2, pattern(322, 36), {{0, 0, 322, 36}});
    // Acts out a drag as Qt would: the drop follows only if the window accepted the drag on
    // entering. sendEvent returns after the event is handled, so the data may live on the stack.
    // Returns whether the drag was accepted.
    auto drag = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(30, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(w->client(), &enter);
        if (enter.isAccepted()) {
            QDropEvent drop(QPointF(30, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(w->client(), &drop);
        }
        return enter.isAccepted();
    };
    EXPECT_FALSE(drag({QUrl("https://example.org/a.mp2")})) << "only local files are taken";
    // One local file among the URLs is enough to accept the drag. The web address is then left
    // out, and the others arrive in their order as plain paths, with the blank in the name kept.
    EXPECT_TRUE(drag({QUrl("https://example.org/a.mp2"), QUrl::fromLocalFile("/music/My Song.mp2"),
                      QUrl::fromLocalFile("/music/B.WAV")}));
    std::vector<InputEvent> ev = drain();
    // One event for both files, and none from the refused drag before it.
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, InputEvent::Drop);
    EXPECT_EQ(ev[0].hwnd, 2);
    EXPECT_EQ(std::pair(ev[0].x, ev[0].y), std::pair(30, 20));
    EXPECT_EQ(ev[0].paths, (std::vector<std::string>{"/music/My Song.mp2", "/music/B.WAV"}));
}

TEST_F(QtBackendTest, MinimisedWindowTakesTheProgramsIconPicture)
{
    qt::HostWindow* w = openMain();
    be_->show(2, backend::ShowState::Minimized);
    gdi::Surface icon(36, 36, gdi::kWhite);
    icon.fillRect({2, 2, 34, 34}, 0xFF00FF00u);
    // While the window is minimised, a presented picture is taken as its icon. It is 36 by 36
    // here, and the client area must keep its own size.
    be_->present(2, icon, {{0, 0, 36, 36}});
    QImage img = w->windowIcon().pixmap(36, 36).toImage();
    // Pixel (10, 10) is inside the green square from 2 to 34, away from its white border.
    EXPECT_EQ(img.pixel(10, 10) | 0xFF000000u, 0xFF00FF00u);
    EXPECT_EQ(w->client()->size(), QSize(322, 36)) << "the icon is not the client area";
}

TEST_F(QtBackendTest, MessageBoxCarriesCaptionIconAndButtonsAndReportsTheChoice)
{
    openMain();
    backend::MessageBoxInfo info;
    info.box = 9;
    info.owner = 2;
    info.caption = "VORN Audio Player";
    // The "\r" in the text is a line break, which the box must show as "\n".
    info.text = "Please turn off the record deck or shut down\rthe record application before playing back!";
    info.style = MB_YESNO | MB_ICONQUESTION;
    info.buttons = {IDYES, IDNO};
    // An index into the buttons above and not a button's number: 1 is the second one, IDNO.
    info.defaultButton = 1;
    be_->beginMessageBox(info);

    QMessageBox* box = nullptr;
    // The backend does not hand out its box, so it is looked up as the visible message box among
    // the program's top-level windows.
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(t); b && b->isVisible())
            box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "VORN Audio Player");
    EXPECT_EQ(box->text(), "Please turn off the record deck or shut down\nthe record application before playing back!");
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal) << "an owned box blocks its owner only";
    ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
    ASSERT_NE(box->button(QMessageBox::No), nullptr);
    EXPECT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));

    // The answer arrives as an event that carries the box's number and the button's number in the
    // layer's terms. The box is then ended by its own call, after which number 9 is used again
    // below.
    QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    std::vector<InputEvent> ev = drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, InputEvent::BoxResult);
    EXPECT_EQ(ev[0].box, 9);
    EXPECT_EQ(ev[0].result, IDNO);
    be_->endMessageBox(9);

    // Ownerless: the whole program waits; the warning icon of an error report.
    info.owner = 0;
    info.style = MB_OK | MB_ICONEXCLAMATION;
    info.buttons = {IDOK};
    info.defaultButton = 0;
    be_->beginMessageBox(info);
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(t); b && b->isVisible())
            box = b;
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    be_->endMessageBox(9);
}

TEST_F(QtBackendTest, MessageBoxWithALongPathStaysInsideTheScreenAndBreaksAtBackslashes)
{
    openMain();
    std::string path = "Z:\\HOME";
    // "Z:\HOME" has 7 characters. FOLDER0 to FOLDER9 add 8 each with their backslash, which makes
    // 87; FOLDER10 to FOLDER33 add 9 each, which makes 303 and ends the loop. With the file name
    // the path has 312 characters and not a single blank.
    for (int i = 0; path.size() < 300; i++)
        path += "\\FOLDER" + std::to_string(i);
    path += "\\SONG.MP2";
    struct Case {
        const char* what;
        std::string text;
        bool path;  // breaks only after backslashes or at blanks
    } cases[] = {
        {"a path alone", path, true},
        {"a path in a sentence", "Unable to play back file " + path + "!\r\r  Is the file corrupted?", true},
        {"a word without a break", std::string(300, 'W'), false},
    };
    const QRect work = QApplication::primaryScreen()->availableGeometry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend::MessageBoxInfo info;
        info.box = 9;
        info.owner = 2;
        info.caption = "VORN Audio Player";
        info.text = c.text;
        info.style = MB_OK | MB_ICONEXCLAMATION;
        info.buttons = {IDOK};
        be_->beginMessageBox(info);
        // Lets the box finish its layout before its size and its label are measured.
        QApplication::processEvents();
        QMessageBox* box = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(t); b && b->isVisible())
                box = b;
        ASSERT_NE(box, nullptr);
        // The margin is 24 pixels at each side, so 48 are taken off the work area's width. The
        // frame is measured, not only the inside of the box.
        EXPECT_LE(box->frameGeometry().width(), work.width() - 2 * 24) << "wider than the work area less its margin";
        // The label's lines, as it lays them out: the path is broken after a
        // backslash (or at a blank), never inside a name.
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        QFontMetrics fm(label->font());
        EXPECT_GE(label->height(), 3 * fm.lineSpacing()) << "the path wraps";
        int lines = 0;
        // A label does not tell where it breaks its lines, so each paragraph is laid out again
        // with the same font and width, and the breaks are read from that layout.
        for (const QString& para : label->text().split('\n')) {
            QTextLayout layout(para, label->font());
            QTextOption wrap;
            // Breaks at a word boundary where there is one, and inside a word only when it alone
            // is too wide, as with the 300 W's.
            wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(wrap);
            layout.beginLayout();
            for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine())
                l.setLineWidth(label->contentsRect().width());
            layout.endLayout();
            // The last line of a paragraph is left out, since it ends with the text and not at a
            // break. So `lines` counts the breaks over all paragraphs, and the check for 2 after
            // the loop means at least two breaks.
            for (int i = 0; i + 1 < layout.lineCount(); i++, lines++) {
                QTextLine l = layout.lineAt(i);
                QString end = para.mid(l.textStart(), l.textLength());
                // A line may end in blanks or in zero-width spaces (U+200B), which have no width
                // but allow a break. They are taken off so that the last visible character can be
                // looked at.
                while (end.endsWith(QChar(0x200B)) || end.endsWith(' '))
                    end.chop(1);
                // The first test needs a backslash at the end of the trimmed line; the second
                // looks at the untrimmed line and allows a break at a blank. Text that is no path
                // may break anywhere.
                EXPECT_TRUE(!c.path || end.endsWith('\\') || para.mid(l.textStart(), l.textLength()).endsWith(' '))
                    << "line " << i << " ends inside a name: " << end.toStdString();
            }
        }
        EXPECT_GE(lines, 2);
        QString shown = label->text();
        // With the zero-width spaces removed, the label must hold the given text exactly, apart
        // from "\r" having become "\n".
        shown.remove(QChar(0x200B));
        EXPECT_EQ(shown.toStdString(), QString::fromLatin1(c.text).replace("\r", "\n").toStdString())
            << "the text itself is unchanged";
        be_->endMessageBox(9);
    }
}

TEST_F(QtBackendTest, WaitCursorShowsWhileSetAndGoesWithTheArrow)
{
    be_->setCursor(backend::CursorShape::Wait);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Qt keeps override cursors on a stack. If the second Wait pushed another one, the single
    // Arrow after it would take off only one and the wait cursor would stay.
    be_->setCursor(backend::CursorShape::Wait);
    be_->setCursor(backend::CursorShape::Arrow);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(QtBackendTest, WaitForInputReturnsAtTheTimeoutWhileABoxIsOpen)
{
    openMain();
    backend::MessageBoxInfo info;
    info.box = 4;
    info.caption = "x";
    info.buttons = {IDOK};
    be_->beginMessageBox(info);
    std::vector<InputEvent> ev;
    // An open box must not hold up the caller: the wait ends after its short timeout with true and
    // without any event, since nobody has answered.
    EXPECT_TRUE(be_->waitForInput(5, ev));  // the layer's timers go on
    EXPECT_TRUE(ev.empty());
    be_->endMessageBox(4);
}

TEST(QtPlugin, FactoryRefusesAnotherInterfaceVersion)
{
    // The plugin is loaded by its path at run time, as a library and not as part of the test. It
    // is not unloaded here, so the backend's code is still in memory when `be` is destroyed at the
    // end.
    void* lib = dlopen(WIN16QT_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // Looked up by name, so the compiler cannot check the type: the cast is right only while the
    // plugin's function matches Win16CreateBackendFn.
    auto make = reinterpret_cast<Win16CreateBackendFn>(dlsym(lib, WIN16_BACKEND_FACTORY));
    ASSERT_NE(make, nullptr);
    // The factory answers a version it was not built for with null, so that a caller never gets an
    // object whose interface differs from its own.
    EXPECT_EQ(make(backend::kInterfaceVersion + 1, "maudio"), nullptr);
    // The backend is handed over to the caller, who deletes it.
    std::unique_ptr<backend::Backend> be(make(backend::kInterfaceVersion, "maudio"));
    ASSERT_NE(be, nullptr);
    EXPECT_STREQ(be->name(), "qt");
    // The desktop tells programs apart by this name, not by the layer's.
    EXPECT_EQ(QCoreApplication::applicationName(), "maudio");
}
