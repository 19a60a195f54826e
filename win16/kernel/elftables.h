// The check of a shared library's headers and tables behind elfcheck.h.
#pragma once

#include <cstdint>

namespace win16 {

// Null when the `size` bytes at `data` hold a whole shared library for this
// machine, else what is wrong with it.
const char* checkLibraryTables(const uint8_t* data, uint64_t size);

}  // namespace win16
