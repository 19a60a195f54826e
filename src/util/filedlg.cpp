// The Open / Save As dialog with state remembered per instance number: the
// directory and type of the file chosen last, and the filter chosen last.
#include <commdlg.h>
#include <direct.h>

#include "app/maudio.h"

// Size in bytes of each path, directory and filter block, ending NUL included; the copies and
// length checks below rely on it.
#define FD_BUF 128

// Zero-filled, movable arrays of block handles, one entry per instance.
static void GrowArrays(int16_t Instance)
{
    // NumInstances is the highest index in use, or -1 while no array exists, so index 3 needs room
    // for four handles.
    DWORD size = (DWORD)(Instance + 1) * sizeof(HGLOBAL);
    if (NumInstances < 0) {
        HHFileStuff = EGlobalAlloc(GHND, size);
        HHRetFile = EGlobalAlloc(GHND, size);
        HHFileDir = EGlobalAlloc(GHND, size);
        HHInitType = EGlobalAlloc(GHND, size);
        HHPRet = EGlobalAlloc(GHND, size);
    } else {
        HGLOBAL* arrays[5] = {&HHFileStuff, &HHRetFile, &HHFileDir, &HHInitType, &HHPRet};
        for (HGLOBAL* a : arrays) {
            *a = EGlobalReAlloc(*a, size, GHND);
            HGLOBAL* entries = (HGLOBAL*)GlobalLock(*a);
            // New entries are cleared because a zero handle means an instance not set up yet.
            // Going from index 0 to 3 leaves 1 and 2 in that state.
            for (int i = NumInstances + 1; i <= Instance; i++)
                entries[i] = 0;
            GlobalUnlock(*a);
        }
    }
    NumInstances = Instance;
}

// The arrays are movable, so the pointers set here hold only until UnlockArrays, and GrowArrays
// has to run before this.
static void LockArrays(void)
{
    HFileStuff = (HGLOBAL*)GlobalLock(HHFileStuff);
    HRetFile = (HGLOBAL*)GlobalLock(HHRetFile);
    HFileDir = (HGLOBAL*)GlobalLock(HHFileDir);
    HInitType = (HGLOBAL*)GlobalLock(HHInitType);
    HPRet = (HGLOBAL*)GlobalLock(HHPRet);
}

static void UnlockArrays(void)
{
    GlobalUnlock(HHFileStuff);
    GlobalUnlock(HHRetFile);
    GlobalUnlock(HHFileDir);
    GlobalUnlock(HHInitType);
    GlobalUnlock(HHPRet);
}

// Frees the blocks of each instance before the arrays that hold their handles. Setting
// NumInstances back to -1 lets a later call allocate from scratch.
static LPSTR FreeAll(void)
{
    if (NumInstances < 0)
        return NULL;
    LockArrays();
    for (int i = 0; i <= NumInstances; i++) {
        // Testing one handle is enough, since the five blocks of an instance are allocated
        // together.
        if (HFileStuff[i] == 0)
            continue;
        GlobalFree(HFileStuff[i]);
        GlobalFree(HRetFile[i]);
        GlobalFree(HFileDir[i]);
        GlobalFree(HInitType[i]);
        GlobalFree(HPRet[i]);
    }
    UnlockArrays();
    GlobalFree(HHFileStuff);
    GlobalFree(HHRetFile);
    GlobalFree(HHFileDir);
    GlobalFree(HHInitType);
    GlobalFree(HHPRet);
    HHFileStuff = HHRetFile = HHFileDir = HHInitType = HHPRet = 0;
    HFileStuff = HRetFile = HFileDir = HInitType = HPRet = NULL;
    NumInstances = -1;
    return NULL;
}

