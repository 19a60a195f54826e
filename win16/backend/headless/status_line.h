// The status line of a headless run on the real clock: the title of the
// window on top, its static texts and its scroll position on one line of
// standard error, so that a player started over ssh shows what it plays.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "backend/readout.h"

namespace win16::backend {

struct StatusScroll {
    int min = 0, max = 0, pos = 0;
};

// "title | text | text | [#####---------------]  25%", cut to `width`
// characters (0: no limit), control characters shown as blanks.
std::string formatStatus(const std::string& title, const std::vector<std::string>& texts,
                         const std::optional<StatusScroll>& scroll, int width = 0);

class StatusLine {
public:
    // inPlace: rewrite one line (a terminal); otherwise write a line for a
    // new title, and at most one a second in between (a log file).
    StatusLine(FILE* out, bool inPlace, int width);
    // The view for standard error as it is.
    static StatusLine forStderr();

    // The state at `nowMs`; written when it changed, at most ten times a second.
    void update(const std::string& line, const std::string& title, uint64_t nowMs);
    // Writes what is pending and ends the line.
    void finish();
    // The window on top as the backend was told of it.
    void updateFrom(const std::string& title, const WindowWords& words, uint64_t nowMs);

private:
    TotalTime total_;
    void write(const std::string& line);
    FILE* out_;
    bool inPlace_;
    int width_;
    std::string shown_, pending_, title_;
    uint64_t lastWrite_ = 0;
    bool wroteAny_ = false;
};

// For the headless backend while it waits on the real clock: keeps the view
// on standard error up to date with the window on top (none: null) and ends
// its line when the program exits. Silent on the virtual clock and when the
// trace goes to standard error.
void statusLineWaiting(const std::string* title, const WindowWords* words);
// Ends the status line, so that other text can follow on lines of its own.
void statusLineEnd();


}  // namespace win16::backend
