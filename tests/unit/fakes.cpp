// C-linkage stand-ins for the user-interface calls that the tested routines
// make. Defined in the test executable, they take the place of the layer's.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "unit.h"

// Records what the tested routines ask of the user interface and supplies the answers, so that
// tests can run without windows. A test calls ResetProgramState, puts its answers into g_fake,
// calls the routine, then reads from g_fake what the faked calls stored. File dialog replies are
// used up one per call, while boxResult stays until it is changed. TempDir provides real files on
// disk for the routines that open them by DOS name.
Fakes g_fake;

TempDir::TempDir()
{
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/vsXXXXXX";
    char* dir = mkdtemp(tmpl);
    host_ = dir ? dir : "/tmp";
}

TempDir::~TempDir()
{
    // With an error_code a failed removal is reported by value. The overload without one throws,
    // and an exception leaving a destructor ends the program.
    std::error_code ec;
    std::filesystem::remove_all(host_, ec);
}

std::string TempDir::dos() const
{
    char out[256];
    if (!W16DosPath(host_.c_str(), out, sizeof out))
        return "";
    return out;
}

void TempDir::write(const std::string& name, const std::string& bytes) const
{
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the caller opens it. Binary mode keeps "\r\n" and "\n" as given.
    std::ofstream(file(name), std::ios::binary) << bytes;
}

std::string TempDir::read(const std::string& name) const
{
    // A missing file reads as an empty string, the same as an empty one.
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void ResetProgramState()
{
    SndFile[0] = FileTag[0] = 0;
    Playing = repeat = PLTSound = 0;
    CSound = 0;
    iFrameCount = 32767;
    iFrameNumber = fStart = fLeft = 0;
    TotMills = 0;
    SoundMills = StartTime = NULL;
    qual = 10;
    pbps = 1;
    PLSound = 0;
    BufDisk = 0;
    MP2Tag[0] = STempRoot[0] = 0;
    // Handles are set to zero here without being released. A test that loaded a library frees it
    // first, as the TearDown of Preload does.
    LibHandle = 0;
    LibName[0] = 0;
    MPDLL = 0;
    LoadSyncSound = NULL;
    PlaySyncSound = NULL;
    DoSoundStuff = NULL;
    StopPlay = NULL;
    SoundPosition = NULL;
    ConfigSound = NULL;
    memset(MP2Names, 0, sizeof MP2Names);
    TotMP2 = MP2Choice = 0;
    MP2Popup = 0;
    prog_directory[0] = szIniFilePath[0] = szHelpFilePath[0] = FileDir[0] = DefPlay[0] = 0;
    memset(scratch, 0, sizeof scratch);
    hMainDlg = 0;
    hHourGlass = 0;
    memset(hgocurs, 0, sizeof hgocurs);
    hgpoint = 0;
    DoDef = hiding = nomenu = 0;
    g_fake.clear();
}

static std::string FieldOr(LPCSTR s)
{
    return s ? s : "";
}

extern "C" {

void WINAPI SetDlgItemText(HWND, int id, LPCSTR text)
{
    g_fake.dlgText[id] = FieldOr(text);
}

int WINAPI GetDlgItemText(HWND, int id, LPSTR buf, int size)
{
    if (size <= 0)
        return 0;
    // At most size - 1 characters are copied, which leaves room for the terminator: "HELLO" with
    // size 4 gives "HEL" and returns 3. An id that was never set reads as empty text.
    std::string t = g_fake.dlgText[id].substr(0, size - 1);
    memcpy(buf, t.c_str(), t.size() + 1);
    return (int)t.size();
}

void WINAPI EndDialog(HWND, int result)
{
    g_fake.endDialog.push_back(result);
}

HCURSOR WINAPI SetCursor(HCURSOR cursor)
{
    // Returning the previous cursor lets a caller save it and put it back later.
    HCURSOR old = g_fake.cursor;
    g_fake.cursor = cursor;
    g_fake.setCursor.push_back(cursor);
    return old;
}

int WINAPI MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    g_fake.boxes.push_back({owner, FieldOr(text), FieldOr(caption), style});
    return g_fake.boxResult;
}

// The request is recorded before a reply is looked for, so cancelled calls can be examined too. An
// empty reply queue counts as a cancel.
static BOOL FileDialog(OPENFILENAME* ofn, bool save)
{
    FileDialogCall c;
    c.save = save;
    c.title = FieldOr(ofn->lpstrTitle);
    c.initialDir = FieldOr(ofn->lpstrInitialDir);
    c.fileText = FieldOr(ofn->lpstrFile);
    c.defExt = FieldOr(ofn->lpstrDefExt);
    // The filter is a run of strings laid end to end and closed by an empty one: "A\0*.X\0\0"
    // yields "A" and "*.X".
    for (LPCSTR s = ofn->lpstrFilter; s && *s; s += strlen(s) + 1)
        c.filter.push_back(s);
    c.filterIndex = ofn->nFilterIndex;
    c.flags = ofn->Flags;
    c.structSize = ofn->lStructSize;
    c.maxFile = ofn->nMaxFile;
    c.owner = ofn->hwndOwner;
    g_fake.fileDialogs.push_back(c);
    if (g_fake.replies.empty())
        return FALSE;
    FileDialogReply r = g_fake.replies.front();
    g_fake.replies.pop_front();
    if (!r.confirm)
        return FALSE;
    // The reply is cut to the caller's buffer: an nMaxFile of 128 leaves 127 characters and the
    // terminator.
    std::string p = r.path.substr(0, ofn->nMaxFile - 1);
    memcpy(ofn->lpstrFile, p.c_str(), p.size() + 1);
    if (r.filterIndex)
        ofn->nFilterIndex = r.filterIndex;
    return TRUE;
}

BOOL WINAPI GetOpenFileName(OPENFILENAME* ofn)
{
    return FileDialog(ofn, false);
}

BOOL WINAPI GetSaveFileName(OPENFILENAME* ofn)
{
    return FileDialog(ofn, true);
}

}  // extern "C"
