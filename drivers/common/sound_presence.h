// Whether this machine may have anywhere to play to: a sound card, a sound
// server's socket, an ALSA or sndio set-up of the user's, or an explicit
// choice of SDL's driver. With none of them SDL only finds that there is no
// device, after mapping some 3 MB of libraries and reading ALSA's
// configuration, so the drivers then play silently at once.
#pragma once

#include <string>

namespace msnd {

// `root` is put before every file looked at (tests give a folder of their own).
bool soundMayBeHere(const std::string& root = "");

// Whether ALSA may have a device of its own: a card, or a set-up of the
// system's or the user's that may name one.
bool alsaMayReachACard(const std::string& root = "");

}  // namespace msnd
