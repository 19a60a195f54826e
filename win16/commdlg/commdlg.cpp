// GetOpenFileName / GetSaveFileName: the dialog as a window of the layer
// with its own modal loop; the backend shows it (or not, headless) and the
// rules of filedlg.h decide what a confirmed name gives.
#include <commdlg.h>

#include <cstring>
#include <memory>

#include "backend/backend.h"
#include "commdlg/filedlg.h"
#include "commdlg/listing.h"
#include "commdlg/session.h"
#include "core/trace.h"
#include "gdi/widgets.h"
#include "user/dialog.h"
#include "user/filedialogs.h"
#include "user/message.h"
#include "user/nonclient.h"
#include "user/paint.h"
#include "user/window.h"

namespace win16::commdlg {

using user::Kind;
using user::Window;
using user::getWindow;

namespace {
// What CommDlgExtendedError returns. runDialog clears it at the start and sets it only when the
// dialog cannot run, so after a FALSE result zero means that the user cancelled.
DWORD gLastError = 0;

// The state of one open dialog. runDialog owns it; the window's extra only points to it, and is
// cleared before the window is destroyed.
struct Session {
    Request rq;
    // The caller's structure; nothing is written to it until finish, so a cancelled dialog leaves
    // it as it was.
    OPENFILENAME* ofn = nullptr;
    // Ends the modal loop through sessionDone. Once it is set, submit, cancel, selectFilter and
    // hostFolder turn further requests away.
    bool done = false;
    bool accepted = false;
    std::string result;
    HWND dialog = 0;
    // The folder the list shows: its DOS form (empty when it is on no
    // drive), the host folder the backend lists (under an overlay a folder
    // of links to the user's files and the installed ones), and its entries.
    std::string dosDir;
    std::string shownHost;
    std::vector<std::string> entries;
    std::unique_ptr<ListingFolder> listing;
};

// The kind is checked before the cast, because extra is an untyped pointer. Null covers a window
// that is gone, one of another kind, and a dialog whose session is not attached or already
// detached.
Session* sessionOf(HWND h)
{
    Window* w = getWindow(h);
    if (!w || w->kind != Kind::FileDialog || !w->extra)
        return nullptr;
    return static_cast<Session*>(w->extra);
}

// The list goes to the DOS directory `dos`, or, when that is empty, to the
// host folder `host`, which is on no drive.
void goTo(Session& s, const std::string& dos, const std::string& host)
{
    // Without a DOS directory, or when make gives nothing, the plain host folder is listed
    // instead.
    std::unique_ptr<ListingFolder> listing = dos.empty() ? nullptr : ListingFolder::make(dos);
    s.dosDir = dos;
    // Names typed later are resolved against initialDir, so it follows the list. A folder on no
    // drive has no DOS form and leaves the last DOS directory in place.
    if (!dos.empty())
        s.rq.initialDir = dos;
    if (listing) {
        s.shownHost = listing->host();
        s.entries = listing->entries();
    } else {
        s.shownHost = host;
        if (!dos.empty())
            layerFileSystem().hostPath(dos, s.shownHost);
        s.entries = folderEntries(s.shownHost);
    }
    s.listing = std::move(listing);  // the folder shown before goes now
}

// Collects what the backend needs from the session, anew for each call, so that the pattern and
// the listed files match the current name field, filter and folder.
backend::FileDialogInfo dialogInfo(const Session& s)
{
    backend::FileDialogInfo info;
    info.dialog = s.dialog;
    if (Window* w = getWindow(s.dialog))
        info.owner = w->owner;
    info.save = s.rq.save;
    info.title = s.rq.title;
    info.initialDir = s.dosDir;
    info.initialDirHost = s.shownHost;
    info.listingOnly = s.listing != nullptr;
    info.fileText = s.rq.fileText;
    for (auto& f : s.rq.filters)
        info.filters.push_back(backend::FileFilter{f.description, f.pattern});
    info.filterIndex = s.rq.filterIndex;
    info.flags = s.rq.flags;
    info.listPattern = listPattern(s.rq);
    info.listedFiles = filesMatching(s.entries, info.listPattern);
    return info;
}

// The backend shows the dialog (`first`) or its new folder and list.
void present(const Session& s, bool first)
{
    backend::FileDialogInfo info = dialogInfo(s);
    std::string line = Trace::quote(s.dosDir.empty() ? s.shownHost : s.dosDir) + " " + Trace::quote(info.listPattern);
    for (const std::string& name : info.listedFiles)
        line += " " + Trace::quote(name);
    Trace::instance().event("filedlg-list", line);
    if (first)
        backend::current().beginFileDialog(info);
    else
        backend::current().updateFileDialog(info);
}

// Draws the whole dialog into the window's surface from the session. There is no session yet while
// the window is being created, nor after runDialog detaches it; nothing is drawn then.
void paintDialog(Window& w)
{
    Session* s = static_cast<Session*>(w.extra);
    if (!s)
        return;
    gdi::Surface& sf = w.surface;
    sf.fill(gdi::kWindow);
    const int W = sf.width();
    gdi::drawStatic(sf, gdi::Rect{8, 8, W - 8, 24}, "File &Name:", SS_LEFT, true);
    gdi::EditLook look;
    look.focused = true;
    // The caret stays at the end, since typing in dialogProc only appends or removes the last
    // character.
    look.caret = static_cast<int>(s->rq.fileText.size());
    gdi::drawEdit(sf, gdi::Rect{8, 26, W - 96, 48}, s->rq.fileText, look);
    std::string dir = s->rq.initialDir.empty() ? layerFileSystem().currentDirectory() : s->rq.initialDir;
    gdi::drawStatic(sf, gdi::Rect{8, 56, W - 96, 72}, "Directory: " + dir, SS_LEFT | SS_NOPREFIX, true);
    std::string type;
    // filterIndex counts from 1, and 0 means that there are no filters: the type box is then
    // empty.
    if (s->rq.filterIndex >= 1 && static_cast<size_t>(s->rq.filterIndex) <= s->rq.filters.size())
        type = s->rq.filters[static_cast<size_t>(s->rq.filterIndex - 1)].description;
    gdi::drawStatic(sf, gdi::Rect{8, 80, W - 96, 96}, "List Files of &Type:", SS_LEFT, true);
    gdi::drawComboBox(sf, gdi::Rect{8, 98, W - 96, 120}, type, gdi::ComboLook{true, false, false, false, -1});
    gdi::drawPushButton(sf, gdi::Rect{W - 84, 26, W - 8, 50}, "OK", gdi::ButtonLook{false, true, false, true});
    gdi::drawPushButton(sf, gdi::Rect{W - 84, 56, W - 8, 80}, "Cancel", gdi::ButtonLook{});
    user::markDirty(w, gdi::Rect{0, 0, sf.width(), sf.height()});
}

// The keyboard side of the dialog the layer draws itself. Keys change the name field or end in
// submit and cancel, the same functions the script and the backend use.
LRESULT CALLBACK dialogProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Window* w = getWindow(h);
    if (!w)
        return 0;
    switch (msg) {
    case WM_PAINT:
        user::validate(h);
        paintDialog(*w);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased; paintDialog fills the whole surface anyway.
        return 1;
    // Closing only marks the session as cancelled. The default handling would destroy the window
    // here, while runDialog is still to take it down after its loop.
    case WM_CLOSE:
        cancel(h);
        return 0;
    case WM_KEYDOWN:
        if (wp == 0x1B)
            cancel(h);
        else if (wp == 0x0D)
            if (Session* s = sessionOf(h))
                submit(h, s->rq.fileText);
        return 0;
    case WM_CHAR:
        if (Session* s = sessionOf(h)) {
            // Enter and Esc also arrive as characters; being below 32 they add nothing to the
            // name, and only backspace is acted on.
            if (wp == '\b') {
                if (!s->rq.fileText.empty())
                    s->rq.fileText.pop_back();
            } else if (wp >= 32) {
                s->rq.fileText += static_cast<char>(wp);
            }
            user::invalidate(h, nullptr, true);
        }
        return 0;
    }
    return user::defWindowProc(h, msg, wp, lp);
}

// A missing session counts as done, so the modal loop also ends when the window was destroyed
// under it.
bool sessionDone(HWND h)
{
    Session* s = sessionOf(h);
    return !s || s->done;
}

// Hands the chosen path to the caller. The copy into lpstrFile has no length test of its own:
// check has already refused a path that, with its terminating zero, exceeds maxFile.
void finish(Session& s, const Outcome& o)
{
    OPENFILENAME* ofn = s.ofn;
    std::memcpy(ofn->lpstrFile, o.path.c_str(), o.path.size() + 1);
    ofn->nFileOffset = o.fileOffset;
    ofn->nFileExtension = o.fileExtension;
    ofn->nFilterIndex = static_cast<DWORD>(s.rq.filterIndex);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        std::string title = o.path.substr(o.fileOffset);
        // One byte is kept for the terminating zero: "README.TXT" with nMaxFileTitle 8 becomes
        // "README.", 7 characters.
        size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
        std::memcpy(ofn->lpstrFileTitle, title.data(), n);
        ofn->lpstrFileTitle[n] = 0;
    }
    s.result = o.path;
    s.accepted = true;
    s.done = true;
}

