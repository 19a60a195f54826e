// Puts fuzz input into a file that the layer's file calls can open.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The DOS name of a file in a private temporary directory holding the bytes.
const char* FuzzInputFile(const uint8_t* data, size_t size);