// Copies the "^"-separated filter as NUL-separated pairs. Only whole pairs
// that leave room for the list's final empty string are taken, so a filter
// too long for the buffer is cut at a pair boundary.
static void CopyFilter(LPSTR out, LPCSTR Filter)
{
    int used = 0;
    const char* p = Filter;
    while (*p && *p != '^') {
        const char* desc = p;
        while (*p && *p != '^')
            p++;
        int ld = (int)(p - desc);
        if (*p != '^')
            break; /* a description without a pattern */
        const char* pat = ++p;
        while (*p && *p != '^')
            p++;
        int lp = (int)(p - pat);
        // The extra ones are the two NULs and the list's final empty string: "Wave^*.WAV" needs 4
        // + 1 + 5 + 1 + 1 = 12 bytes. An empty pattern is refused because it would end the list
        // early.
        if (lp == 0 || used + ld + 1 + lp + 1 + 1 > FD_BUF)
            break;
        lstrcpyn(out + used, desc, ld + 1);
        used += ld + 1;
        lstrcpyn(out + used, pat, lp + 1);
        used += lp + 1;
        if (*p == '^')
            p++;
    }
}

// The n-th string (from 1) of a NUL-separated list; NULL past its end.
static LPSTR NthString(LPSTR list, int n)
{
    LPSTR s = list;
    for (int i = 1; i < n; i++) {
        if (*s == 0)
            return NULL;
        s += lstrlen(s) + 1;
    }
    return *s ? s : NULL;
}

// Takes the text after the first dot of the first pattern, so "*.WAV" gives "WAV". The result
// points into the filter block and is not a copy; without a pattern or a dot it is NULL.
static LPCSTR DefaultExt(LPSTR filter)
{
    LPSTR pat = NthString(filter, 2);
    if (pat == NULL)
        return NULL;
    while (*pat && *pat != '.')
        pat++;
    return *pat == '.' ? pat + 1 : NULL;
}