// Runs one dialog from start to end: copies the caller's request into a session, creates the
// window, shows the first list, and loops until submit or cancel sets done. The answer functions
// find the session through the window, so it must stay attached for the whole loop.
BOOL runDialog(OPENFILENAME* ofn, bool save)
{
    // From now on the script and the backend's answers reach open dialogs.
    user::registerFileDialogs({openFileDialog, submit, cancel, selectFilter, hostResult, hostFolder});
    gLastError = 0;
    // finish writes the path to lpstrFile, so a call without that buffer fails before a window is
    // made.
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) {
        gLastError = 0xFFFF;  // CDERR_DIALOGFAILURE
        return FALSE;
    }
    auto s = std::make_unique<Session>();
    Request& rq = s->rq;
    rq.save = save;
    rq.title = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
    rq.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
    rq.fileText = ofn->lpstrFile;
    rq.filters = parseFilter(ofn->lpstrFilter);
    rq.filterIndex = static_cast<int>(ofn->nFilterIndex);
    // An index outside the list falls back to the first filter: 0 or 5 with three filters becomes
    // 1. Without filters it is 0.
    if (rq.filterIndex < 1 || static_cast<size_t>(rq.filterIndex) > rq.filters.size())
        rq.filterIndex = rq.filters.empty() ? 0 : 1;
    rq.flags = ofn->Flags;
    rq.defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
    rq.maxFile = ofn->nMaxFile;
    s->ofn = ofn;

    Trace::instance().event("filedlg", std::string(save ? "Save " : "Open ") + Trace::quote(rq.title) +
                                           " " + Trace::quote(rq.initialDir) + " " +
                                           Trace::quote(rq.fileText) + " " +
                                           std::to_string(ofn->nFilterIndex) + " " +
                                           Trace::hex4(ofn->Flags));

    // The owner's top-level window is used even when a child's handle was given. The dialog opens
    // 16 pixels in from its corner, or at 0, 0 without an owner.
    Window* ownerTop = user::topLevelOf(ofn->hwndOwner);
    const uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const int cx = 360, cy = 132;
    user::FrameMetrics m = user::frameMetrics(style, false);
    int x = ownerTop ? ownerTop->rect.left + 16 : 0, y = ownerTop ? ownerTop->rect.top + 16 : 0;
    HWND h = user::createWindow(Kind::FileDialog, 0, ownerTop ? ownerTop->hwnd : 0, rq.title, style,
                                user::frameForClient(x, y, cx, cy, m), 0, dialogProc);
    Window* w = getWindow(h);
    if (!w) {
        gLastError = 0xFFFF;
        return FALSE;
    }
    w->clientWidth = cx;
    w->clientHeight = cy;
    w->surface = gdi::Surface(cx, cy, gdi::kWindow);
    w->visible = true;
    // Attached only now, after creation; until this line sessionOf finds nothing for the window.
    w->extra = s.get();
    user::invalidate(h, nullptr, true);

    user::ModalScope modal(h, w->owner);

    s->dialog = h;
    std::string cwd = layerFileSystem().currentDirectory();
    // A relative initial directory is taken from the current one: "SUB" in "C:\APP" opens
    // "C:\APP\SUB". goTo must come before present, which shows the folder and entries it stored.
    goTo(*s, rq.initialDir.empty() ? cwd : absoluteDos(rq.initialDir, cwd), "");
    present(*s, true);
    auto& be = backend::current();

    user::runModal(h, sessionDone);

    bool accepted = s->accepted;
    std::string result = s->result;
    // The window may have gone during the loop. If it is still there, its pointer is cleared
    // first, so that messages sent while it is destroyed cannot reach the session.
    if ((w = getWindow(h)) != nullptr) {
        w->extra = nullptr;
        user::destroyWindow(h);
    }
    be.endFileDialog(h);
    modal.end();
    Trace::instance().event("filedlg-end", accepted ? Trace::quote(result) : std::string("cancel"));
    return accepted ? TRUE : FALSE;
}
}  // namespace

