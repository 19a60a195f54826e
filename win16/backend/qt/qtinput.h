// Input for tests of the real program on the qt backend, given through Qt
// itself: WIN16_QT_INPUT names a file of actions, one a line, applied in
// real time while the program waits for input ("#" lines are comments),
// one action each time the program is idle.
//
//   wait MS                 let MS milliseconds pass before the next action
//   click X Y               press and release the left button at client pixel X Y
//   press X Y / move X Y / release X Y
//   menu File/Open...       choose a menu item by its texts (without "&")
//   box TEXT                press the button TEXT of the open message box
//   file NAME | file cancel type NAME into the open file dialog and press Return
//   filter N                choose file type N (from 1) in the open file dialog
//   key KEY                 a key to the open pop-up menu, else to the
//                           widget with the keyboard focus ("Tab",
//                           "Shift+Tab", "Alt+F", "Down", "Return", "x")
//   minimize / restore / close
//   grab PATH               write the client area as shown to PATH (PNG)
//   drop PATH               drag the file PATH (a text/uri-list) from outside
//                           and drop it in the middle of the client area
//
// An action that finds no target writes "qt-input: ..." to standard error
// and the run goes on.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace win16::qt {

class QtBackend;

class InputScript {
public:
    bool load(const QString& path, QString& error);
    bool done() const { return next_ >= lines_.size(); }
    // Milliseconds until the next action is due (0: now), -1 when none is left.
    int dueIn() const;
    // Applies the next action when it is due.
    void run(QtBackend& be);

private:
    void apply(QtBackend& be, const QString& line);
    QStringList lines_;
    int next_ = 0;
    int64_t notBefore_ = 0;
};

}  // namespace win16::qt
