// What a media widget shows of the main window, read from the outside: the
// window is an ordinary program of the layer and knows nothing of it; the
// program's declaration (programInfo) names its controls and messages.
//
// - the file's name: the title's part after ": " (the window names its
//   file so once one is open);
// - Play possible: a file is named and the position bar is enabled (for
//   a program without a position bar: while its Play button is enabled,
//   or while it is busy; its file is then the one the busy answer names);
// - playing: the declared busy question, which the window answers with the
//   address of the playing file's path, or 0 when idle; that path gives the
//   host path;
// - position: the declared read-out, when it reads as a time ("M:SS.hh");
// - the start: the declared position bar at its first or last step (Play
//   starts from the beginning there);
// - the length: as the driver told it (W16SoundLength), or else worked out
//   from pairs of read-out and position, as the terminal view does, once
//   they agree to within 1 %;
// - the host file: the playing one, else the last file the program opened
//   for reading when its DOS name is the one in the title; its tags and
//   cover (user/mediatags.cpp) are read once per file.
#include "user/mediawatch.h"

#include <win16ext.h>

#include <algorithm>
#include <list>
#include <optional>

#include "backend/readout.h"
#include "kernel/context.h"
#include "kernel/module.h"
#include "kernel/process.h"
#include "user/mediatags.h"
#include "user/message.h"
#include "user/window.h"

