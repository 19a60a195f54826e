// A library for the LoadLibrary tests: records the handle LibMain gets,
// marks WEP's call in the file W16K_WEP_MARK names, exports one function
// and carries two resources. Built twice more to crash as it is loaded or
// unloaded, and once to hang as it is loaded on trial.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "core/resources.h"

static HINSTANCE gInstance;

#if defined(FIXTURE_CRASHES_IN_INIT)
__attribute__((constructor)) static void CrashOnLoad() { __builtin_trap(); }
#elif defined(FIXTURE_CRASHES_IN_FINI)
__attribute__((destructor)) static void CrashOnUnload() { __builtin_trap(); }
#elif defined(FIXTURE_HANGS_IN_TRIAL)
__attribute__((constructor)) static void HangOnTrial()
{
    if (std::getenv("WIN16_TRIAL_LOAD"))
        for (;;)
            ::pause();
}
#endif

W16API int PASCAL LibMain(HINSTANCE inst, WORD, WORD, LPSTR)
{
    gInstance = inst;
#ifdef FIXTURE_REFUSES
    return 0;
#else
    return 1;
#endif
}

W16API int PASCAL WEP(int)
{
    if (const char* mark = std::getenv("W16K_WEP_MARK"))
        if (FILE* f = std::fopen(mark, "w"))
            std::fclose(f);
    return 1;
}

W16API int FixtureInstance(void) { return gInstance; }

W16API int FixtureAnswer(void) { return 42; }

static const win16::res::Dialog kDialog = {0, 0, 100, 50, 0, "Fixture", nullptr, nullptr, 0, nullptr, 0};
static const unsigned char kBitmap[] = {'B', 'M'};
static const win16::res::Entry kEntries[] = {
    {win16::res::kDialog, "CONFIG", 0, &kDialog, 0},
    {win16::res::kBitmap, nullptr, 7, kBitmap, sizeof kBitmap},
};
static const win16::res::Table kTable = {"W16KFIX", "Kernel test fixture", kEntries, 2};

extern "C" __attribute__((visibility("default"))) const win16::res::Table* Win16ModuleResources() { return &kTable; }
