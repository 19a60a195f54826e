// An open file dialog of the layer: a window of its own, the record it
// fills, and the answers that end it (from a script or the backend).
#pragma once

#include <windows.h>

#include <string>

namespace win16::commdlg {

// The open file dialog on top, or 0.
HWND openFileDialog();
// The name field confirmed with `typed`; the dialog's rules decide whether
// it ends. False when `dialog` is not an open file dialog.
bool submit(HWND dialog, const std::string& typed);
bool cancel(HWND dialog);
// Filter n (from 1); false when there is no such filter.
bool selectFilter(HWND dialog, int n);

// The backend's answer (FileResult; a FileFilter is selectFilter).
void hostResult(uint16_t dialog, bool cancelled, const std::string& path, int filterIndex);
// The backend's FileFolder: the user went to the host folder `path`; the
// list follows it, through the layer's view of that folder.
void hostFolder(uint16_t dialog, const std::string& path);

}  // namespace win16::commdlg