// Fills the structure that stays with the instance. Filter, InitDir and the flags picked by
// LoadSave therefore count only on the first call; LaterCall renews just the pointers and the
// title.
static void FirstCall(OPENFILENAME* ofn, LPSTR file, LPSTR dir, LPSTR filter, LPCSTR Filter,
                      LPCSTR title, uint8_t LoadSave, LPCSTR InitDir)
{
    if (Filter)
        CopyFilter(filter, Filter);
    if (InitDir) {
        lstrcpyn(dir, InitDir, FD_BUF);
    } else {
        if (_getcwd(scratch, sizeof(scratch)) == NULL)
            scratch[0] = 0;
        lstrcpyn(dir, scratch, FD_BUF);
    }
    ofn->lStructSize = sizeof(OPENFILENAME);
    ofn->hInstance = 0;
    ofn->lpstrFilter = filter;
    ofn->lpstrCustomFilter = NULL;
    ofn->nMaxCustFilter = 0;
    // Counts pairs from 1. The dialog writes the user's choice back here, which is how it survives
    // to the next call.
    ofn->nFilterIndex = 1;
    ofn->lpstrFile = file;
    ofn->lpstrFileTitle = NULL;
    ofn->nMaxFileTitle = 0;
    ofn->lpstrInitialDir = dir;
    ofn->lpstrTitle = title;
    ofn->Flags = LoadSave ? (OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT)
                          : (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    ofn->nFileOffset = 0;
    ofn->nFileExtension = 0;
    ofn->lpstrDefExt = DefaultExt(filter);
    ofn->lCustData = 0;
    ofn->lpfnHook = NULL;
    ofn->lpTemplateName = NULL;
}

// The next dialog starts in the directory of the last path returned, with
// "*" and that path's extension as its file-name text.
static void LaterCall(OPENFILENAME* ofn, LPSTR file, LPSTR dir, LPSTR filter, LPCSTR title)
{
    // The blocks were unlocked since the last call and may have moved, so their addresses are
    // stored again.
    ofn->lpstrFilter = filter;
    ofn->lpstrFile = file;
    ofn->lpstrInitialDir = dir;
    ofn->lpstrTitle = title;
    lstrcpyn(dir, file, FD_BUF);
    if (file[0] == 0)
        return;
    // "D:\SOUNDS\SONG.MP2" is cut at index 9, leaving "D:\SOUNDS" as the directory and "*.MP2" as
    // the file text.
    int cut = lstrlen(dir) - 1;
    while (cut >= 1 && dir[cut] != ':' && dir[cut] != '\\')
        cut--;
    if (cut < 1)
        cut = 0;
    dir[cut] = 0;
    // Starting at the cut keeps a dot in a directory name from being taken for the extension.
    LPCSTR ext = file + cut;
    while (*ext && *ext != '.')
        ext++;
    // A separate buffer is needed because ext points into file, which is overwritten next.
    char pattern[FD_BUF];
    FormatN(pattern, sizeof(pattern), "*%s", ext);
    lstrcpyn(file, pattern, FD_BUF);
}

// A confirmed name without extension gets that of the chosen filter's
// pattern ("*.WAV" gives ".WAV"), when it fits the file buffer.
static void AddExtension(OPENFILENAME* ofn, LPSTR file, LPSTR filter)
{
    // The search stops at a separator, so only a dot in the last path component counts as an
    // extension.
    int i = lstrlen(file) - 1;
    while (i >= 1 && file[i] != '.' && file[i] != ':' && file[i] != '\\')
        i--;
    if (i >= 1 && file[i] == '.')
        return;
    if (ofn->nFilterIndex == 0)
        return;
    // Each pair is two strings, so the pattern of filter 2 is string 4.
    LPSTR pat = NthString(filter, 2 * (int)ofn->nFilterIndex);
    if (pat == NULL || pat[0] == 0)
        return;
    // Skipping one character drops the "*". A sum of 127 still fits with its NUL, while 128 leaves
    // the name as it was.
    if (lstrlen(file) + lstrlen(pat + 1) >= FD_BUF)
        return;
    lstrcat(file, pat + 1);
}

// Shows the dialog for one instance and returns the chosen path, or NULL when the dialog gives
// none. The path lies in the instance's own block, so the caller must not free it, and the next
// call for that instance overwrites it. Instance -1 releases everything; other negative values do
// nothing.
LPSTR GetDLGFileName(HWND hDlg, int16_t Instance, LPCSTR Filter, LPCSTR title, uint8_t LoadSave,
                     LPCSTR InitDir)
{
    if (Instance == -1)
        return FreeAll();
    if (Instance < 0)
        return NULL;
    // Must come before LockArrays, since growing can move the arrays.
    if (Instance > NumInstances)
        GrowArrays(Instance);
    LockArrays();

    int first = HFileStuff[Instance] == 0;
    if (first) {
        HFileStuff[Instance] = EGlobalAlloc(GHND, sizeof(OPENFILENAME));
        HRetFile[Instance] = EGlobalAlloc(GHND, FD_BUF);
        HFileDir[Instance] = EGlobalAlloc(GHND, FD_BUF);
        HInitType[Instance] = EGlobalAlloc(GHND, FD_BUF);
        HPRet[Instance] = EGlobalAlloc(GHND, FD_BUF);
    }
    OPENFILENAME* ofn = (OPENFILENAME*)GlobalLock(HFileStuff[Instance]);
    LPSTR file = (LPSTR)GlobalLock(HRetFile[Instance]);
    LPSTR filter = (LPSTR)GlobalLock(HInitType[Instance]);
    LPSTR dir = (LPSTR)GlobalLock(HFileDir[Instance]);
    if (first) {
        LPSTR prev = (LPSTR)GlobalLock(HPRet[Instance]);
        prev[0] = 0;
        GlobalUnlock(HPRet[Instance]);
        FirstCall(ofn, file, dir, filter, Filter, title, LoadSave, InitDir);
    } else {
        LaterCall(ofn, file, dir, filter, title);
    }
    ofn->nMaxFile = FD_BUF;
    ofn->hwndOwner = hDlg;
    // Holds the last confirmed path, because LaterCall has already replaced the one in file with a
    // pattern.
    LPSTR prev = (LPSTR)GlobalLock(HPRet[Instance]);

    BOOL ok = LoadSave ? GetSaveFileName(ofn) : GetOpenFileName(ofn);
    LPSTR result = NULL;
    if (ok) {
        file[FD_BUF - 1] = 0;
        AddExtension(ofn, file, filter);
        lstrcpyn(prev, file, FD_BUF);
        result = file;
    } else {
        // After a cancel the earlier path goes back into file, so the next LaterCall again derives
        // directory and extension from a real path.
        lstrcpyn(file, prev, FD_BUF);
    }

    GlobalUnlock(HPRet[Instance]);
    GlobalUnlock(HRetFile[Instance]);
    GlobalUnlock(HInitType[Instance]);
    GlobalUnlock(HFileDir[Instance]);
    GlobalUnlock(HFileStuff[Instance]);
    UnlockArrays();
    return result;
}
