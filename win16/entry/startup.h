// Start-up of a program on the layer: reads the environment (backend, clock,
// script, trace, drives), makes the program's module and instance, turns the
// command line into a DOS command tail, calls WINMAIN, and ends the process
// with its result ("exit CODE" in the trace).
#pragma once

#include <windows.h>

#include "core/resources.h"

extern "C" WINAPI_EXPORT int Win16Start(int argc, char** argv, WIN16ENTRY entry,
                                        const win16::res::Table* resources);
