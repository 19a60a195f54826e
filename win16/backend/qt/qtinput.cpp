/*
 * Plays a list of text actions against the running Qt widgets. load() reads the lines into lines_,
 * run() takes at most one line a call once notBefore_ has passed, and apply() splits it into a
 * verb and an argument and turns it into Qt events or direct widget calls. A wait only moves
 * notBefore_ forward; the other actions leave it alone, so the line after them is due at once.
 * load() has to come first: without lines done() is true and run() does nothing.
 */
#include "backend/qt/qtinput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QTextStream>
#include <cstdio>

#include "backend/qt/qtbackend.h"

namespace win16::qt {
namespace {

int64_t nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString plain(QString text)
{
    return text.remove('&').trimmed();
}

void complain(const QString& line, const char* why)
{
    std::fprintf(stderr, "qt-input: %s: %s\n", qPrintable(line), why);
}

template <class T>
T* visibleTop()
{
    T* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<T*>(w); t && t->isVisible())
            found = t;
    return found;
}

void mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    // `buttons` is the state after the event, as Qt reports it: still the left button for a press,
    // none for the release. sendEvent() returns only when the event is handled and does not take
    // it over, so it can live on the stack.
    QPointF local(at);
    QMouseEvent e(type, local, target->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// A key as the keyboard gives it: to the open pop-up menu, else to the
// widget with the keyboard focus. False when nothing has the focus.
bool key(const QString& name)
{
    QKeySequence seq = QKeySequence::fromString(name, QKeySequence::PortableText);
    if (seq.isEmpty())
        return false;
    // Only the first chord counts: "Ctrl+K, Ctrl+C" sends Ctrl+K alone.
    QKeyCombination k = seq[0];
    QWidget* target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget();
    if (!target)
        return false;
    static const std::pair<Qt::Key, const char*> texts[] = {
        {Qt::Key_Return, "\r"}, {Qt::Key_Escape, "\x1b"}, {Qt::Key_Tab, "\t"}, {Qt::Key_Space, " "}};
    QString text;
    // In this range Qt's key codes equal ASCII, so the code serves as the character: "x" parses to
    // the code of 'X' and gives the text "x", "Shift+X" gives "X".
    if (k.key() >= Qt::Key_Space && k.key() <= Qt::Key_AsciiTilde)
        text = (k.keyboardModifiers() & Qt::ShiftModifier) ? QChar(k.key()) : QChar(k.key()).toLower();
    for (auto [qk, t] : texts)
        if (k.key() == qk)
            text = QString::fromLatin1(t);
    Qt::Key code = k.key();
    // Qt reports Shift+Tab as Key_Backtab, and its focus handling looks for that code to move
    // backwards.
    if (code == Qt::Key_Tab && (k.keyboardModifiers() & Qt::ShiftModifier))
        code = Qt::Key_Backtab;
    // Qt asks the widget first whether it takes the key before a shortcut.
    QKeyEvent over(QEvent::ShortcutOverride, code, k.keyboardModifiers(), text);
    // A new event counts as accepted; starting it as ignored means a widget has to accept the key
    // explicitly.
    over.ignore();
    QApplication::sendEvent(target, &over);
    QKeyEvent press(QEvent::KeyPress, code, k.keyboardModifiers(), text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, k.keyboardModifiers(), text);
    QApplication::sendEvent(target, &release);
    return true;
}

}  // namespace

bool InputScript::load(const QString& path, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = "cannot read " + path + ": " + f.errorString();
        return false;
    }
    QTextStream in(&f);
    while (!in.atEnd()) {
        QString line = in.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            lines_ << line;
    }
    // Starts the clock, so the first action is due at once; on a failed open neither the list nor
    // the clock changes.
    notBefore_ = nowMs();
    return true;
}

int InputScript::dueIn() const
{
    if (done())
        return -1;
    return int(std::max<int64_t>(0, notBefore_ - nowMs()));
}

// next_ has moved on before apply() starts, so an action that opens a nested event loop, which may
// call run() again, goes on with the following line and does not repeat itself.
void InputScript::run(QtBackend& be)
{
    // One action a call, as a user acts: the program handles what it did
    // (a menu command opens its dialog) before the next one looks for a target.
    if (!done() && dueIn() == 0)
        apply(be, lines_[next_++]);
}

