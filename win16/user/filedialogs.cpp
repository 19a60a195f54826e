/*
 * Keeps one copied table of file dialog callbacks and hands out its address, null until first
 * registered.
 */
#include "user/filedialogs.h"

namespace win16::user {

namespace {
FileDialogCalls g_calls;
bool g_registered = false;
}  // namespace

void registerFileDialogs(const FileDialogCalls& calls)
{
    g_calls = calls;
    g_registered = true;
}

const FileDialogCalls* fileDialogs() { return g_registered ? &g_calls : nullptr; }

}  // namespace win16::user
