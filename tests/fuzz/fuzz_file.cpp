#include "fuzz_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <win16ext.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct TempFolder {
    std::string path;
    TempFolder()
    {
        char tmpl[] = "/tmp/fzXXXXXX";
        if (!mkdtemp(tmpl))
            abort();
        path = tmpl;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The folder is drive F: of the layer, so that opening the input lists only
// the folder and none of /tmp, whose names change from run to run (and the
// fuzzer, steered by coverage, would then not repeat itself from a seed).
// The map is set before the layer first reads it.
TempFolder& Folder()
{
    static TempFolder folder;
    return folder;
}

const bool kFolderIsDriveF = [] {
    const char* before = getenv("WIN16_DRIVES");
    char cwd[4096];
    std::string drives = before && *before ? before : "";
    if (drives.empty())
        drives = std::string("C=") + (getcwd(cwd, sizeof cwd) ? cwd : "/") + ";Z=/";
    setenv("WIN16_DRIVES", (drives + ";F=" + Folder().path).c_str(), 1);
    return true;
}();

}  // namespace

const std::string& FuzzFolder() { return Folder().path; }

const char* FuzzInputFile(const uint8_t* data, size_t size)
{
    static std::string host, dos;
    if (host.empty()) {
        host = FuzzFolder() + "/IN.BIN";
        char out[256];
        if (!W16DosPath(host.c_str(), out, sizeof out))
            abort();
        dos = out;
    }
    FILE* f = fopen(host.c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
    // A new modification time for each input, so that nothing that keeps
    // a parsed copy by size and time takes this input for the last one.
    static time_t stamp = 1000000000;
    struct timespec times[2] = {{++stamp, 0}, {stamp, 0}};
    utimensat(AT_FDCWD, host.c_str(), times, 0);
    return dos.c_str();
}
