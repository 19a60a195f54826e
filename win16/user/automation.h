// The script runner: applies the actions of WIN16_SCRIPT when the program
// is idle, to the active window, and moves the virtual clock. The actions
// and what they do: docs/automation.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/script.h"

namespace win16::user {

// The actions to apply, and the virtual time at which the run is cut off.
void startAutomation(std::vector<ScriptAction> actions, uint64_t limitMs);

// Applies one action now; the result says whether it had a target.
bool applyAction(const ScriptAction& a);

// Writes the picture of the active window to a PNG file.
bool snapshotActive(const std::string& path);

}  // namespace win16::user
