// The device outputs the benchmark sets beside the drivers' own: each is a
// msnd::Output, fed by the same 30 ms tick, and a Stop is its destruction.
#pragma once

#include <memory>

#include "output.h"

// SDL2's queue as the drivers use it, with a device buffer of `samples`.
std::unique_ptr<msnd::Output> openSdlQueueOutput(const msnd::OutputFormat& fmt, int samples,
                                                 int bufferMs, uint32_t start);
// libpulse-simple: a writer thread of its own blocks in pa_simple_write,
// fed from a ring of `bufferMs` that the tick fills.
std::unique_ptr<msnd::Output> openSimpleOutput(const msnd::OutputFormat& fmt, int bufferMs,
                                               uint32_t start);
// A native PipeWire stream: its process callback runs on PipeWire's data
// thread and takes from a ring of `bufferMs`; the tick runs the main loop.
std::unique_ptr<msnd::Output> openPipeWireOutput(const msnd::OutputFormat& fmt, int bufferMs,
                                                 uint32_t start);
