// The real program on the qt backend (Qt's offscreen platform), driven
// through Qt input: what a person does with the window, checked in the
// layer's trace.
#include <gtest/gtest.h>

#include <QImage>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

extern char** environ;

namespace fs = std::filesystem;

namespace {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/w16progXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        prog_ = dir_ + "/prog";
        fs::create_directories(prog_);
        for (const auto& e : fs::directory_iterator(BIN_DIR)) {
            std::string name = e.path().filename();
            if (e.is_regular_file() && name.rfind("gui_", 0) != 0)
                fs::copy_file(e.path(), prog_ + "/" + name);
        }
        if (!fs::exists(prog_ + "/DEMO.MP2") || !fs::exists(prog_ + "/MSND_MP2.DLL"))
            GTEST_SKIP() << "the MPEG driver and DEMO.MP2 are not built";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program with the Qt input `actions`; the trace, one event a
    // line without its clock.
    std::vector<std::string> run(const std::string& actions, std::vector<std::string> env = {},
                                 std::vector<std::string> args = {})
    {
        std::ofstream(dir_ + "/input.txt") << actions;
        env.insert(env.end(), {"WIN16_BACKEND=qt", "QT_QPA_PLATFORM=offscreen", "WIN16_QT_INPUT=" + dir_ + "/input.txt",
                               "WIN16_TRACE=" + dir_ + "/trace.txt", "WIN16_RUNTIME_DIR=" + dir_ + "/run"});
        for (char** e = environ; *e; e++) {
            std::string v = *e;
            if (v.rfind("WIN16_", 0) != 0 && v.rfind("DISPLAY=", 0) != 0 && v.rfind("WAYLAND_DISPLAY=", 0) != 0)
                env.push_back(v);
        }
        std::vector<char*> envp;
        for (auto& v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string program = prog_ + "/maudio";
        std::vector<std::string> argv{"/usr/bin/timeout", "20", program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp;
        for (auto& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        // The program starts in its own folder, where the Open dialog then begins.
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addchdir_np(&fa, prog_.c_str());
        pid_t pid;
        EXPECT_EQ(posix_spawn(&pid, argp[0], &fa, nullptr, argp.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        int status = 0;
        waitpid(pid, &status, 0);
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::vector<std::string> lines;
        std::ifstream in(dir_ + "/trace.txt");
        for (std::string l; std::getline(in, l);)
            lines.push_back(l.substr(l.find(' ') + 1));
        return lines;
    }

    // The index of the first line at or after `from` that matches `re`, or -1.
    static int find(const std::vector<std::string>& t, const std::string& re, int from = 0)
    {
        std::regex r(re);
        for (int i = std::max(from, 0); i < int(t.size()); i++)
            if (std::regex_match(t[i], r))
                return i;
        return -1;
    }
    // Every pattern, in this order.
    static ::testing::AssertionResult inOrder(const std::vector<std::string>& t, std::vector<std::string> res)
    {
        int at = 0;
        for (const auto& re : res) {
            int i = find(t, re, at);
            if (i < 0) {
                std::string all;
                for (const auto& l : t)
                    if (l.rfind("pos ", 0) != 0 && l.rfind("text 516", 0) != 0)
                        all += "\n  " + l;
                return ::testing::AssertionFailure() << "no \"" << re << "\" after line " << at << " in" << all;
            }
            at = i + 1;
        }
        return ::testing::AssertionSuccess();
    }
    // The positions the program gave its scroll bar, in order.
    static std::vector<int> positions(const std::vector<std::string>& t)
    {
        std::vector<int> out;
        for (const auto& l : t)
            if (l.rfind("pos 520 ", 0) == 0)
                out.push_back(std::stoi(l.substr(8)));
        return out;
    }

    std::string dir_, prog_;
    int exitCode_ = -1;
};

// The window's controls in client pixels (a dialog unit is two pixels).
constexpr const char* kPlay = "18 18";
constexpr const char* kStop = "50 18";

}  // namespace

TEST_F(ProgramTest, OpenPlayAndStopWithMenuDialogAndButtons)
{
    auto t = run(std::string("wait 300\n"
                             "menu File/Open...\n wait 300\n"
                             "file *.mp2\n wait 200\n"  // a wildcard only filters the list
                             "file DEMO.MP2\n wait 300\n"
                             "press ") + kPlay + "\n wait 150\nrelease " + kPlay + "\n wait 500\n" +
                 "click " + kStop + "\n wait 300\n"
                 "menu Audio/Repeat\n wait 100\n"
                 "menu File/Exit\n");
    EXPECT_EQ(exitCode_, 0);
    EXPECT_TRUE(inOrder(t, {
        R"(window \d+ "VornSound Player" "MAIN")",
        R"(draw 501 "butUpGNFwd" SRCCOPY)",
        R"(filedlg Open "Select Audio File to Load" .* 1 0x1804)",
        R"(filedlg-end "C:\\\\DEMO.MP2")",
        R"(title \d+ "VornSound Player: DEMO.MP2")",
        R"(draw 501 "butUpNFwd" NOTSRCCOPY)",  // held down
        R"(draw 501 "butUpGNFwd" SRCCOPY)",    // playing
        R"(draw 506 "butUpStop" SRCCOPY)",
        R"(text 516 "0:00\.[1-9]\d")",
        R"(draw 506 "butUpGStop" SRCCOPY)",    // stopped
        R"(check 1020 1)",
        R"(exit 0)",
    }));
    EXPECT_EQ(find(t, R"(filedlg-end .*\*.*)"), -1);
}

// A build's own folder has no overlay: the dialog lists the folder as it is,
// and a file picked in the list comes back as its DOS path.
TEST_F(ProgramTest, TheBuildFolderIsListedItself)
{
    auto t = run("wait 300\nmenu File/Open...\n wait 300\n"
                 "key Shift+Tab\n wait 100\nkey d\n wait 200\nkey Return\n wait 300\n"
                 "file cancel\n wait 200\nmenu File/Exit\n");
    EXPECT_EQ(exitCode_, 0);
    EXPECT_TRUE(inOrder(t, {R"(filedlg-end "C:\\\\DEMO.MP2")", R"(title \d+ "VornSound Player: DEMO.MP2")"}));
}

TEST_F(ProgramTest, ScrollBarArrowTroughAndThumbDragSeekWhileStopped)
{
    auto t = run("wait 300\nmenu File/Open...\n wait 300\nfile DEMO.MP2\n wait 300\n"
                 "click 222 18\n wait 100\n"                 // right arrow
                 "click 200 18\n wait 100\n"                 // trough right of the thumb
                 "press 100 18\n wait 50\nmove 130 18\n wait 50\nmove 160 18\n wait 50\n"
                 "release 160 18\n wait 200\n"
                 "menu File/Exit\n");
    EXPECT_EQ(exitCode_, 0);
    std::vector<int> pos = positions(t);
    ASSERT_GE(pos.size(), 4u) << "open, arrow, trough, drag";
    EXPECT_EQ(pos[0], 0);
    // Each action moves the position on, the drag furthest; nothing moves it back.
    for (size_t i = 1; i < pos.size(); i++)
        EXPECT_GE(pos[i], pos[i - 1]) << "step " << i;
    EXPECT_GT(pos[1], 0);
    EXPECT_GT(pos.back(), 2000);
    EXPECT_LT(pos.back(), 9999);
}

TEST_F(ProgramTest, MessageBoxIsAnsweredAndTheWindowGoesOn)
{
    std::ofstream(prog_ + "/JUNK.XYZ") << "not a sound file at all";
    auto t = run("wait 300\nmenu File/Open...\n wait 300\nfilter 2\n wait 100\nfile JUNK.XYZ\n wait 400\n"
                 "box OK\n wait 200\nclose\n");
    EXPECT_EQ(exitCode_, 0);
    EXPECT_TRUE(inOrder(t, {
        R"(filedlg-end "C:\\\\JUNK.XYZ")",
        R"(box "VORN Audio Player" "Unknown Audio File Type!" 0x0030)",
        R"(box-end 1)",
        R"(help "C:\\\\VORNSND.HLP" 2 0)",  // closed through the title bar's Close
        R"(exit 0)",
    }));
    EXPECT_EQ(find(t, R"(title .*JUNK.*)"), -1);
}

TEST_F(ProgramTest, RefusalAtStartEndsTheProgramOnceItsBoxIsAnswered)
{
    // No window exists yet: only the box's own answer can wake the program.
    struct Case {
        std::vector<std::string> args;
        const char* text;
    } cases[] = {
        {{"-m"}, "Nothing to Play!"},
        {{std::string(120, 'A')}, "File name too long to play!"},
    };
    for (const Case& c : cases) {
        auto t = run("wait 300\nbox OK\n", {}, c.args);
        EXPECT_EQ(exitCode_, 1) << c.text << " (124: still running when the time was up)";
        EXPECT_TRUE(inOrder(t, {"fatal \"" + std::string(c.text) + "\"", "exit 1"}));
    }
}

TEST_F(ProgramTest, HelpStartsTheViewerAtTopic300AndExitClosesIt)
{
    std::string viewer = dir_ + "/viewer.sh";
    std::ofstream(viewer) << "#!/bin/sh\necho \"start $*\" >> " << dir_ << "/help.log\n"
                          << "while read -r l; do echo \"$l\" >> " << dir_ << "/help.log; done\n";
    fs::permissions(viewer, fs::perms::owner_all);
    auto t = run("wait 300\nmenu Help\n wait 200\nmenu Help\n wait 200\nmenu File/Exit\n",
                 {"WIN16_HELP_VIEWER=" + viewer});
    EXPECT_EQ(exitCode_, 0);
    EXPECT_TRUE(inOrder(t, {R"(help "C:\\\\VORNSND.HLP" 1 300)", R"(help "C:\\\\VORNSND.HLP" 1 300)",
                            R"(help "C:\\\\VORNSND.HLP" 2 0)"}));
    std::ifstream in(dir_ + "/help.log");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_EQ(log.str(), "start --commands " + fs::canonical(prog_).string() + "/VORNSND.HLP 300\nshow 300\nquit\n");
}

TEST_F(ProgramTest, MinimisedWindowDrawsTheProgramsIcon)
{
    auto t = run("wait 300\nminimize\n wait 300\nrestore\n wait 200\nmenu File/Exit\n");
    EXPECT_EQ(exitCode_, 0);
    EXPECT_TRUE(inOrder(t, {R"(icon "MFWicon" 2 2)", R"(exit 0)"}));
}

TEST_F(ProgramTest, WindowShowsTheSamePixelsAsTheHeadlessSnapshot)
{
    // The same scripted moment on both backends: a file open, played a while
    // and stopped, so buttons, thumb and read-out have all been redrawn.
    std::string script = dir_ + "/script.txt";
    std::ofstream(script) << "command 1005 C:\\DEMO.MP2\nwait 100\nclick 501\nwait 1500\nclick 506\nwait 100\n"
                          << "snapshot " << dir_ << "/headless.png\nmenu 1010\n";
    std::string shots = dir_ + "/shots";
    fs::create_directories(shots);
    run("", {"WIN16_SCRIPT=" + script, "WIN16_BACKEND=headless"});
    ASSERT_EQ(exitCode_, 0);
    run("", {"WIN16_SCRIPT=" + script, "WIN16_QT_GRAB=" + shots});
    ASSERT_EQ(exitCode_, 0);

    QImage headless(QString::fromStdString(dir_ + "/headless.png"));
    QImage qt;
    for (const auto& e : fs::directory_iterator(shots))
        qt.load(QString::fromStdString(e.path()));
    ASSERT_FALSE(headless.isNull());
    ASSERT_FALSE(qt.isNull()) << "no picture of the window was kept";
    // The snapshot has the layer's menu bar above the client area; Qt draws its own.
    ASSERT_EQ(qt.width(), headless.width());
    ASSERT_LE(qt.height(), headless.height());
    int top = headless.height() - qt.height();
    int differ = 0;
    for (int y = 0; y < qt.height(); y++)
        for (int x = 0; x < qt.width(); x++)
            if ((qt.pixel(x, y) | 0xFF000000u) != (headless.pixel(x, y + top) | 0xFF000000u))
                differ++;
    EXPECT_EQ(differ, 0);
}

namespace {
// Pixels of `img` in the rectangle x0..x1, y0..y1 (exclusive) that are `rgb`.
int countColour(const QImage& img, int x0, int y0, int x1, int y1, QRgb rgb)
{
    int n = 0;
    for (int y = y0; y < y1 && y < img.height(); y++)
        for (int x = x0; x < x1 && x < img.width(); x++)
            n += (img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
    return n;
}

bool sameArea(const QImage& a, const QImage& b, const QRect& r)
{
    return !a.isNull() && a.copy(r) == b.copy(r);
}

constexpr QRgb kHighlight = 0x000080;
// The MPEG driver's Configure dialog in client pixels: the labels at the
// left; the Device combo box's list drops from y 56 at x 112..376, one entry
// every 16 rows, over the WAV file edit (y 62..86) and the Buffer edit.
const QRect kLabels(20, 30, 88, 80);
// Right of the entry's text, its highlight covers the edit's top rows.
const QRect kFirstEntryOverTheEdit(250, 62, 110, 8);
// OK and Cancel (y 148..176), below the few entries the list has.
const QRect kOkAndCancel(180, 148, 204, 28);
constexpr const char* kConfigure = "wait 300\nmenu Audio/MPEG Audio Player/Configure...\n wait 300\n";
}  // namespace

TEST_F(ProgramTest, ComboListDropsOverTheControlsBelowAndTakesKeysAndClicks)
{
    std::string d = dir_ + "/";
    auto t = run(std::string(kConfigure) + "grab " + d + "closed.png\n"
                 "key Alt+D\nkey Alt+Down\n wait 100\ngrab " + d + "dropped.png\n"
                 "key Down\nkey Return\n wait 100\n"              // the second entry
                 "click 200 44\n wait 100\nclick 200 64\n wait 100\n"  // dropped by the mouse, the first entry clicked
                 "click 200 44\n wait 100\nclick 40 150\n wait 100\n"  // a click elsewhere closes it
                 "grab " + d + "closed-again.png\n"
                 "key Alt+Down\nkey Escape\n wait 100\n"            // Escape closes only the list...
                 "grab " + d + "escaped.png\n"
                 "key Escape\n wait 300\n"                          // ...and then the dialog
                 "key Alt+F\n wait 200\nkey x\n");                  // the keyboard is the player's again
    EXPECT_EQ(exitCode_, 0);
    EXPECT_TRUE(inOrder(t, {R"(window \d+ "Standard MPEG driver" "CONFIG")", R"(pick 101 1)", R"(pick 101 0)",
                            R"(freelib "C:\\\\MSND_MP2.DLL")", R"(exit 0)"}));
    QImage closed(QString::fromStdString(d + "closed.png")), dropped(QString::fromStdString(d + "dropped.png"));
    ASSERT_FALSE(closed.isNull());
    ASSERT_FALSE(dropped.isNull());
    // The highlighted first entry lies over the edit, whose labels stay.
    const QRect& e = kFirstEntryOverTheEdit;
    EXPECT_EQ(countColour(closed, e.left(), e.top(), e.right() + 1, e.bottom() + 1, kHighlight), 0);
    EXPECT_EQ(countColour(dropped, e.left(), e.top(), e.right() + 1, e.bottom() + 1, kHighlight),
              e.width() * e.height());
    EXPECT_TRUE(sameArea(closed, dropped, kLabels)) << "a label under or beside the list was hidden";
    EXPECT_TRUE(sameArea(closed, dropped, kOkAndCancel)) << "the list is taller than its entries, over OK and Cancel";
    // Closed again by a click elsewhere, and by Escape, the dialog looks as before.
    for (const char* name : {"closed-again.png", "escaped.png"}) {
        QImage again(QString::fromStdString(d + name));
        EXPECT_TRUE(sameArea(closed, again, QRect(0, 56, again.width(), again.height() - 56))) << name;
    }
}

TEST_F(ProgramTest, ConfigureDialogTakesTabMnemonicsAndEnterAndGivesTheFocusBack)
{
    // Alt+D moves to the combo box after its label; the list takes End and
    // Enter ("WAV file", the last entry); Tab moves to the WAV file edit and
    // on to Buffer, Shift+Tab back, which selects what was typed, so that
    // "a" replaces it; Enter presses the default OK.
    auto t = run(std::string(kConfigure) + "key Alt+D\nkey Alt+Down\nkey End\nkey Return\n"
                 "key Tab\nkey o\nkey .\nkey w\nkey Tab\nkey Shift+Tab\nkey a\nkey Return\n wait 300\n"
                 "key Alt+F\n wait 200\nkey x\n");
    EXPECT_EQ(exitCode_, 0);
    EXPECT_TRUE(inOrder(t, {R"(window \d+ "Standard MPEG driver" "CONFIG")", R"(pick 101 [1-9]\d*)",
                            R"(freelib "C:\\\\MSND_MP2.DLL")", R"(exit 0)"}));
    EXPECT_EQ(find(t, R"(box .*)"), -1);
    std::ifstream in(prog_ + "/MSND_MP2.INI");
    std::stringstream ini;
    ini << in.rdbuf();
    EXPECT_NE(ini.str().find("Output=wav:a\n"), std::string::npos) << ini.str();
}

TEST_F(ProgramTest, FileDroppedFromTheDesktopOpensAndPlays)
{
    // Outside the program's folder, with blanks: it reaches the window as
    // the DOS path of its short alias.
    std::string song = dir_ + "/Dropped Song.mp2", second = dir_ + "/SECOND.MP2";
    fs::copy_file(prog_ + "/DEMO.MP2", song);
    fs::copy_file(prog_ + "/DEMO.MP2", second);
    // The second drop comes while the first file plays: it is played too.
    // The test's folder as D:, so that the DOS name of the file does not
    // depend on the other folders in /tmp.
    auto t = run("wait 300\ndrop " + song + "\n wait 800\ndrop " + second + "\n wait 800\nmenu File/Exit\n",
                 {"WIN16_DRIVES=C=" + prog_ + ";D=" + dir_});
    EXPECT_EQ(exitCode_, 0);
    EXPECT_TRUE(inOrder(t, {
        R"(title \d+ "VornSound Player: DROPPE~\d\.MP2")",
        R"(enable 501 1)",
        R"(draw 506 "butUpStop" SRCCOPY)",  // playing
        R"(text 516 "0:00\.[1-9]\d")",
        R"(draw 506 "butUpGStop" SRCCOPY)",  // the first one stopped
        R"(title \d+ "VornSound Player: SECOND\.MP2")",
        R"(draw 506 "butUpStop" SRCCOPY)",
        R"(text 516 "0:00\.[1-9]\d")",
        R"(exit 0)",
    }));
}

TEST_F(ProgramTest, ADroppedFileThatFailsToOpenPlaysNothing)
{
    // Dropped while the demo plays: the demo stops, the open is refused, and
    // neither the demo nor the refused file plays afterwards.
    std::ofstream(dir_ + "/JUNK.XYZ") << "not a sound file at all";
    auto t = run("wait 300\ndrop " + prog_ + "/DEMO.MP2\n wait 400\ndrop " + dir_ + "/JUNK.XYZ\n wait 400\n"
                 "box OK\n wait 600\nmenu File/Exit\n",
                 {"WIN16_DRIVES=C=" + prog_ + ";D=" + dir_});
    EXPECT_EQ(exitCode_, 0);
    EXPECT_TRUE(inOrder(t, {
        R"(title \d+ "VornSound Player: DEMO\.MP2")",
        R"(draw 506 "butUpStop" SRCCOPY)",
        R"(draw 506 "butUpGStop" SRCCOPY)",
        R"(box "VORN Audio Player" "Unknown Audio File Type!" 0x0030)",
        R"(box-end 1)",
        R"(exit 0)",
    }));
    int refused = find(t, R"(box "VORN Audio Player" "Unknown Audio File Type!" 0x0030)");
    ASSERT_GE(refused, 0);
    EXPECT_EQ(find(t, R"(draw 506 "butUpStop" SRCCOPY)", refused), -1) << "something played after the refused open";
    EXPECT_EQ(find(t, R"(title .*JUNK.*)"), -1);
}

TEST_F(ProgramTest, ScaledWindowShowsEachPixelAsASquareAndTakesClicksAtItsScale)
{
    std::string d = dir_ + "/";
    run("wait 300\ngrab " + d + "1x.png\n wait 100\nmenu File/Exit\n");
    ASSERT_EQ(exitCode_, 0);
    QImage one = QImage(QString::fromStdString(d + "1x.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(one.isNull());

    struct Case {
        const char* env;
        int scale;      // device pixels a pixel of the layer takes
        double widget;  // widget (logical) pixels a pixel of the layer takes
    } cases[] = {
        {"WIN16_SCALE=2", 2, 2.0},       // asked for, on a screen of ratio 1
        {"QT_SCALE_FACTOR=2", 2, 1.0},   // a screen of ratio 2
        {"QT_SCALE_FACTOR=3", 3, 1.0},
        {"QT_SCALE_FACTOR=1.5", 1, 1 / 1.5},  // no whole multiple above 1 fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        auto at = [&](int x, int y) {
            return std::to_string(int(x * c.widget + 0.5)) + " " + std::to_string(int(y * c.widget + 0.5));
        };
        // The file is dropped on the window and plays; Stop and Play at the
        // layer's pixels (50, 18) and (18, 18) stop it and play it again.
        auto t = run("wait 300\ngrab " + d + "scaled.png\n"
                     "drop " + prog_ + "/DEMO.MP2\n wait 400\n"
                     "click " + at(50, 18) + "\n wait 300\nclick " + at(18, 18) + "\n wait 300\nmenu File/Exit\n",
                     {c.env});
        EXPECT_EQ(exitCode_, 0);
        EXPECT_TRUE(inOrder(t, {R"(title \d+ "VornSound Player: DEMO.MP2")", R"(draw 506 "butUpStop" SRCCOPY)",
                                R"(draw 506 "butUpGStop" SRCCOPY)", R"(draw 506 "butUpStop" SRCCOPY)", "exit 0"}));
        QImage big = QImage(QString::fromStdString(d + "scaled.png")).convertToFormat(QImage::Format_RGB32);
        ASSERT_GE(big.width(), one.width() * c.scale);
        ASSERT_GE(big.height(), one.height() * c.scale);
        int differ = 0;
        for (int y = 0; y < one.height() * c.scale; y++)
            for (int x = 0; x < one.width() * c.scale; x++)
                differ += big.pixel(x, y) != one.pixel(x / c.scale, y / c.scale);
        EXPECT_EQ(differ, 0) << "pixels that are not part of their square";
    }
}
