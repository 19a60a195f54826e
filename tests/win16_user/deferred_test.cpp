// The late start of the windowing: nothing reaches the host before the
// first wait, then the windows as they are by then, and after it every
// call goes straight through.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backend/deferred.h"

namespace {
using namespace win16::backend;
using win16::gdi::Rect;
using win16::gdi::Surface;

// A host that writes down what it is told.
class LogBackend : public Backend {
public:
    // The list is borrowed, not copied, so it must outlive this object. The tests can then still
    // read it once the backend belongs to a DeferredBackend.
    explicit LogBackend(std::vector<std::string>& log) : log_(log) {}
    const char* name() const override { return "log"; }
    void createWindow(const WindowInfo& i) override
    {
        log_.push_back("create " + std::to_string(i.hwnd) + " \"" + i.caption + "\" owner " + std::to_string(i.owner));
    }
    void destroyWindow(uint16_t h) override { log_.push_back("destroy " + std::to_string(h)); }
    void setCaption(uint16_t h, const std::string& c) override { log_.push_back("caption " + std::to_string(h) + " " + c); }
    void setMenu(uint16_t h, const std::vector<MenuItemView>& bar) override
    {
        // Only the first item is written, and an empty bar leaves the line ending in a blank after
        // the handle.
        log_.push_back("menu " + std::to_string(h) + " " + (bar.empty() ? "" : bar[0].text));
    }
    void present(uint16_t h, const Surface& s, const std::vector<Rect>& dirty) override
    {
        // Only the first rectangle reaches the log, and at() throws on an empty list, so a present
        // without a dirty area fails the test.
        const Rect& r = dirty.at(0);
        log_.push_back("present " + std::to_string(h) + " " + std::to_string(s.width()) + "x" +
                       std::to_string(s.height()) + " dirty " + std::to_string(r.left) + "," + std::to_string(r.top) +
                       "," + std::to_string(r.right) + "," + std::to_string(r.bottom));
    }
    void show(uint16_t h, ShowState s) override
    {
        // Only Minimized is marked; any other state gives the plain line, so the log can't tell
        // those apart.
        log_.push_back("show " + std::to_string(h) + (s == ShowState::Minimized ? " min" : ""));
    }
    void describe(uint16_t h, const WindowWords& w) override
    {
        log_.push_back("words " + std::to_string(h) + " " + (w.texts.empty() ? "" : w.texts[0]));
    }
    void setCursor(CursorShape c) override { log_.push_back(c == CursorShape::Wait ? "cursor wait" : "cursor arrow"); }
    void beginMessageBox(const MessageBoxInfo&) override { log_.push_back("box"); }
    void endMessageBox(uint16_t) override {}
    void beginFileDialog(const FileDialogInfo&) override { log_.push_back("file dialog"); }
    void endFileDialog(uint16_t) override {}
    bool waitForInput(int timeoutMs, std::vector<InputEvent>&) override
    {
        log_.push_back("wait " + std::to_string(timeoutMs));
        return true;
    }
    bool wakeOnReadable(int fd) override
    {
        log_.push_back("wake on " + std::to_string(fd));
        return true;
    }
    void activate(uint16_t h) override { log_.push_back("activate " + std::to_string(h)); }
    bool openMenu(uint16_t, int) override
    {
        log_.push_back("open menu");
        return true;
    }
    bool hasUser() const override
    {
        // A const method can still append here, because constness covers the reference itself and
        // not the vector it refers to.
        log_.push_back("has user");
        return true;
    }
    bool onDesktop() const override
    {
        log_.push_back("on desktop");
        return true;
    }

private:
    std::vector<std::string>& log_;
};

// The list, the counter and the clock are declared before the backend whose lambdas use them, so
// they are built first and destroyed last. Keep that order.
struct Deferred : ::testing::Test {
    std::vector<std::string> log;
    int starts = 0;
    int64_t now = 1000;
    // The factory notes "start" before it builds the host, so the log also shows when the start
    // happened. The clock is the plain field `now`, which a test moves by hand instead of
    // sleeping; 100 is the bound measured against it.
    DeferredBackend be{[this] {
                           ++starts;
                           log.push_back("start");
                           return std::make_unique<LogBackend>(log);
                       },
                       [this] { return now; }, 100};
    std::vector<InputEvent> out;

