// Modules of the layer: the program and the libraries loaded with
// LoadLibrary. Each has a 16-bit handle (>= 32, so that a result below 32
// stays an error code), a DOS path, a reference count and, optionally, the
// resources its build compiled in.
//
// The other layer modules (user, gdi) reach a module's dialogs, menus,
// bitmaps and icons through findResource.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "core/resources.h"

namespace win16 {

// The resource of `type` named `nameOrInt` in the module `inst`: a name
// (compared without regard to case), a MAKEINTRESOURCE number, or "#123".
// Null when the module is unknown, has no resources or lacks that one.
const res::Entry* findResource(HINSTANCE inst, uint16_t type, const char* nameOrInt);

// The whole resource table of a module, or null.
const res::Table* moduleResources(HINSTANCE inst);

// The program's own instance handle (0 before initProcess).
HINSTANCE programInstance();

// What the program declares of itself: its PROGRAMINFO resource (a
// program has one). Without one (or before initProcess) every field is
// empty and every id 0: the layer then asks the program nothing.
const res::ProgramInfo& programInfo();

// The DOS path of a module ("C:\PROGRAM", "C:\MSND_MP2.DLL"); empty for an
// unknown handle.
std::string moduleDosPath(HINSTANCE inst);

}  // namespace win16
