// The script runner: applies the actions of WIN16_SCRIPT when the program
// is idle, to the active window, and moves the virtual clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/script.h"

namespace win16::user {

// `scripted`: a script was given (its end lets the run go on by itself).
void startAutomation(std::vector<ScriptAction> actions, uint64_t limitMs, bool scripted);

// Applies one action now; the result says whether it had a target.
bool applyAction(const ScriptAction& a);

// Writes the picture of the active window to a PNG file.
bool snapshotActive(const std::string& path);

}  // namespace win16::user
