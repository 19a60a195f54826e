// What a media widget shows of the main window, read from the outside: the
// window is an ordinary program of the layer and knows nothing of it.
//
// - the file's name: the title's part after ": " (the window names its
//   file so once one is open);
// - Play possible: a file is named and the position bar is enabled;
// - playing: message 2024, which the window answers with the address of
//   the playing file's path, or 0 when idle; that path gives the host path;
// - position: the first static text that reads as a time ("M:SS.hh");
// - the start: the scroll bar at its first or last step (Play starts
//   from the beginning there);
// - the length: as the driver told it (W16SoundLength), or else worked out
//   from pairs of read-out and position, as the terminal view does, once
//   they agree to within 1 %.
#include "user/mediawatch.h"

#include <win16ext.h>

#include <list>
#include <optional>

#include "backend/readout.h"
#include "kernel/context.h"
#include "user/message.h"
#include "user/window.h"

namespace win16::user {

namespace {

constexpr UINT kBusyQuery = 2024;

struct Watch {
    backend::MediaState last;
    bool told = false;
    backend::TotalTime total;
    std::string lengthFor;     // the name the estimate belongs to
    std::string playingDos;    // the DOS path the window last said it played
    std::string playingHost;
    std::list<std::string> texts;  // paths handed to the window, kept for it
};

Watch& watch()
{
    static Watch w;
    return w;
}

// The name part of a DOS path: after its last "\" or ":".
std::string namePart(const std::string& dos)
{
    size_t cut = dos.find_last_of("\\:");
    return cut == std::string::npos ? dos : dos.substr(cut + 1);
}

}  // namespace

uintptr_t busyAnswer(HWND h)
{
    uintptr_t slot = 0;
    sendMessage(h, kBusyQuery, 0, reinterpret_cast<LPARAM>(&slot));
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

    std::optional<std::string> readout;
    Window* bar = nullptr;
    for (HWND c : w->children) {
        Window* child = getWindow(c);
        if (!child)
            continue;
        if (child->kind == Kind::Static && !readout && backend::parseReadout(child->text) >= 0)
            readout = child->text;
        else if (child->kind == Kind::ScrollBar && !bar)
            bar = child;
    }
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
    }
    // The path the window last played, while it keeps that file open.
    if (!wt.playingDos.empty() && namePart(wt.playingDos) == s.name)
        s.hostPath = wt.playingHost;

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

bool remoteCommand(UINT id, const std::string& hostPath)
{
    HWND main = mainWindow();
    if (!main)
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
    return true;
}

}  // namespace win16::user
