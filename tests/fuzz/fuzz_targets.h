// The fuzz targets' entry functions. Each returns 0, or 1 when an invariant
// of the routine it drives is broken; the libFuzzer entry aborts on 1.
#pragma once

#include <stddef.h>
#include <stdint.h>

int FuzzParse(const uint8_t* data, size_t size);
int FuzzDriverList(const uint8_t* data, size_t size);
int FuzzFileType(const uint8_t* data, size_t size);
// Targets of the layer's readers, linked with its static modules.
int FuzzCommandLine(const uint8_t* data, size_t size);
int FuzzSettings(const uint8_t* data, size_t size);
int FuzzScript(const uint8_t* data, size_t size);
int FuzzElfCheck(const uint8_t* data, size_t size);
int FuzzResourceScript(const uint8_t* data, size_t size);

#define VORN_FUZZ_ENTRY(fn)                                                     \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)    \
    {                                                                           \
        if (fn(data, size) != 0)                                                \
            __builtin_trap();                                                   \
        return 0;                                                               \
    }
