// w16help: the layer's help viewer.
//
//   w16help [--commands] FILE [CONTEXT]
//
// Shows FILE at the topic CONTEXT (the contents page without one). With
// --commands it reads commands from standard input, one a line ("show N",
// "contents", "file PATH", "quit"), so that the program that started it
// can bring it to another topic and close it again.
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <unistd.h>

#include "backend/qt/sessionbus.h"
#include "help/viewer.h"

namespace {

void readCommands(win16::help::Viewer& viewer)
{
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &viewer);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, &viewer, [&viewer, notifier, pending] {
        char buf[4096];
        ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            // The program has gone: the viewer stays until the user closes it.
            notifier->setEnabled(false);
            return;
        }
        pending->append(buf, int(n));
        int nl;
        while ((nl = pending->indexOf('\n')) >= 0) {
            QString line = QString::fromLocal8Bit(pending->left(nl)).trimmed();
            pending->remove(0, nl + 1);
            viewer.command(line);
        }
    });
}

// Qt's notes that say nothing to the user (the offscreen platform's missing
// features, a default runtime folder) stay off the program's terminal.
QtMessageHandler previous = nullptr;

void quietQt(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (type == QtDebugMsg || type == QtInfoMsg || msg.contains("propagateSizeHints") ||
        msg.contains("does not support raise") || msg.startsWith("QStandardPaths: XDG_RUNTIME_DIR"))
        return;
    if (previous)
        previous(type, ctx, msg);
}

}  // namespace

int main(int argc, char** argv)
{
    previous = qInstallMessageHandler(quietQt);
    QApplication app(argc, argv);
    win16::qt::startAccessibilityWithoutBus();
    QStringList args = app.arguments().mid(1);
    bool commands = args.removeAll("--commands") > 0;
    if (args.isEmpty() || args.size() > 2) {
        QMessageBox::critical(nullptr, "Help", "Usage: w16help [--commands] FILE [CONTEXT]");
        return 2;
    }
    win16::help::Viewer viewer;
    if (!viewer.openFile(args[0])) {
        QMessageBox::critical(nullptr, "Help", viewer.error());
        return 1;
    }
    if (args.size() == 2)
        viewer.showContext(args[1].toLong());
    else
        viewer.showContents();
    if (commands)
        readCommands(viewer);
    viewer.show();
    return app.exec();
}
