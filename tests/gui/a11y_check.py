"""The player window as a screen reader reads it over AT-SPI.

  a11y_check.py closed   the tree of the window before a file is open
  a11y_check.py open     with a file open: Play pressed and Stop pressed
                         through their actions, the read-out followed
  a11y_check.py dialog   the driver's Configure dialog: its fields named by
                         their labels, the buffer field's text, Cancel pressed

Ends with status 1 and the reason on a failure."""
import sys
import time

import pyatspi


def fail(why):
    print("FAILED: " + why)
    sys.exit(1)


def wait(pred, what, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            if pred():
                return
        except Exception:  # an object that went away while it was read
            pass
        time.sleep(0.1)
    fail("waited in vain for " + what)


def player_frame():
    desk = pyatspi.Registry.getDesktop(0)
    for app in desk:
        if app is not None and app.name == "maudio":
            for w in app:
                if w.getRole() == pyatspi.ROLE_FRAME and w.name.startswith("VornSound Player"):
                    return w
    return None


def controls(frame):
    """The client area's children: (role name, name) for each, in order."""
    for c in frame:
        if c.getRole() == pyatspi.ROLE_FILLER and c.childCount:
            return list(c)
    return []


def available(acc):
    return acc.getState().contains(pyatspi.STATE_SENSITIVE)


def dialog_frame():
    desk = pyatspi.Registry.getDesktop(0)
    for app in desk:
        if app is not None and app.name == "maudio":
            for w in app:
                if w.name == "Standard MPEG driver":
                    return w
    return None


def check_dialog():
    wait(lambda: dialog_frame() is not None and controls(dialog_frame()), "the Configure dialog's controls")
    kids = controls(dialog_frame())
    shape = [(k.getRoleName(), k.name) for k in kids]
    want = [("panel", "Output"), ("label", "Device:"), ("combo box", "Device"), ("label", "WAV file:"),
            ("text", "WAV file"), ("label", "Buffer ms:"), ("text", "Buffer ms")]
    if shape[:len(want)] != want:
        fail("the dialog's controls are %r" % shape)
    buttons = {k.name: k for k in kids if k.getRoleName() == "push button"}
    if set(buttons) != {"OK", "Cancel"}:
        fail("the dialog's buttons are %r" % shape)
    buffer = kids[6].queryText()
    if buffer.getText(0, -1) != "200":
        fail("the buffer field reads %r" % buffer.getText(0, -1))
    buttons["Cancel"].queryAction().doAction(0)
    wait(lambda: dialog_frame() is None, "Cancel through its action to close the dialog")


def main():
    phase = sys.argv[1]
    if phase == "dialog":
        check_dialog()
        return
    wait(lambda: player_frame() is not None, "the player's frame on the accessibility bus")
    frame = player_frame()
    wait(lambda: len(controls(frame)) == 4, "the four controls of the window")
    kids = controls(frame)
    shape = [(k.getRoleName(), k.name) for k in kids]
    if [r for r, _ in shape] != ["push button", "push button", "slider", "label"]:
        fail("the controls are %r" % shape)
    play, stop, bar, readout = kids
    if (play.name, stop.name, readout.name) != ("PLAY", "STOP", "0:00.00"):
        fail("the controls are named %r" % shape)
    if [a.getName(0) for a in (play.queryAction(), stop.queryAction())] != ["Press", "Press"]:
        fail("Play and Stop have no Press action")
    ext = play.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if ext.width < 10 or ext.height < 10:
        fail("Play's place on the screen is %r" % (ext,))

    if phase == "closed":
        if available(play) or available(stop) or available(bar):
            fail("before a file is open Play, Stop and the bar are shown available")
        return

    wait(lambda: available(play) and not available(stop), "Play available and Stop not, once a file is open")
    if frame.name != "VornSound Player: DEMO.MP2":
        fail("the window is named %r, not after its file" % frame.name)
    value = bar.queryValue()
    if (value.minimumValue, value.maximumValue, value.currentValue) != (0, 9999, 0):
        fail("the bar reads %r" % ((value.minimumValue, value.maximumValue, value.currentValue),))
    play.queryAction().doAction(0)
    wait(lambda: available(stop) and not available(play), "Stop available and Play not while it plays")
    wait(lambda: readout.name not in ("0:00.00", ""), "the read-out to follow the sound")
    wait(lambda: bar.queryValue().currentValue > 0, "the bar to follow the sound")
    stop.queryAction().doAction(0)
    wait(lambda: available(play) and not available(stop), "Play available again after Stop")
    print("read-out at the stop: " + readout.name)


main()
