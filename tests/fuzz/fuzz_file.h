// Puts fuzz input into a file that the layer's file calls can open.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// A private temporary folder, removed with what it holds at exit.
const std::string& FuzzFolder();

// The DOS name of a file in that folder holding the bytes.
const char* FuzzInputFile(const uint8_t* data, size_t size);