    WindowInfo window(uint16_t hwnd, const char* caption, uint16_t owner = 0)
    {
        WindowInfo i;
        i.hwnd = hwnd;
        i.caption = caption;
        i.owner = owner;
        return i;
    }
};

TEST_F(Deferred, TheFirstWaitTellsTheHostTheWindowsAsTheyAreThen)
{
    Surface main(120, 40), owned(60, 30), gone(10, 10);
    be.createWindow(window(1, "Untitled"));
    MenuItemView file;
    file.kind = MenuItemView::Popup;
    file.text = "&File";
    be.setMenu(1, {file});
    be.present(1, main, {Rect{0, 0, 5, 5}});
    // Two partial presents before the start come out as one of the whole surface, 0,0,120,40, not
    // as either rectangle or their union 0,0,20,20.
    be.present(1, main, {Rect{10, 10, 20, 20}});
    WindowWords words;
    words.texts = {"00:00"};
    be.describe(1, words);
    // The new caption ends up in the create line itself; no "Untitled" and no separate caption
    // line may appear.
    be.setCaption(1, "SONG.MP2");
    be.createWindow(window(3, "Gone"));
    be.present(3, gone, {Rect{0, 0, 10, 10}});
    be.createWindow(window(2, "Owned", 1));
    be.present(2, owned, {Rect{0, 0, 1, 1}});
    be.show(2, ShowState::Normal);  // shown before its owner: stays above it
    be.show(1, ShowState::Normal);
    be.show(3, ShowState::Normal);
    // Created, drawn, shown and destroyed before the start, window 3 must leave no trace in the
    // log.
    be.destroyWindow(3);
    be.setCursor(CursorShape::Wait);
    be.setCursor(CursorShape::Arrow);
    EXPECT_TRUE(be.wakeOnReadable(7));
    EXPECT_FALSE(be.wakeOnReadable(8));  // one descriptor, as the hosts watch
    be.activate(2);
    be.mediaState(MediaState{});
    EXPECT_FALSE(be.watchesMedia());
    // A zero timeout is only a poll, and the clock still stands at 1000, so this wait must not
    // start the host.
    EXPECT_TRUE(be.waitForInput(0, out));
    EXPECT_EQ(be.exitStatus(3), 3);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(be.started());

    // The clock has not moved, so it is the nonzero timeout that starts the host here. The replay
    // goes window by window, then the shows in the order they were called, then the last cursor,
    // the descriptor and the activation; the wait itself comes last.
    EXPECT_TRUE(be.waitForInput(30, out));
    EXPECT_EQ(log, (std::vector<std::string>{"start", "create 1 \"SONG.MP2\" owner 0", "menu 1 &File",
                                             "present 1 120x40 dirty 0,0,120,40", "words 1 00:00",
                                             "create 2 \"Owned\" owner 1", "present 2 60x30 dirty 0,0,60,30",
                                             "show 2", "show 1", "cursor arrow", "wake on 7", "activate 2",
                                             "wait 30"}));

    log.clear();
    // Once started, the dirty rectangle passes unchanged instead of growing to the whole surface.
    be.present(1, main, {Rect{1, 2, 3, 4}});
    be.setCaption(1, "OTHER.MP2");
    EXPECT_TRUE(be.waitForInput(0, out));
    EXPECT_EQ(log, (std::vector<std::string>{"present 1 120x40 dirty 1,2,3,4", "caption 1 OTHER.MP2", "wait 0"}));
    EXPECT_EQ(starts, 1);
}

TEST_F(Deferred, WhatNeedsTheHostStartsIt)
{
    // Each string is both the failure label and the exact line LogBackend writes for that call, so
    // the two must be changed together.
    const std::vector<std::pair<const char*, std::function<void(DeferredBackend&)>>> cases = {
        {"box", [](DeferredBackend& b) { b.beginMessageBox(MessageBoxInfo{}); }},
        {"file dialog", [](DeferredBackend& b) { b.beginFileDialog(FileDialogInfo{}); }},
        {"open menu", [](DeferredBackend& b) { b.openMenu(1, 0); }},
        {"has user", [](DeferredBackend& b) { (void)b.hasUser(); }},
        {"on desktop", [](DeferredBackend& b) { (void)b.onDesktop(); }},
        {"wait -1", [](DeferredBackend& b) {
             std::vector<InputEvent> o;
             b.waitForInput(-1, o);
         }},
    };
    for (const auto& [what, call] : cases) {
        std::vector<std::string> seen;
        // A start happens once per backend, so each case needs a fresh one. This factory logs no
        // "start", hence the expected list opens with the create line, which must come before the
        // call that forced the start.
        DeferredBackend b([&seen] { return std::make_unique<LogBackend>(seen); });
        b.createWindow(window(1, "Main"));
        call(b);
        EXPECT_TRUE(b.started()) << what;
        EXPECT_EQ(seen, (std::vector<std::string>{"create 1 \"Main\" owner 0", what})) << what;
    }
}

TEST_F(Deferred, AProgramThatOnlyPollsIsShownOnceTheBoundHasPassed)
{
    be.createWindow(window(1, "Busy"));
    be.show(1, ShowState::Normal);
    // 1000 + 99 = 1099 is one short of the bound, so the poll stays off the host.
    now += 99;
    be.waitForInput(0, out);
    EXPECT_FALSE(be.started());
    // At 1100 exactly 100 have passed, and that is enough: the bound is inclusive. The single
    // "wait 0" in the log is the second poll; the first is not replayed.
    now += 1;
    be.waitForInput(0, out);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "create 1 \"Busy\" owner 0", "show 1", "wait 0"}));
}

}  // namespace
