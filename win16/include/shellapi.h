/*
 * shellapi.h - files dragged from the desktop's file manager and dropped
 * on a window of the win16 layer.
 *
 * A window that calls DragAcceptFiles receives WM_DROPFILES when files are
 * dropped on it; wParam is an HDROP, a global memory block that holds the
 * DOS paths of the files and the point of the drop. The receiver reads it
 * with DragQueryFile and DragQueryPoint and frees it with DragFinish.
 */
#ifndef WIN16_SHELLAPI_H
#define WIN16_SHELLAPI_H

#include <windows.h>

typedef HANDLE HDROP;

#ifndef WM_DROPFILES
#define WM_DROPFILES 0x0233
#endif

/* Whether `hwnd` takes dropped files (fAccept TRUE) or no longer does. */
W16API void WINAPI DragAcceptFiles(HWND hwnd, BOOL fAccept);

/* With iFile 0xFFFF: the number of files. Otherwise the length of the DOS
   path of file iFile (without its NUL), and, when lpszFile is not NULL, the
   path copied into it, cut to cb - 1 characters and NUL-terminated; the
   count of characters copied is returned then. 0 for a bad handle or index. */
W16API UINT WINAPI DragQueryFile(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cb);

/* The point of the drop in the client area of the window; TRUE when it lay
   in the client area, FALSE when on its frame or menu bar. */
W16API BOOL WINAPI DragQueryPoint(HDROP hDrop, POINT FAR* lppt);

/* Frees the block of a WM_DROPFILES. */
W16API void WINAPI DragFinish(HDROP hDrop);

#endif
