// What each driver library defines for the shared entry points in
// exports.cpp: which decoder it uses and the title of its messages.
#pragma once

#include "player.h"

namespace msnd {

extern const DriverKind kThisDriver;
extern const char* const kThisDriverTitle;

}  // namespace msnd
