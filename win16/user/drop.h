// Files dropped on a window from the desktop: the backend reports the drop
// with host paths, and the window that accepts files (DragAcceptFiles) gets
// WM_DROPFILES with an HDROP block of their DOS paths.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace win16::user {

// A drop at client pixel (x, y) of the top-level window `top`. The window
// under the point, or the nearest of its parents, that accepts files gets
// WM_DROPFILES (posted); paths without a DOS name are left out. False when
// no window took the drop (none accepts files, the window is disabled
// behind a modal box, or no path had a DOS name).
bool dropFiles(HWND top, int x, int y, const std::vector<std::string>& hostPaths);

}  // namespace win16::user
