/*
 * Presents the controls a client view describes to assistive technology, although they are not
 * widgets. Qt asks the installed factory for a view's interface, and that interface passes on the
 * control interfaces the view hands out by index. Those keep no copy of a control: they look it up
 * in the view's current list whenever they are asked. When the list is replaced, announceChanges
 * compares old and new entries by index and sends events, after which a reader's questions are
 * answered from the new list.
 */
#include "backend/qt/accessible.h"

#include <algorithm>

#include "backend/qt/hostwindow.h"

namespace win16::qt {

namespace {

using backend::ControlWords;

QAccessible::Role roleOf(ControlWords::Role r)
{
    switch (r) {
    case ControlWords::PushButton: return QAccessible::Button;
    case ControlWords::CheckBox: return QAccessible::CheckBox;
    case ControlWords::RadioButton: return QAccessible::RadioButton;
    case ControlWords::Group: return QAccessible::Grouping;
    case ControlWords::Slider: return QAccessible::Slider;
    case ControlWords::Edit: return QAccessible::EditableText;
    case ControlWords::ComboBox: return QAccessible::ComboBox;
    case ControlWords::Text: break;
    }
    return QAccessible::StaticText;
}

// The roles for which interface_cast offers the action interface, and with it the press.
bool pressable(ControlWords::Role r)
{
    return r == ControlWords::PushButton || r == ControlWords::CheckBox || r == ControlWords::RadioButton;
}

// One control of a view, found again by its place in the view's list at
// every question, so that it always tells the latest description.
class ControlAccessible : public QAccessibleInterface,
                          public QAccessibleActionInterface,
                          public QAccessibleValueInterface,
                          public QAccessibleTextInterface {
public:
    ControlAccessible(ClientView* view, int index) : view_(view), index_(index) {}

    bool isValid() const override { return words() != nullptr; }
    // A control has no QObject of its own, which is why announceChanges builds its events from the
    // interface instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    // A slider's value is its position as a number; the other roles give their value string. Kinds
    // of text other than name and value come back empty.
    QString text(QAccessible::Text t) const override
    {
        const ControlWords* w = words();
        if (!w)
            return {};
        if (t == QAccessible::Name)
            return QString::fromLatin1(w->name);
        if (t == QAccessible::Value)
            return w->role == ControlWords::Slider ? QString::number(w->pos) : QString::fromLatin1(w->value);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return view_ ? view_->controlOnScreen(index_) : QRect(); }
    QAccessible::Role role() const override
    {
        const ControlWords* w = words();
        return w ? roleOf(w->role) : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const ControlWords* w = words();
        // The control is gone, so the state says invalid instead of describing whatever was there
        // before.
        if (!w) {
            s.invalid = true;
            return s;
        }
        s.disabled = !w->enabled;
        s.focused = w->focused;
        s.focusable = w->role != ControlWords::Text && w->role != ControlWords::Group;
        s.checkable = w->role == ControlWords::CheckBox || w->role == ControlWords::RadioButton;
        // The flag counts only for check boxes and radio buttons, so a stray checked mark on
        // another role is not told.
        s.checked = s.checkable && w->checked;
        s.readOnly = w->role == ControlWords::Text;
        s.editable = w->role == ControlWords::Edit;
        return s;
    }
    // Each interface is offered only for the roles it suits, so a reader finds no press on a text
    // and no value range on a button. The casts are needed because the bases lie at different
    // addresses within the object, and the result travels as a bare pointer.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        const ControlWords* w = words();
        if (t == QAccessible::ActionInterface && w && pressable(w->role))
            return static_cast<QAccessibleActionInterface*>(this);
        if (t == QAccessible::ValueInterface && w && w->role == ControlWords::Slider)
            return static_cast<QAccessibleValueInterface*>(this);
        if (t == QAccessible::TextInterface && w && w->role == ControlWords::Edit)
            return static_cast<QAccessibleTextInterface*>(this);
        return nullptr;
    }

    // An edit field's text, caret and selection, read only: typing is the
    // keyboard's.
    QString text(int start, int end) const override
    {
        const QString all = text(QAccessible::Value);
        // A negative or too large end means the end of the text, and start is then held between 0
        // and end. For "hello", 1 to 3 gives "el", 2 to -1 gives "llo", and 4 to 2 gives an empty
        // string.
        if (end < 0 || end > all.size())
            end = int(all.size());
        start = std::clamp(start, 0, end);
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(text(QAccessible::Value).size()); }
    int cursorPosition() const override { return words() ? words()->caret : 0; }
    void setCursorPosition(int) override {}
    int selectionCount() const override { return words() && words()->selStart != words()->selEnd ? 1 : 0; }
    void selection(int index, int* start, int* end) const override
    {
        const ControlWords* w = words();
        *start = *end = 0;
        // There is one selection at most, so only index 0 can have a range; otherwise both ends
        // stay 0.
        if (index == 0 && w && w->selStart != w->selEnd) {
            *start = w->selStart;
            *end = w->selEnd;
        }
    }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    // The place of single characters is not known here, so the whole control stands in for each.
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return {};
    }