namespace win16::user {

namespace {

struct Watch {
    backend::MediaState last;
    bool told = false;
    backend::TotalTime total;
    std::string lengthFor;     // the name the estimate belongs to
    std::string playingDos;    // the DOS path the window last said it played
    std::string playingHost;
    std::list<std::string> texts;  // paths handed to the window, kept for it
    std::string openedHost;    // the last file opened for reading, and its DOS name
    std::string openedName;
    std::string tagsFor;       // the host file the tags were read from
    MediaTags tags;
    unsigned seeks = 0;
};

Watch& watch()
{
    static Watch w;
    return w;
}

// A message box or a file dialog is open: the program waits for its answer.
bool modalOpen()
{
    for (HWND h : topLevels()) {
        Window* w = getWindow(h);
        if (w && !w->destroying && (w->kind == Kind::MessageBox || w->kind == Kind::FileDialog))
            return true;
    }
    return false;
}

// The name part of a DOS path: after its last "\" or ":".
std::string namePart(const std::string& dos)
{
    size_t cut = dos.find_last_of("\\:");
    return cut == std::string::npos ? dos : dos.substr(cut + 1);
}

// The main window's child with the declared control id `id` and of `kind`.
Window* declaredControl(const Window& main, uint16_t id, Kind kind)
{
    if (id == 0)
        return nullptr;
    for (HWND c : main.children) {
        Window* child = getWindow(c);
        if (child && child->id == id && child->kind == kind)
            return child;
    }
    return nullptr;
}

}  // namespace

uintptr_t busyAnswer(HWND h)
{
    const UINT question = programInfo().busyQuery;
    uintptr_t slot = 0;
    if (question)
        sendMessage(h, question, 0, reinterpret_cast<LPARAM>(&slot));
    return slot;
}

backend::MediaState readMediaState()
{
    backend::MediaState s;
    Watch& wt = watch();
    Window* w = getWindow(mainWindow());
    if (!w || w->kind != Kind::Dialog || w->destroying || !w->hostShown)
        return s;
    s.hwnd = w->hwnd;
    if (size_t colon = w->text.find(": "); colon != std::string::npos)
        s.name = w->text.substr(colon + 2);

    const res::ProgramInfo& info = programInfo();
    std::optional<std::string> readout;
    Window* time = declaredControl(*w, info.readout, Kind::Static);
    if (time && backend::parseReadout(time->text) >= 0)
        readout = time->text;
    Window* bar = declaredControl(*w, info.position, Kind::ScrollBar);
    s.canPlay = !s.name.empty() && bar && bar->enabled;
    if (readout)
        s.positionMs = int64_t(backend::parseReadout(*readout)) * 10;
    if (bar)
        s.atStart = bar->sbPos <= bar->sbMin || bar->sbPos >= bar->sbMax;

    uintptr_t slot = busyAnswer(w->hwnd);
    s.playing = slot != 0;
    if (s.playing) {
        std::string dos(reinterpret_cast<const char*>(slot));
        if (dos != wt.playingDos) {
            char host[4096];
            wt.playingDos = dos;
            wt.playingHost = W16HostPath(dos.c_str(), host, sizeof host) ? host : "";
        }
        // Its file is the one it says it writes.
        if (s.name.empty() && !info.position)
            s.name = namePart(dos);
    }
    // A program without a position (a recorder) names no file in its title:
    // Play is possible while its Play button is enabled, and what it does
    // is there while it does it (widgets show no track that cannot play).
    if (!info.position) {
        Window* play = declaredControl(*w, info.play, Kind::Button);
        s.canPlay = s.playing || (play && play->enabled);
    }
    // The path the window last played, while it keeps that file open; else
    // the file it opened last, when that is the one it names.
    if (!wt.playingDos.empty() && namePart(wt.playingDos) == s.name) {
        s.hostPath = wt.playingHost;
    } else if (!s.name.empty()) {
        std::string opened = kernel().files.lastRead();
        if (opened != wt.openedHost) {
            auto dos = kernel().dos.toDos(opened);
            wt.openedHost = opened;
            wt.openedName = dos ? namePart(*dos) : "";
        }
        if (wt.openedName == s.name)
            s.hostPath = wt.openedHost;
    }
    if (!s.hostPath.empty()) {
        if (s.hostPath != wt.tagsFor) {
            wt.tags = readMediaTags(s.hostPath, runtimeDir() + "/covers");
            wt.tagsFor = s.hostPath;
        }
        s.title = wt.tags.title;
        s.artist = wt.tags.artist;
        s.album = wt.tags.album;
        s.trackNumber = wt.tags.trackNumber;
        s.artPath = wt.tags.artPath;
    }
    s.modal = modalOpen();
    s.stopCloses = kernel().startedOnFile;
    s.seeks = wt.seeks;

    if (s.name != wt.lengthFor) {
        wt.total.reset();
        wt.lengthFor = s.name;
    }
    if (kernel().soundLengthMs >= 0 && !s.name.empty()) {
        s.lengthMs = kernel().soundLengthMs;
    } else if (readout && bar && bar->sbMin == 0 && !s.name.empty()) {
        wt.total.show(*readout, bar->sbPos, bar->sbMax);
        uint64_t lo, hi;
        // Whole seconds while the lengths that fit lie within 1 % of each
        // other, hundredths once within 0.1 %: the length changes a few
        // times as it is learnt, not with every tick.
        if (wt.total.lengths(lo, hi) && (hi - lo) * 100 <= lo) {
            uint64_t mid = (lo + hi) / 2, unit = (hi - lo) * 1000 <= lo ? 10 : 1000;
            s.lengthMs = int64_t((mid + unit / 2) / unit * unit);
        }
    }
    return s;
}

void watchMedia()
{
    backend::Backend& be = backend::current();
    if (!be.watchesMedia())
        return;
    backend::MediaState s = readMediaState();
    Watch& wt = watch();
    if (wt.told && s == wt.last)
        return;
    wt.last = s;
    wt.told = true;
    be.mediaState(s);
}

bool remoteSeek(int64_t positionMs)
{
    Window* w = getWindow(mainWindow());
    const int64_t length = watch().last.lengthMs;
    if (!w || !w->enabled || length <= 0)
        return false;
    if (Window* bar = declaredControl(*w, programInfo().position, Kind::ScrollBar); bar && bar->visible) {
        if (!bar->enabled || bar->sbMax <= bar->sbMin)
            return false;
        // The step whose time is nearest, as the read-out counts steps over
        // the whole length.
        const int64_t steps = int64_t(bar->sbMax) - bar->sbMin + 1;
        const int64_t ms = std::clamp<int64_t>(positionMs, 0, length);
        const int64_t step = std::min<int64_t>(bar->sbMin + (ms * steps + length / 2) / length, bar->sbMax);
        // The thumb let go there, as a person does.
        const UINT msg = (bar->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        const WORD thumb = static_cast<WORD>(static_cast<int16_t>(step));
        sendMessage(w->hwnd, msg, SB_THUMBPOSITION, MAKELPARAM(thumb, bar->hwnd));
        sendMessage(w->hwnd, msg, SB_ENDSCROLL, MAKELPARAM(0, bar->hwnd));
        watch().seeks++;
        return true;
    }
    return false;
}

namespace {

// The WM_COMMAND id the program declared for `what`; 0: none.
UINT declaredCommand(backend::MediaCommand what)
{
    const res::ProgramInfo& info = programInfo();
    switch (what) {
    case backend::MediaCommand::Play: return info.play;
    case backend::MediaCommand::Stop: return info.stop;
    case backend::MediaCommand::OpenPath: return info.openPath;
    case backend::MediaCommand::None: break;
    }
    return 0;
}

}  // namespace

bool remoteCommand(backend::MediaCommand what, const std::string& hostPath, backend::MediaCommand then)
{
    const UINT id = declaredCommand(what), thenId = declaredCommand(then);
    HWND main = mainWindow();
    // While a box waits for its answer nothing else reaches the window, as
    // for a person; and one command at a time: one that fails shows its box
    // before the next is taken.
    if (!main || !id || (then != backend::MediaCommand::None && !thenId) || modalOpen() ||
        queued(main, WM_COMMAND))
        return false;
    LPARAM lp = 0;
    if (!hostPath.empty()) {
        char dos[260];
        if (!W16DosPath(hostPath.c_str(), dos, sizeof dos))
            return false;
        // The window reads the path when it handles the command, later.
        watch().texts.push_back(dos);
        lp = reinterpret_cast<LPARAM>(watch().texts.back().c_str());
    }
    postMessage(main, WM_COMMAND, static_cast<WPARAM>(id), lp);
    if (thenId)
        postMessage(main, WM_COMMAND, static_cast<WPARAM>(thenId), 0);
    return true;
}

}  // namespace win16::user
