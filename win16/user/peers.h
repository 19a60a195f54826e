// The window module's side of the layer across processes: it offers this
// process's top-level windows to other programs and reaches theirs.
#pragma once

#include <cstdint>

#include "ipc/peers.h"

namespace win16::user {

// Other programs' windows, made on first use in the runtime folder. Null on
// the virtual clock: a scripted run talks to no other process.
ipc::Peers* peers();
// A top-level window came, went or changed its title.
void topLevelsChanged();
// Runs what other programs have sent, without waiting.
void servePeers();
// How long the message loop may wait for the host before it looks at the
// other programs again (-1: no limit).
int peerPollMs();

}  // namespace win16::user
