// libwin16.so is made of the module libraries alone; this file only gives
// the shared library target a source of its own.
#include <windows.h>
