// File-type detection on any first bytes.
#include <string.h>

#include "app/maudio.h"
#include "fuzz_file.h"
#include "fuzz_targets.h"

int FuzzFileType(const uint8_t* data, size_t size)
{
    lstrcpy(FileTag, "xyz");
    int16_t r = FileType(FuzzInputFile(data, size));
    bool mpeg = size >= 2 && data[0] == 0xFF && (data[1] & 0xF0) == 0xF0;
    bool riff = size >= 4 && memcmp(data, "RIFF", 4) == 0;
    if (mpeg)
        return r == 0 && strcmp(FileTag, "MP2") == 0 ? 0 : 1;
    if (riff)
        return r == 0 && strcmp(FileTag, "WAV") == 0 ? 0 : 1;
    return r == 1 && strcmp(FileTag, "xyz") == 0 ? 0 : 1;
}

#ifdef VORN_FUZZ_MAIN
VORN_FUZZ_ENTRY(FuzzFileType)
#endif
