// The client area's controls for assistive technology: the layer draws
// them as one image, and tells (describe) what each one is; here they
// become Qt accessibility objects, children of the client view, that a
// screen reader reads and presses over AT-SPI.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include "backend/backend.h"

namespace win16::qt {

class ClientView;

// Registers the interfaces of client views with Qt (once).
void installClientAccessibility();

// The interface of control `index` of `view`, made once by the view.
QAccessibleInterface* newControlInterface(ClientView* view, int index);

// What a view's controls tell assistive technology when a new description
// differs from the one before: names, values and states that changed.
void announceChanges(ClientView& view, const std::vector<backend::ControlWords>& before);

}  // namespace win16::qt