void InputScript::apply(QtBackend& be, const QString& line)
{
    QString verb = line.section(' ', 0, 0);
    // Everything after the first space stays together, so file names and button texts may contain
    // spaces.
    QString arg = line.section(' ', 1);
    QStringList nums = arg.split(' ', Qt::SkipEmptyParts);
    HostWindow* w = be.activeWindow();

    if (verb == "wait") {
        // Text that is no number gives 0, and the next action is then due at once.
        notBefore_ = nowMs() + arg.toInt();
    } else if (verb == "click" || verb == "press" || verb == "move" || verb == "release") {
        if (!w || nums.size() != 2)
            return complain(line, "no window or no position");
        QPoint at(nums[0].toInt(), nums[1].toInt());
        // A click passes both this test and the release below, so the press and the release happen
        // in one call.
        if (verb == "click" || verb == "press")
            mouse(w->client(), QEvent::MouseButtonPress, at, Qt::LeftButton);
        if (verb == "move")
            mouse(w->client(), QEvent::MouseMove, at, Qt::LeftButton);
        if (verb == "click" || verb == "release")
            mouse(w->client(), QEvent::MouseButtonRelease, at, Qt::NoButton);
    } else if (verb == "menu") {
        if (!w || !w->menuWidget())
            return complain(line, "no menu bar");
        QList<QAction*> items = w->menuBar()->actions();
        QAction* hit = nullptr;
        // Goes down one level for each part: "File/Open..." finds File in the bar, then looks for
        // Open... among the actions of File's menu.
        for (const QString& part : arg.split('/')) {
            hit = nullptr;
            for (QAction* a : items)
                if (!a->isSeparator() && plain(a->text()).compare(part, Qt::CaseInsensitive) == 0)
                    hit = a;
            if (!hit)
                return complain(line, "no such item");
            // An item without a submenu leaves an empty list, so a further part ends in "no such
            // item".
            items = hit->menu() ? hit->menu()->actions() : QList<QAction*>{};
        }
        // `hit` is set here, because split() gives at least one part and a part without a match
        // has already returned.
        if (!hit->isEnabled())
            return complain(line, "the item is greyed");
        hit->trigger();
    } else if (verb == "box") {
        QMessageBox* box = visibleTop<QMessageBox>();
        if (!box)
            return complain(line, "no message box");
        for (QAbstractButton* b : box->buttons())
            if (plain(b->text()).compare(arg, Qt::CaseInsensitive) == 0)
                return b->click();
        complain(line, "no such button");
    } else if (verb == "file" || verb == "filter") {
        FileDialog* d = visibleTop<FileDialog>();
        if (!d)
            return complain(line, "no file dialog");
        if (verb == "filter") {
            auto* combo = d->findChild<QComboBox*>("fileTypeCombo");
            // Script numbers start at 1, the combo box at 0: "filter 2" selects index 1. "filter
            // 0" or a word gives -1 and is refused.
            int i = arg.toInt() - 1;
            if (!combo || i < 0 || i >= combo->count())
                return complain(line, "no such file type");
            combo->setCurrentIndex(i);
            // setCurrentIndex() does not emit the signals Qt keeps for a user's choice, so they
            // are emitted by hand for whatever listens to them.
            emit combo->activated(i);
            emit combo->textActivated(combo->itemText(i));
        } else if (arg == "cancel") {
            d->reject();
        } else if (QLineEdit* e = d->nameField()) {
            e->setFocus();
            e->setText(arg);
            // Return goes to the field as a key event, so the dialog's own handling of the key
            // decides what the name does.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(e, &press);
        }
    } else if (verb == "minimize" || verb == "restore" || verb == "close") {
        if (!w)
            return complain(line, "no window");
        if (verb == "minimize")
            w->showMinimized();
        else if (verb == "restore")
            w->showNormal();
        else
            w->close();
    } else if (verb == "key") {
        if (!key(arg))
            return complain(line, "no key or nothing has the keyboard focus");
    } else if (verb == "drop") {
        if (!w || arg.isEmpty())
            return complain(line, "no window or no file");
        // What a file manager's drag delivers: enter, then drop, one URL list.
        QMimeData data;
        // `data` must outlive both events, which only point to it; they are sent synchronously, so
        // the local object is enough.
        data.setUrls({QUrl::fromLocalFile(arg)});
        QPoint at = w->client()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->client(), &enter);
        // As in a real drag, no drop follows an enter that was refused.
        if (!enter.isAccepted())
            return complain(line, "the window refuses the drag");
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->client(), &drop);
    } else if (verb == "grab") {
        if (!w || !w->client()->grab().save(arg, "PNG"))
            return complain(line, "cannot write the picture");
    } else {
        complain(line, "unknown action");
    }
}

}  // namespace win16::qt
