// The help viewer's window: one topic at a time, links, Back and Contents.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <vector>

#include "help/helpfile.h"

class QTextBrowser;
class QAction;
class QLabel;

namespace win16::help {

class Viewer : public QMainWindow {
    Q_OBJECT
public:
    Viewer();

    // Opens the file (reloading it when it is the one shown); false with
    // the reason in error() when it cannot be read.
    bool openFile(const QString& path);
    // Shows the topic with that context, or the contents page with a note
    // when the file has none.
    void showContext(long context);
    void showContents();
    // One command line of the program that started the viewer.
    void command(const QString& line);

    const QString& error() const { return error_; }
    long currentContext() const { return current_; }
    QString currentText() const;
    QString statusText() const;

private:
    void display(const Topic& t, bool remember);
    void goBack();
    void followLink(const class QUrl& url);

    HelpFile file_;
    QString path_;
    QString error_;
    long current_ = -1;
    std::vector<long> history_;
    QTextBrowser* view_;
    QAction* back_;
    QLabel* status_;
};

}  // namespace win16::help