    // A press is a click in the middle of the control, as the mouse gives it.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // The view may have been destroyed since the reader got this interface, so it is tested
        // before the click.
        if (name == pressAction() && view_)
            view_->clickControl(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    QVariant currentValue() const override { return words() ? words()->pos : 0; }
    void setCurrentValue(const QVariant&) override {}  // the bar is moved by its keys and the mouse
    QVariant maximumValue() const override { return words() ? words()->max : 0; }
    QVariant minimumValue() const override { return words() ? words()->min : 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    // Gives the current description, or null once the view is destroyed or its list has become too
    // short for this index. The pointer leads into the view's own list, so use it at once and do
    // not store it: a new list may leave it dangling.
    const ControlWords* words() const
    {
        if (!view_ || index_ >= int(view_->controls().size()))
            return nullptr;
        return &view_->controls()[size_t(index_)];
    }
    // Becomes null by itself when the view is destroyed, which the tests of view_ in this class
    // rely on.
    QPointer<ClientView> view_;
    int index_;
};

// The client view with the controls as its children.
class ClientViewAccessible : public QAccessibleWidget {
public:
    explicit ClientViewAccessible(ClientView* v) : QAccessibleWidget(v, QAccessible::Client) {}

    int childCount() const override { return int(view()->controls().size()); }
    QAccessibleInterface* child(int index) const override { return view()->controlInterface(index); }
    // Comparing pointers is enough because the view makes the interface of an index once and
    // returns the same one each time.
    int indexOfChild(const QAccessibleInterface* c) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (view()->controlInterface(i) == c)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Searched from the end, so where two controls overlap the later one in the list answers.
        for (int i = childCount() - 1; i >= 0; --i)
            if (view()->controlOnScreen(i).contains(x, y))
                return view()->controlInterface(i);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (view()->controls()[size_t(i)].focused)
                return view()->controlInterface(i);
        return nullptr;
    }

private:
    // The cast holds because the constructor accepts nothing but a ClientView.
    ClientView* view() const { return static_cast<ClientView*>(widget()); }
};

// Null for any other object leaves it to Qt's remaining factories and its own widget support.
QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (auto* v = dynamic_cast<ClientView*>(object))
        return new ClientViewAccessible(v);
    return nullptr;
}

}  // namespace

void installClientAccessibility()
{
    static bool done = false;
    if (!done) {
        QAccessible::installFactory(factory);
        done = true;
    }
}

QAccessibleInterface* newControlInterface(ClientView* view, int index) { return new ControlAccessible(view, index); }

// Call this after the view has taken its new list, with the old one in before: the interfaces read
// the view, so a reader that reacts to an event must already find the new values.
void announceChanges(ClientView& view, const std::vector<backend::ControlWords>& before)
{
    // With no assistive technology listening, the comparison and the events would be wasted work.
    if (!QAccessible::isActive())
        return;
    const auto& now = view.controls();
    // With a different count, an index may stand for another control than before, so comparing
    // pairs would report false changes. One reorder event on the view makes readers fetch the
    // children again.
    if (now.size() != before.size()) {
        QAccessibleEvent e(&view, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&e);
        return;
    }
    for (size_t i = 0; i < now.size(); ++i) {
        const ControlWords &a = before[i], &b = now[i];
        QAccessibleInterface* iface = view.controlInterface(int(i));
        if (a.name != b.name) {
            QAccessibleEvent e(iface, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&e);
        }
        // An edit field reports its text as replaced from position 0: "ab" turned into "abc" is
        // sent as "ab" removed and "abc" inserted. Other roles fall to the value event, with a
        // number for a slider and a string for the rest.
        if (b.role == ControlWords::Edit && a.value != b.value) {
            QAccessibleTextUpdateEvent e(iface, 0, QString::fromLatin1(a.value), QString::fromLatin1(b.value));
            QAccessible::updateAccessibility(&e);
        } else if (a.pos != b.pos || a.value != b.value) {
            QAccessibleValueChangeEvent e(iface, b.role == ControlWords::Slider ? QVariant(b.pos)
                                                                                : QVariant(QString::fromLatin1(b.value)));
            QAccessible::updateAccessibility(&e);
        }
        // Tested apart from the text, since the caret can move without typing; when both change,
        // the text event goes first.
        if (b.role == ControlWords::Edit && (a.caret != b.caret || a.selStart != b.selStart || a.selEnd != b.selEnd)) {
            QAccessibleTextSelectionEvent e(iface, b.selStart, b.selEnd);
            e.setCursorPosition(b.caret);
            QAccessible::updateAccessibility(&e);
        }
        if (a.enabled != b.enabled || a.checked != b.checked || a.focused != b.focused) {
            // These bits mark which states differ, not their new values, which a reader gets from
            // state(). A box that was just cleared therefore has changed.checked set.
            QAccessible::State changed;
            changed.disabled = a.enabled != b.enabled;
            changed.checked = a.checked != b.checked;
            changed.focused = a.focused != b.focused;
            QAccessibleStateChangeEvent e(iface, changed);
            QAccessible::updateAccessibility(&e);
        }
        // Only the control that gains the focus sends this event; the one that loses it reports a
        // state change alone.
        if (b.focused && !a.focused) {
            QAccessibleEvent e(iface, QAccessible::Focus);
            QAccessible::updateAccessibility(&e);
        }
    }
}

}  // namespace win16::qt
