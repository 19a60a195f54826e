/*
 * Shows one help topic at a time in a text browser and keeps the trail for Back. Buttons, clicked
 * links and command lines lead to showContext, showContents or goBack, which look the topic up in
 * the loaded file and pass it to display. There the history, the current context, the page and the
 * window title change together. openFile has to succeed before there is anything to show, and it
 * displays nothing itself.
 */
#include "help/viewer.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

namespace win16::help {

Viewer::Viewer()
{
    view_ = new QTextBrowser(this);
    // Stops the browser from loading a clicked link itself; the click arrives in followLink
    // instead.
    view_->setOpenLinks(false);
    view_->setOpenExternalLinks(false);
    setCentralWidget(view_);
    connect(view_, &QTextBrowser::anchorClicked, this, &Viewer::followLink);

    QToolBar* bar = addToolBar("Help");
    bar->setMovable(false);
    QAction* contents = bar->addAction("&Contents");
    connect(contents, &QAction::triggered, this, &Viewer::showContents);
    back_ = bar->addAction("&Back");
    back_->setEnabled(false);
    connect(back_, &QAction::triggered, this, &Viewer::goBack);
    QAction* close = bar->addAction("E&xit");
    connect(close, &QAction::triggered, this, &QWidget::close);

    status_ = new QLabel(this);
    statusBar()->addWidget(status_, 1);
    resize(560, 480);
    setWindowTitle("Help");
}

bool Viewer::openFile(const QString& path)
{
    std::string err;
    // Loading into a local object keeps the open file, its page and its history intact when the
    // new one cannot be read.
    HelpFile f;
    if (!f.load(path.toStdString(), err)) {
        error_ = QString::fromStdString(err);
        return false;
    }
    file_ = std::move(f);
    path_ = path;
    error_.clear();
    // Contexts are never negative, so -1 means no topic and keeps the old file's page out of the
    // new history.
    current_ = -1;
    history_.clear();
    back_->setEnabled(false);
    return true;
}

void Viewer::showContext(long context)
{
    if (const Topic* t = file_.find(context)) {
        display(*t, true);
        status_->clear();
        return;
    }
    // Comes before the note, because showContents clears the status line.
    showContents();
    status_->setText(QString("This help file has no topic %1.").arg(context));
}

void Viewer::showContents()
{
    if (const Topic* t = file_.contents())
        display(*t, true);
    status_->clear();
}

// Going 300, 310, 320 leaves 300 and 310 in the history. Back pops 310 and passes remember as
// false; otherwise 320 would be pushed and Back would swap between the two.
void Viewer::display(const Topic& t, bool remember)
{
    if (remember && current_ >= 0 && current_ != t.context)
        history_.push_back(current_);
    back_->setEnabled(!history_.empty());
    current_ = t.context;
    view_->setHtml("<h2>" + QString::fromStdString(t.title).toHtmlEscaped() + "</h2>" +
                   QString::fromStdString(t.html));
    QString base = QFileInfo(path_).fileName();
    setWindowTitle(QString::fromStdString(t.title) + " - " + base);
}

void Viewer::goBack()
{
    if (history_.empty())
        return;
    long ctx = history_.back();
    history_.pop_back();
    if (const Topic* t = file_.find(ctx))
        display(*t, false);
}

void Viewer::followLink(const QUrl& url)
{
    // For "topic:310" the path is "310"; other schemes are ignored.
    if (url.scheme() == "topic")
        showContext(url.path().toLong());
}

void Viewer::command(const QString& line)
{
    // "show N" shows topic N, "contents" the contents page, "file PATH"
    // switches files, "quit" ends the viewer.
    QString verb = line.section(' ', 0, 0);
    // Takes everything after the first blank, so a path may contain blanks.
    QString arg = line.section(' ', 1);
    if (verb == "quit") {
        close();
        return;
    }
    if (verb == "file") {
        // Naming the file already open does not reload it, so page and history stay.
        if (arg != path_ && !openFile(arg))
            status_->setText(error_);
        return;
    }
    if (verb == "show")
        showContext(arg.toLong());
    else if (verb == "contents")
        showContents();
    else
        return;
    showNormal();
    raise();
    activateWindow();
}

QString Viewer::currentText() const
{
    const Topic* t = file_.find(current_);
    return t ? QString::fromStdString(t->text) : QString();
}

QString Viewer::statusText() const
{
    return status_->text();
}

}  // namespace win16::help
