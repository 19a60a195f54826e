// The file dialogs are a module above this one: as the first opens, they
// register how the script and the backend's answers reach an open one, so
// that input and automation need not know them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace win16::user {

struct FileDialogCalls {
    HWND (*open)();  // the open file dialog on top, or 0
    // The name field confirmed with `typed`; false when `dialog` is none.
    bool (*submit)(HWND dialog, const std::string& typed);
    bool (*cancel)(HWND dialog);
    bool (*selectFilter)(HWND dialog, int n);  // n from 1
    // The backend's FileResult.
    void (*hostResult)(uint16_t dialog, bool cancelled, const std::string& path, int filterIndex);
    // The backend's FileFolder: the user went to the host folder `path`.
    void (*hostFolder)(uint16_t dialog, const std::string& path);
};

void registerFileDialogs(const FileDialogCalls& calls);
// Null until a file dialog module registered itself.
const FileDialogCalls* fileDialogs();

}  // namespace win16::user
