// libwin16qt.so's one export: the factory the layer's start-up dlopens.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "backend/qt/qtbackend.h"
#include "backend/qt/sessionbus.h"

namespace {

// Qt ends the process when it cannot reach the display; find out first.
bool displayReachable()
{
    if (const char* p = std::getenv("QT_QPA_PLATFORM"); p && *p)
        return true;
    if (const char* w = std::getenv("WAYLAND_DISPLAY"); w && *w)
        return true;
    const char* d = std::getenv("DISPLAY");
    if (!d || !*d)
        return false;
    if (d[0] == ':') {  // a local X server listens on its socket
        char path[64];
        std::snprintf(path, sizeof path, "/tmp/.X11-unix/X%d", std::atoi(d + 1));
        struct stat st;
        return stat(path, &st) == 0;
    }
    return true;
}

// Qt's notes that say nothing to a user of the program (the offscreen
// platform's missing features, a default runtime folder) stay off the terminal.
QtMessageHandler g_previous = nullptr;

void quietQt(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (type == QtDebugMsg || type == QtInfoMsg || msg.contains("propagateSizeHints") ||
        msg.contains("does not support raise") || msg.startsWith("QStandardPaths: XDG_RUNTIME_DIR"))
        return;
    if (g_previous)
        g_previous(type, ctx, msg);
}

// Qt names the program to the desktop (X11's WM_CLASS, Wayland's app id)
// after its first argument and its application name: both are the
// program's module name.
int g_argc = 1;
char g_name[64] = "win16";
char* g_argv[] = {g_name, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) win16::backend::Backend* Win16CreateQtBackend(int version,
                                                                                               const char* programName)
{
    if (version != win16::backend::kInterfaceVersion)
        return nullptr;
    const bool named = programName && *programName;
    if (!QApplication::instance()) {
        if (!displayReachable())
            return nullptr;
        if (named)
            std::snprintf(g_name, sizeof g_name, "%s", programName);
        // Qt's own event dispatcher wakes less than the GLib one for a
        // window that only ticks; the user can still ask for GLib.
        if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
            qputenv("QT_NO_GLIB", "1");
        // Each picture sent through X shared memory makes the next paint wait
        // for the server's completion event: two more wake-ups a tick, in two
        // threads. The windows are small; the socket carries them as cheaply.
        if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM"))
            qputenv("QT_XCB_NO_MITSHM", "1");
        g_previous = qInstallMessageHandler(quietQt);
        new QApplication(g_argc, g_argv);  // lives as long as the process
        win16::qt::startAccessibilityWithoutBus();
    }
    if (named)
        QCoreApplication::setApplicationName(QString::fromLocal8Bit(programName));
    return new win16::qt::QtBackend();
}