// Searches from the end of the list, so that of several open dialogs the last one there is
// answered. One that is done but not yet taken down is passed over.
HWND openFileDialog()
{
    const auto& tops = user::topLevels();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if (Session* s = sessionOf(*it); s && !s->done)
            return *it;
    return 0;
}

// The common way in for Enter, the script and the backend's result. True means that the dialog
// took the text, not that the name was accepted: it may have been refused or have led to another
// folder.
bool submit(HWND dialog, const std::string& typed)
{
    Session* s = sessionOf(dialog);
    if (!s || s->done)
        return false;
    // Stored before the check, so that a refused name stays in the field to be corrected.
    s->rq.fileText = typed;
    user::invalidate(dialog, nullptr, true);
    Outcome o = check(s->rq, typed, layerFileSystem());
    switch (o.kind) {
    case Outcome::Accept:
        finish(*s, o);
        break;
    case Outcome::Ask:
        // The message box handles messages while it is open and the dialog may be destroyed
        // meanwhile, so the session is looked up again before finish uses it.
        if (MessageBox(dialog, o.message.c_str(), s->rq.title.c_str(), MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
            if ((s = sessionOf(dialog)) != nullptr)
                finish(*s, o);
        break;
    case Outcome::Refuse:
        if (!o.message.empty())
            MessageBox(dialog, o.message.c_str(), s->rq.title.c_str(), MB_OK | MB_ICONEXCLAMATION);
        break;
    case Outcome::ListOnly: {
        // A folder: the dialog goes there. A wildcard lists what it matches,
        // in the folder typed before it if any, and stays in the field.
        std::string base = s->rq.initialDir.empty() ? layerFileSystem().currentDirectory() : s->rq.initialDir;
        // "SUB\*.TXT" is cut after the backslash: the list goes to "SUB" below the base and
        // "*.TXT" stays in the field. "*.TXT" alone gives no folder and the list stays where it
        // is; a plain folder name is used whole and the field is emptied.
        bool pattern = typed.find_first_of("*?") != std::string::npos;
        size_t cut = pattern ? typed.find_last_of("\\/") : std::string::npos;
        std::string folder = pattern ? (cut == std::string::npos ? "" : typed.substr(0, cut + 1)) : typed;
        std::string dir = folder.empty() ? "" : absoluteDos(folder, base), host;
        if (!dir.empty() && layerFileSystem().hostPath(dir, host) && layerFileSystem().isDirectory(host))
            goTo(*s, dir, "");
        // typed may be a reference to this very field, as Enter passes it, so it must not be read
        // after this assignment.
        s->rq.fileText = pattern ? typed.substr(cut == std::string::npos ? 0 : cut + 1) : "";
        present(*s, false);
        break;
    }
    }
    return true;
}

// Only marks the session; the window is destroyed in runDialog once the modal loop sees done.
// False means that there was no running dialog to cancel.
bool cancel(HWND dialog)
{
    Session* s = sessionOf(dialog);
    if (!s || s->done)
        return false;
    s->done = true;
    s->accepted = false;
    return true;
}

// Takes n from 1, as OPENFILENAME counts. A wildcard in the name field would win over the filter
// in listPattern, so it has to go before the new list is presented.
bool selectFilter(HWND dialog, int n)
{
    Session* s = sessionOf(dialog);
    if (!s || s->done || n < 1 || static_cast<size_t>(n) > s->rq.filters.size())
        return false;
    if (n == s->rq.filterIndex)
        return true;  // the type shown (as a host result repeats it)
    s->rq.filterIndex = n;
    // Another file type replaces a wildcard in the name field.
    if (s->rq.fileText.find_first_of("*?") != std::string::npos)
        s->rq.fileText.clear();
    user::invalidate(dialog, nullptr, true);
    present(*s, false);
    return true;
}

// The host's dialog moved to another folder. Its path is turned into a DOS directory where one
// exists, and the list follows; a path equal to the folder shown changes nothing.
void hostFolder(uint16_t dialog, const std::string& path)
{
    Session* s = sessionOf(dialog);
    if (!s || s->done || path.empty() || path == s->shownHost)
        return;
    const FileSystem& fs = layerFileSystem();
    std::string real = path;
    if (s->listing) {
        const std::string& links = s->listing->host();
        // With the links in "/a/b/c", the path "/a/b" is a step up. From "C:\APP\SUB" it leads to
        // "C:\APP"; where DOS has nothing above, it goes to the host folder over the drive's own.
        if (path == links.substr(0, links.rfind('/'))) {
            // Up from the folder of links: the folder above the one it shows.
            std::string up = absoluteDos(s->dosDir + "\\..", s->dosDir);
            if (up != s->dosDir && !up.empty())
                real = up;
            else if (fs.hostPath(s->dosDir, real)) {
                // The drive's host folder is a normalised path; "/prog/" names "/prog".
                while (real.size() > 1 && real.back() == '/')
                    real.pop_back();
                size_t slash = real.rfind('/');
                // "/home/prog" gives "/home"; "/prog" has its only slash in front and gives "/",
                // not an empty path.
                real = slash == 0 || slash == std::string::npos ? "/" : real.substr(0, slash);
            }
        } else {
            real = s->listing->takeBack(path);
        }
    }
    // real may be a DOS path by now, as the step up sets it, and is taken as it is. A host path is
    // translated, and one on no drive leaves dos empty, so goTo shows it by its host name.
    std::string dos;
    if (real.empty() || real[0] != '/')
        dos = real;
    else if (!fs.dosPath(real, dos))
        dos.clear();
    goTo(*s, dos, real);
    present(*s, false);
}

// The filter is set before the name is submitted, because finish reports the session's filterIndex
// to the caller. A path from a folder of links goes through takeBack first; check accepts the host
// form.
void hostResult(uint16_t dialog, bool cancelled, const std::string& path, int filterIndex)
{
    if (filterIndex > 0)
        selectFilter(dialog, filterIndex);
    Session* s = sessionOf(dialog);
    if (cancelled)
        cancel(dialog);
    else
        submit(dialog, s && s->listing ? s->listing->takeBack(path) : path);
}


}  // namespace win16::commdlg

using namespace win16;

// Both calls share runDialog; the flag picks the default title and turns on the overwrite question
// in check.
W16API BOOL WINAPI GetOpenFileName(OPENFILENAME* ofn) { return commdlg::runDialog(ofn, false); }
W16API BOOL WINAPI GetSaveFileName(OPENFILENAME* ofn) { return commdlg::runDialog(ofn, true); }
W16API DWORD WINAPI CommDlgExtendedError(void) { return commdlg::gLastError; }
