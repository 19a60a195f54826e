// The window module's side of the layer across processes: it offers this
// process's top-level windows to other programs and reaches theirs.
#pragma once

#include <cstdint>

#include "ipc/peers.h"

namespace win16::user {

// Other programs' windows, made on first use in the runtime folder. Null on
// the virtual clock: a scripted run talks to no other process.
ipc::Peers* peers();
// A top-level window came, went or changed its title: the list other
// programs read is written again when the message loop next finds nothing
// to do.
void topLevelsChanged();
// Writes that list if it changed. As on the original platform, other
// programs see the windows of a program that has let them run: every
// change of one pass (the window made, its title set) is one write, and the
// windows a program destroys on its way out are not written at all.
void publishTopLevels();
// Runs what other programs have sent, without waiting.
void servePeers();
// How long the message loop may wait for the host before it looks at the
// other programs again (-1: no limit).
int peerPollMs();

}  // namespace win16::user
