/*
 * Looks for a session bus through the environment and the socket in the runtime directory, and
 * starts Qt's accessibility under a temporary bus address when there is none.
 */
#include "backend/qt/sessionbus.h"

#include <QAccessible>
#include <QByteArray>
#include <sys/stat.h>

namespace win16::qt {

bool sessionBusThere()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st;
    return !runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

void startAccessibilityWithoutBus()
{
    if (sessionBusThere())
        return;
    // The variable can be set but empty, which counts as no bus; it then has to come back empty,
    // not unset.
    const bool wasSet = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray was = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            "unix:path=" + (runtime.isEmpty() ? QByteArray("/nonexistent") : runtime) + "/bus");
    QAccessible::isActive();
    if (wasSet)
        qputenv("DBUS_SESSION_BUS_ADDRESS", was);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace win16::qt
