// ReadLine and the driver list reading on any list file.
#include <string.h>

#include "app/maudio.h"
#include "fuzz_file.h"
#include "fuzz_targets.h"

// Loads the input as a driver list, then checks that the count is within 0 to MAX_DRIVERS and that
// scratch and the counted names are terminated.
int FuzzDriverList(const uint8_t* data, size_t size)
{
    HFILE hf = _lopen(FuzzInputFile(data, size), OF_READ);
    if (hf == HFILE_ERROR)
        return 1;
    // Leaves no zero byte behind, so a terminator found later came from the load.
    memset(MP2Names, 0x55, sizeof MP2Names);
    TotMP2 = -7;
    MP2Popup = 0;
    LoadDriverList(hf, FALSE);
    _lclose(hf);
    if (TotMP2 < 0 || TotMP2 > MAX_DRIVERS)
        return 1;
    if (memchr(scratch, 0, LINE_SIZE) == NULL)
        return 1;
    for (int i = 0; i < TotMP2; i++)
        if (memchr(MP2Names[i], 0, sizeof MP2Names[i]) == NULL)
            return 1;
    return 0;
}

#ifdef VORN_FUZZ_MAIN
VORN_FUZZ_ENTRY(FuzzDriverList)
#endif
