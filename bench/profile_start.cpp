// The settings work of a start and an exit on a large VSND.ini: the six
// reads and six writes the player makes, timed, on a file of the size
// given (MB, default 100) of other sections before the player's own,
// last changed an hour ago. A file over the 1 MB bound is read in part
// and not written (the writes then fail).
//
// usage: bench/profile_start [MB]
#include <windows.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/context.h"

int main(int argc, char** argv)
{
    long mb = argc > 1 ? std::atol(argv[1]) : 100;
    char tmpl[] = "/tmp/profile-bench-XXXXXX";
    if (!::mkdtemp(tmpl))
        return 1;
    std::string dir = tmpl;
    {
        std::ofstream out(dir + "/VSND.ini", std::ios::binary);
        std::string line = "Key=" + std::string(60, 'v') + "\n";
        for (long n = 0, i = 0; n < mb * 1024 * 1024 - 1024; ++i) {
            if (i % 1000 == 0)
                out << "[Section " << i / 1000 << "]\n";
            out << line;
            n += long(line.size());
        }
        out << "[MPEG Audio Playback]\nQuality=20\nSampleSize=2\n";
    }
    std::filesystem::last_write_time(dir + "/VSND.ini",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    win16::kernel().dos.setDrivesFromMap("C=" + dir);
    const char* keys[] = {"BufRoot", "BufDisk", "PreLoad", "MP2Tag", "Quality", "SampleSize"};
    char value[80];

    auto t0 = std::chrono::steady_clock::now();
    for (const char* k : keys)
        GetPrivateProfileString("MPEG Audio Playback", k, "", value, sizeof value, "C:\\VSND.ini");
    auto t1 = std::chrono::steady_clock::now();
    for (const char* k : keys)
        WritePrivateProfileString("MPEG Audio Playback", k, "1", "C:\\VSND.ini");
    auto t2 = std::chrono::steady_clock::now();

    auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    std::printf("VSND.ini of %ld MB: six reads %.1f ms, six writes %.1f ms, %lu parses\n", mb, ms(t0, t1),
                ms(t1, t2), win16::kernel().profiles.reads());
    std::filesystem::remove_all(dir);
    return 0;
}
