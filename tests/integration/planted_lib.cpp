// A library planted where nobody chose to load code from: its constructor
// leaves PLANTED.MRK beside it, whoever loads it and however.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

__attribute__((constructor)) static void LeaveAMark(void)
{
    Dl_info info;
    if (!dladdr((void*)&LeaveAMark, &info) || !info.dli_fname)
        return;
    char path[1100];
    const char* slash = strrchr(info.dli_fname, '/');
    snprintf(path, sizeof path, "%.*s/PLANTED.MRK", slash ? (int)(slash - info.dli_fname) : 1,
             slash ? info.dli_fname : ".");
    if (FILE* f = fopen(path, "w"))
        fclose(f);
}
