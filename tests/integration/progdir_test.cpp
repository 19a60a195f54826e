// The program's folder under a WIN16_DRIVES map whose C: is an ancestor of
// it: a folder that fits the program's 65 characters is used whole; a
// longer one refuses the start, and no driver or settings file is taken
// from the parent folder a cut path would name.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

// C:\FOLDER01\FOLDER02\...: each level adds 9 characters to the DOS path.
std::string Levels(int n)
{
    std::string rel;
    for (int i = 1; i <= n; i++)
        rel += (i > 1 ? "/" : "") + std::string("FOLDER0") + char('0' + i);
    return rel;
}

class DeepProgram : public ::testing::Test {
protected:
    // The program in `levels` folders below C:, the planted library in
    // FOLDER06, the folder that its path cut to 65 characters names.
    void Place(int levels)
    {
        prog = root.file(Levels(levels));
        parent = root.file(Levels(6));
        fs::create_directories(prog);
        fs::copy_file(MAUDIO_EXE, prog + "/maudio");
        fs::copy_file(WIN16_LIB, prog + "/" + fs::path(WIN16_LIB).filename().string());
        fs::copy_file(PLANTED_LIB, parent + "/MSND_MP2.DLL");
        fs::copy_file(TSTDRV_FULL, prog + "/MSND_MP2.DLL");
        std::ofstream(prog + "/tstdrv.ini") << "[*]\nquiet=1\nlength=1000\n";
        std::ofstream(prog + "/SONG.MP2", std::ios::binary) << MpegBytes();
    }

    // Runs the program on the headless backend with C: = the root folder,
    // playing SONG.MP2 from the command line; returns its trace.
    std::vector<std::string> Run()
    {
        std::string trace = root.file("trace.txt"), rt = root.file("rt"), script = root.file("script.txt");
        std::ofstream(script) << "";
        fs::create_directories(rt);
        fs::permissions(rt, fs::perms::owner_all, fs::perm_options::replace);
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(prog.c_str()) != 0)
                _exit(126);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("WIN16_BACKEND", "headless", 1);
            setenv("WIN16_SCRIPT", script.c_str(), 1);
            setenv("WIN16_TRACE", trace.c_str(), 1);
            setenv("WIN16_RUNTIME_DIR", rt.c_str(), 1);
            setenv("WIN16_CLOCK", "virtual", 1);
            setenv("WIN16_LIMIT", "600000", 1);
            setenv("WIN16_DRIVES", ("C=" + root.host()).c_str(), 1);
            std::string exe = prog + "/maudio", song = prog + "/SONG.MP2";
            execl(exe.c_str(), exe.c_str(), song.c_str(), (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the program did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::vector<std::string> lines;
        std::ifstream in(trace);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }

    ProgramDir root;
    std::string prog, parent;  // the program's folder, an ancestor of it
};

// C:\FOLDER01\...\FOLDER07 is 65 characters: it fits, and is used whole.
TEST_F(DeepProgram, AFolderThatFitsIsUsedWhole)
{
    Place(7);
    std::vector<std::string> trace = Run();
    EXPECT_TRUE(InOrder(trace, {"window * \"VornSound Player\" \"MAIN\"", "exit 0"}));
    EXPECT_TRUE(fs::exists(prog + "/tstdrv.log")) << "the program's own driver played";
    EXPECT_FALSE(fs::exists(parent + "/PLANTED.MRK")) << "the library in the ancestor folder ran";
    EXPECT_TRUE(fs::exists(prog + "/VSND.ini"));
    EXPECT_FALSE(fs::exists(parent + "/VSND.ini"));
}

// Eight levels (74 characters) do not fit: the start is refused before
// any setting is read or driver loaded.
TEST_F(DeepProgram, AFolderTooLongToHoldRefusesTheStart)
{
    Place(8);
    std::vector<std::string> trace = Run();
    EXPECT_TRUE(InOrder(trace, {"fatal \"The program's folder path is too long! Move the program to a shorter path.\""}));
    EXPECT_EQ(FindLine(trace, "window * * *"), -1);
    EXPECT_EQ(FindLine(trace, "loadlib * *"), -1);
    EXPECT_FALSE(fs::exists(parent + "/PLANTED.MRK")) << "the library in the ancestor folder ran";
    EXPECT_FALSE(fs::exists(parent + "/VSND.ini"));
    EXPECT_FALSE(fs::exists(prog + "/VSND.ini"));
}

}  // namespace
