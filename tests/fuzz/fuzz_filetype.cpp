// File-type detection on any first bytes.
#include <string.h>

#include "app/maudio.h"
#include "fuzz_file.h"
#include "fuzz_targets.h"

// RIFF at the start is WAV whatever follows, and so is a frame sync FF Fx
// MPEG; otherwise MPEG needs a frame sync somewhere in the bytes; every
// other answer leaves FileTag alone.
int FuzzFileType(const uint8_t* data, size_t size)
{
    lstrcpy(FileTag, "xyz");
    int16_t r = FileType(FuzzInputFile(data, size));
    bool riff = size >= 4 && memcmp(data, "RIFF", 4) == 0;
    bool sync = false;
    for (size_t i = 0; i + 1 < size && !sync; i++)
        sync = data[i] == 0xFF && (data[i + 1] & 0xE0) == 0xE0;
    if (riff)
        return r == 0 && strcmp(FileTag, "WAV") == 0 ? 0 : 1;
    if (size >= 2 && data[0] == 0xFF && (data[1] & 0xF0) == 0xF0)
        return r == 0 && strcmp(FileTag, "MP2") == 0 ? 0 : 1;
    if (r == 0)
        return strcmp(FileTag, "MP2") == 0 && sync ? 0 : 1;
    return r == 1 && strcmp(FileTag, "xyz") == 0 ? 0 : 1;
}

#ifdef VORN_FUZZ_MAIN
VORN_FUZZ_ENTRY(FuzzFileType)
#endif
