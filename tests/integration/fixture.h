// A program directory with the test driver as the MPEG driver and a short
// MPEG file C:\SONG.MP2, for the scripted runs.
#pragma once

#include "harness.h"

class PlayerRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.install(TSTDRV_FULL, "MSND_MP2.DLL");
        dir.write("SONG.MP2", MpegBytes());
        Driver("quiet=1\nlength=1000\n");
    }
    // The test driver's settings for every library name.
    void Driver(const std::string& keys) { dir.write("tstdrv.ini", "[*]\n" + keys); }

    ProgramDir dir;
};

// The script lines that open C:\SONG.MP2 through File > Open.
inline std::string OpenSong(const std::string& name = "SONG.MP2")
{
    return "menu 1000\nfile C:\\" + name + "\n";
}
