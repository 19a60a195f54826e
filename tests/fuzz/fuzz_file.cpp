#include "fuzz_file.h"

#include <stdio.h>
#include <stdlib.h>

#include <win16ext.h>

#include <string>

const char* FuzzInputFile(const uint8_t* data, size_t size)
{
    static std::string host, dos;
    if (host.empty()) {
        char tmpl[] = "/tmp/fzXXXXXX";
        if (!mkdtemp(tmpl))
            abort();
        host = std::string(tmpl) + "/IN.BIN";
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
    return dos.c_str();
}
