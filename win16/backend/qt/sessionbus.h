// The desktop's session bus as the layer's Qt programs look for it.
#pragma once

namespace win16::qt {

// A session bus is named, or listens at its usual place. Without one no
// connection is tried: libdbus would start a bus of its own through X11 (a
// dbus-launch child, and where that is installed a bus daemon that outlives
// the program with nobody on it), and Qt's D-Bus thread would run for nothing.
bool sessionBusThere();

// Qt's accessibility bridge asks for the session bus when the first window
// is shown, and finds it as libdbus does, through X11 when it is not named.
// Without a bus this makes the bridge at once, with the bus named at its
// usual place, where nothing listens, so that it gives up without starting
// one; the environment the program's children inherit is then restored.
// Called once, after the QApplication is made.
void startAccessibilityWithoutBus();

}  // namespace win16::qt
