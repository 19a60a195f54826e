/*
 * Checks how libraries are loaded, refused, counted, traced and searched for exports and
 * resources. Each test copies prebuilt fixture libraries into a temporary drive C:, damages some
 * of them byte by byte, and loads them through LoadLibrary. A result of 32 or more is a module
 * handle; below that it is an error code, here 2 or 11. Refusals are tested in two stages, a check
 * of the file's structure and then a trial load, and the text on stderr shows which reason was
 * given. Every load that succeeds adds a reference, so the tests pair it with a FreeLibrary.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>

#include "core/trace.h"
#include "helpers.h"
#include "kernel/elfcheck.h"
#include "kernel/module.h"

namespace {

typedef int (*IntProc)();
typedef int (*InstProc)();

// Points the library's first relocation far outside it: headers and
// segments stay whole, but the dynamic linker would write to that address.
bool damageFirstRelocation(std::string& elf)
{
    // Reads the bytes in place without any bounds check, so the string must hold a whole 64-bit
    // ELF library.
    auto* eh = reinterpret_cast<const Elf64_Ehdr*>(elf.data());
    auto* ph = reinterpret_cast<const Elf64_Phdr*>(elf.data() + eh->e_phoff);
    // The dynamic table holds memory addresses, which must be turned into places in the file. With
    // a segment at address 0x1000 stored at offset 0x200, address 0x1100 is at 0x300. Only the
    // part stored in the file counts, and 0 means not found, since offset 0 is the ELF header
    // itself.
    auto fileOffset = [&](uint64_t vaddr) -> uint64_t {
        for (int i = 0; i < eh->e_phnum; ++i)
            if (ph[i].p_type == PT_LOAD && vaddr >= ph[i].p_vaddr && vaddr < ph[i].p_vaddr + ph[i].p_filesz)
                return vaddr - ph[i].p_vaddr + ph[i].p_offset;
        return 0;
    };
    for (int i = 0; i < eh->e_phnum; ++i) {
        if (ph[i].p_type != PT_DYNAMIC)
            continue;
        for (auto* d = reinterpret_cast<const Elf64_Dyn*>(elf.data() + ph[i].p_offset); d->d_tag != DT_NULL; ++d)
            if (d->d_tag == DT_RELA && fileOffset(d->d_un.d_ptr)) {
                auto* rela = reinterpret_cast<Elf64_Rela*>(elf.data() + fileOffset(d->d_un.d_ptr));
                // r_offset is the address the dynamic linker patches; the rest of the entry stays
                // as it was.
                rela->r_offset = 0x7ffffff00000ull;
                return true;
            }
    }
    return false;
}

// A size of 0 means that the section was not found.
struct Span {
    size_t off = 0, size = 0;
};

// Where the named section lies in the file.
Span sectionSpan(const std::string& elf, const std::string& name)
{
    auto* eh = reinterpret_cast<const Elf64_Ehdr*>(elf.data());
    auto* sh = reinterpret_cast<const Elf64_Shdr*>(elf.data() + eh->e_shoff);
    // Section names are offsets into a string table, itself a section, which e_shstrndx picks out.
    const char* names = elf.data() + sh[eh->e_shstrndx].sh_offset;
    for (int i = 0; i < eh->e_shnum; ++i)
        if (name == names + sh[i].sh_name)
            return {sh[i].sh_offset, sh[i].sh_size};
    return {};
}

// The dynamic table as the loader reads it: up to its end entry, without
// the spare entries after it.
size_t dynamicTableSize(const std::string& elf, Span dynamic)
{
    for (size_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.size; at += sizeof(Elf64_Dyn))
        if (reinterpret_cast<const Elf64_Dyn*>(elf.data() + dynamic.off + at)->d_tag == DT_NULL)
            return at + sizeof(Elf64_Dyn);
    return dynamic.size;
}

// Runs the action with stderr captured and returns the text. Google Test allows one such capture
// at a time, so calls must not be nested.
std::string stderrOf(const std::function<void()>& run)
{
    ::testing::internal::CaptureStderr();
    run();
    return ::testing::internal::GetCapturedStderr();
}

// Gives each test a good library and one whose LibMain returns 0, both on drive C:. The bytes of
// the good one are kept in memory so that tests can write damaged copies. t stands before map
// because the drive map is built from its path, and it outlives the map.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy_file(FIXTURE_GOOD, t.at("W16KFIX.DLL"));
        std::filesystem::copy_file(FIXTURE_REFUSING, t.at("REFUSE.DLL"));
        good = t.read("W16KFIX.DLL");
    }
    TempDir t;
    DriveMap map{"C=" + t.path()};
    std::string good;
};

TEST_F(ModuleTest, MissingAndInvalidFilesGiveErrorCodes)
{
    t.write("TEXT.DLL", "this is not a library\n");
    t.write("EMPTY.DLL", "");
    t.mkdir("DIR.DLL");
    struct Case {
        const char* name;
        HINSTANCE code;
    } cases[] = {
        {"C:\\NONE.DLL", 2}, {"C:\\DIR.DLL", 2}, {"", 2},
        {"C:\\TEXT.DLL", 11}, {"C:\\EMPTY.DLL", 11},
        {"C:\\REFUSE.DLL", 11},  // LibMain said no
    };
    // Code 2 stands for a file that is not found, which covers a folder and an empty name; 11
    // stands for a file that is there but cannot be used as a library.
    for (const auto& c : cases)
        EXPECT_EQ(LoadLibrary(c.name), c.code) << c.name;
}

// dlopen would crash on these; the check before it must refuse them.
TEST_F(ModuleTest, TruncatedOrDamagedLibrariesGiveElevenWithoutCrashing)
{
    std::vector<std::pair<std::string, std::string>> bad;
    // An ELF64 header is 64 bytes, so 63 cuts into it and 64 leaves a whole header with nothing
    // behind it. The last length drops a single byte from the end and must still be refused.
    for (size_t len : {size_t(4), size_t(63), size_t(64), size_t(200), good.size() / 4, good.size() / 2,
                       good.size() - 200, good.size() - 1})
        bad.push_back({"cut at " + std::to_string(len), good.substr(0, len)});
    // Overwrites bytes in a copy and leaves its length unchanged. Patches that contain zero bytes
    // are passed with an explicit length, since a plain literal would end at the first zero.
    auto patched = [&](size_t at, std::string bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    // Byte 4 of an ELF file is its class, where 1 means 32-bit.
    bad.push_back({"32-bit class", patched(4, "\x01")});
    // The machine field is two bytes at offset 18, low byte first; 0x28 is ARM.
    bad.push_back({"other machine", patched(18, std::string("\x28\x00", 2))});
    // The file type is at offset 16; 2 is an executable, while a shared library has 3.
    bad.push_back({"not a shared object", patched(16, std::string("\x02\x00", 2))});
    // Offset 32 holds the place of the program headers, which this moves to 0x00ffffff, about 16
    // MB into the file.
    bad.push_back({"program headers far away", patched(32, std::string("\xff\xff\xff\x00", 4))});
    for (size_t i = 0; i < bad.size(); ++i) {
        std::string name = "BAD" + std::to_string(i) + ".DLL";
        t.write(name, bad[i].second);
        EXPECT_EQ(LoadLibrary(("C:\\" + name).c_str()), 11) << bad[i].first;
    }
}

TEST_F(ModuleTest, DamagedRelocationsGiveElevenWithoutCrashing)
{
    std::string bad = good;
    // Without this assertion, a library that has no relocation table would be tested undamaged.
    ASSERT_TRUE(damageFirstRelocation(bad));
    t.write("BADRELOC.DLL", bad);
    std::string why;
    // The structure check alone must find this damage, before any code of the library is run.
    EXPECT_FALSE(win16::checkSharedLibrary(t.at("BADRELOC.DLL"), why));
    EXPECT_EQ(why, "damaged relocation table");
    EXPECT_EQ(LoadLibrary("C:\\BADRELOC.DLL"), 11);
    HINSTANCE h = LoadLibrary("C:\\W16KFIX.DLL");
    EXPECT_GE(h, 32) << "the good copy still loads";
    FreeLibrary(h);
}

// Whole headers and tables, but the library's own code crashes as it is
// loaded or unloaded: the trial load in a child must see it.
TEST_F(ModuleTest, LibrariesThatCrashInTheirInitialiserOrFinaliserGiveEleven)
{
    std::filesystem::copy_file(FIXTURE_CRASH_INIT, t.at("CRASHINI.DLL"));
    std::filesystem::copy_file(FIXTURE_CRASH_FINI, t.at("CRASHFIN.DLL"));
    for (const char* name : {"CRASHINI.DLL", "CRASHFIN.DLL"}) {
        std::string why;
        // The structure check passes both files, so only the trial load can tell that they crash.
        // CRASHFIN.DLL traps in its destructor, which means the trial has to go on to unloading
        // and not stop at a successful load.
        EXPECT_TRUE(win16::checkSharedLibrary(t.at(name), why)) << name << ": " << why;
        EXPECT_FALSE(win16::trialLoad(t.at(name), RTLD_NOW | RTLD_LOCAL, why)) << name;
        EXPECT_NE(why.find("crashed"), std::string::npos) << why;
        // The crash must stay in the child: this process gets an error code and a message that
        // names the library.
        std::string err = stderrOf([&] { EXPECT_EQ(LoadLibrary(("C:\\" + std::string(name)).c_str()), 11); });
        EXPECT_NE(err.find("LoadLibrary C:\\" + std::string(name) + ": "), std::string::npos) << err;
    }
}

// A library whose initialiser never returns: its trial load is given up
// after its few seconds, the child is ended, and the program goes on.
TEST_F(ModuleTest, ALibraryThatHangsAsItLoadsIsGivenUpWithEleven)
{
    std::filesystem::copy_file(FIXTURE_HANG_INIT, t.at("HANGINI.DLL"));
    auto start = std::chrono::steady_clock::now();
    // The fixture hangs only while WIN16_TRIAL_LOAD is set, so a load without the trial would
    // return normally and not give 11.
    std::string err = stderrOf([&] { EXPECT_EQ(LoadLibrary("C:\\HANGINI.DLL"), 11); });
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(err.find("LoadLibrary C:\\HANGINI.DLL: loading it did not finish"), std::string::npos) << err;
    EXPECT_GE(took, std::chrono::milliseconds(4900)) << "given up before its time";
    // Two waits of at least 4.9 seconds would take 9.8, so staying under 9 shows that there was
    // only one.
    EXPECT_LT(took, std::chrono::seconds(9)) << "waited more than its one limit";
    HINSTANCE h = LoadLibrary("C:\\W16KFIX.DLL");
    EXPECT_GE(h, 32) << "a good library still loads after it";
    FreeLibrary(h);
}

// A FIFO nobody writes would block open(); a device never ends.
TEST_F(ModuleTest, AFifoOrDeviceIsRefusedWithoutBlocking)
{
    ASSERT_EQ(::mkfifo(t.at("FIFO.DLL").c_str(), 0600), 0);
    // The link leads to a device, so the check has to judge what the name points to and not the
    // link.
    ASSERT_EQ(::symlink("/dev/zero", t.at("ZERO.DLL").c_str()), 0);
    for (const char* name : {"FIFO.DLL", "ZERO.DLL"}) {
        std::string why;
        EXPECT_FALSE(win16::checkSharedLibrary(t.at(name), why)) << name;
        EXPECT_EQ(why, "not a regular file");
        std::string err = stderrOf([&] { EXPECT_EQ(LoadLibrary(("C:\\" + std::string(name)).c_str()), 11); });
        EXPECT_NE(err.find("LoadLibrary C:\\" + std::string(name) + ": not a regular file"), std::string::npos)
            << err;
    }
}

// One byte of a real driver's version tables or dynamic table, inverted:
// the first, the last and one picked by a fixed seed of each. Every copy
// is refused with 11 and a message, before dlopen runs in this process.
// Under an installed folder a library comes from that folder only: never
// the user's copy of its name, nor a path elsewhere.
TEST_F(ModuleTest, UnderAnInstalledFolderOnlyItsLibrariesLoad)
{
    // The temporary folder acts as the installed one, and user/C inside it as the user's copy of
    // drive C:. SUB exists in both, so that the path through SUB\.. names a real folder.
    std::filesystem::create_directories(t.at("user/C/SUB"));
    std::filesystem::copy_file(FIXTURE_GOOD, t.at("user/C/MINE.DLL"));
    std::filesystem::copy_file(FIXTURE_GOOD, t.at("user/C/W16KFIX.DLL"));
    // The link lies in the installed folder but its target does not, so the place of the link must
    // not be enough to let it load.
    std::filesystem::create_symlink(t.at("user/C/MINE.DLL"), t.at("LINKED.DLL"));  // a link out of it
    t.mkdir("SUB");
    // Maps the drives again to add Z:, which gives a DOS path to the user's files that goes round
    // drive C:.
    win16::kernel().dos.setDrivesFromMap("C=" + t.path() + ";Z=/");
    win16::kernel().dos.setOverlay(win16::Overlay(t.path(), t.at("user/C")));
    ASSERT_TRUE(win16::kernel().dos.chdir("C:\\"));  // a bare name is looked for here first
    struct Case {
        std::string name;
        bool loads;
    } cases[] = {
        {"C:\\MINE.DLL", false}, {"MINE", false}, {"C:\\SUB\\..\\MINE.DLL", false},
        {"Z:" + t.at("user/C/MINE.DLL"), false}, {t.at("user/C/MINE.DLL"), false},
        {"Z:" + t.at("user/C/W16KFIX.DLL"), false},
        {"C:\\LINKED.DLL", false},
        {"W16KFIX", true},  // the installed one, though the user has a copy
    };
    for (const Case& c : cases) {
        // The capture covers both the load and the free, and the text is looked at only after the
        // handle is released.
        std::string told = stderrOf([&] {
            HINSTANCE h = LoadLibrary(c.name.c_str());
            EXPECT_EQ(h >= 32, c.loads) << c.name << " " << h;
            if (h >= 32) {
                EXPECT_EQ(win16::moduleDosPath(h), "C:\\W16KFIX.DLL");
                FreeLibrary(h);
            }
        });
        // The three drive C: spellings of MINE.DLL need only be refused. The other refused names
        // lead out of the installed folder by a link, by Z: or by a host path, and must also give
        // that reason.
        if (!c.loads && c.name != "C:\\MINE.DLL" && c.name != "MINE" && c.name != "C:\\SUB\\..\\MINE.DLL") {
            EXPECT_NE(told.find("is not in the installed folder"), std::string::npos) << c.name << ": " << told;
        }
    }
}

TEST(DamagedDriver, OneBadByteInTheVersionOrDynamicTablesGivesEleven)
{
#ifndef REAL_DRIVER
    GTEST_SKIP() << "no driver library in this build";
#else
    TempDir t;
    DriveMap map{"C=" + t.path()};
    std::filesystem::path layer(REAL_DRIVER_LAYER);
    std::filesystem::copy_file(layer, t.at(layer.filename().string()));  // found through $ORIGIN
    std::filesystem::copy_file(REAL_DRIVER, t.at("GOOD.DLL"));
    std::string good = t.read("GOOD.DLL"), why;
    // The untouched driver must pass both stages first, otherwise the refusals below would prove
    // nothing about the damaged byte.
    ASSERT_TRUE(win16::checkSharedLibrary(t.at("GOOD.DLL"), why)) << why;
    ASSERT_TRUE(win16::trialLoad(t.at("GOOD.DLL"), RTLD_NOW | RTLD_LOCAL, why)) << why;

    struct Case {
        std::string what;
        size_t at;
    };
    std::vector<Case> cases;
    // mt19937 gives the same sequence everywhere for the same seed, so a failing byte is picked
    // again on the next run with the same driver.
    std::mt19937 pick(16);
    for (std::string name : {".gnu.version", ".gnu.version_r", ".dynamic"}) {
        Span s = sectionSpan(good, name);
        // A missing section has size 0, which would also make the remainder below divide by zero.
        ASSERT_GT(s.size, 0u) << name;
        // The loader stops at the end entry, so a changed byte in the spare entries after it would
        // do no harm and need not be refused.
        if (name == ".dynamic")
            s.size = dynamicTableSize(good, s);
        cases.push_back({name + ", first byte", s.off});
        cases.push_back({name + ", last byte", s.off + s.size - 1});
        size_t at = s.off + pick() % s.size;
        cases.push_back({name + ", byte " + std::to_string(at - s.off), at});
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string bad = good, name = "BAD" + std::to_string(i) + ".DLL";
        // Inverting all eight bits changes the byte whatever it was: 0x02 becomes 0xFD.
        bad[cases[i].at] = char(~bad[cases[i].at]);
        t.write(name, bad);
        std::string err = stderrOf([&] { EXPECT_EQ(LoadLibrary(("C:\\" + name).c_str()), 11) << cases[i].what; });
        EXPECT_NE(err.find("win16: LoadLibrary C:\\" + name + ": "), std::string::npos) << cases[i].what << ": " << err;
    }
#endif
}

TEST_F(ModuleTest, AGoodLibraryLoadsAndExportsOnlyItsOwnSymbols)
{
    HINSTANCE h = LoadLibrary("c:\\w16kfix.dll");
    ASSERT_GE(h, 32);
    auto answer = reinterpret_cast<IntProc>(GetProcAddress(h, "FixtureAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    auto inst = reinterpret_cast<InstProc>(GetProcAddress(h, "FixtureInstance"));
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst(), h) << "LibMain got the module's handle";
    EXPECT_EQ(GetProcAddress(h, "NoSuchExport"), nullptr);
    // dlsym on a handle also searches the libraries it depends on, so a plain look-up would find
    // malloc there.
    EXPECT_EQ(GetProcAddress(h, "malloc"), nullptr) << "a dependency's symbol is not an export";
    EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCE(1)), nullptr);

    char buf[64];
    // The result is the length without the ending zero: "C:\W16KFIX.DLL" has 14 characters.
    EXPECT_EQ(GetModuleFileName(h, buf, sizeof buf), 14);
    EXPECT_STREQ(buf, "C:\\W16KFIX.DLL");
    // A buffer of 5 holds 4 characters and the ending zero, and the result counts what was copied.
    EXPECT_EQ(GetModuleFileName(h, buf, 5), 4);
    EXPECT_STREQ(buf, "C:\\W");
    EXPECT_EQ(GetModuleHandle("W16KFIX"), h);
    EXPECT_EQ(GetModuleHandle("w16kfix.dll"), h);
    EXPECT_EQ(LoadLibrary("w16kfix"), h) << "a bare name: the current directory, .DLL added";
    // Two frees match the two loads above; the GetModuleHandle calls take no reference.
    FreeLibrary(h);
    FreeLibrary(h);
}

TEST_F(ModuleTest, LoadsCountReferencesAndTheLastFreeCallsWep)
{
    std::string mark = t.at("wep-called");
    ::setenv("W16K_WEP_MARK", mark.c_str(), 1);
    HINSTANCE a = LoadLibrary("C:\\W16KFIX.DLL");
    // The same file under another spelling must give the same module and a second reference, not a
    // second copy.
    HINSTANCE b = LoadLibrary(t.at("W16KFIX.DLL").c_str());  // a host path, the same file
    ASSERT_GE(a, 32);
    EXPECT_EQ(a, b);
    FreeLibrary(a);
    EXPECT_NE(GetProcAddress(a, "FixtureAnswer"), nullptr) << "one reference left";
    // The fixture creates the mark file in WEP, so its absence shows that the first free did not
    // call WEP.
    EXPECT_FALSE(std::filesystem::exists(mark));
    FreeLibrary(a);
    EXPECT_TRUE(std::filesystem::exists(mark)) << "WEP before the last release";
    EXPECT_EQ(GetProcAddress(a, "FixtureAnswer"), nullptr) << "the handle is stale";
    FreeLibrary(a);  // harmless
    ::unsetenv("W16K_WEP_MARK");

    // Loading afresh calls LibMain again, with the new handle.
    HINSTANCE c = LoadLibrary("C:\\W16KFIX.DLL");
    ASSERT_GE(c, 32);
    auto inst = reinterpret_cast<InstProc>(GetProcAddress(c, "FixtureInstance"));
    // The fixture learns its handle only in LibMain, so a match shows that LibMain ran again for
    // this load.
    EXPECT_EQ(inst(), c);
    FreeLibrary(c);
}

TEST_F(ModuleTest, LoadAndFreeAreTraced)
{
    std::string trace = t.at("trace.txt");
    win16::Trace::instance().open(trace);
    HINSTANCE h = LoadLibrary("C:\\W16KFIX.DLL");
    FreeLibrary(h);
    // A failed load is traced too, with its error code where the handle would be, and no freelib
    // line belongs to it.
    LoadLibrary("C:\\NONE.DLL");
    win16::Trace::instance().close();

    std::ifstream in(trace);
    std::vector<std::string> events;
    for (std::string line; std::getline(in, line);)
        events.push_back(line.substr(line.find(' ') + 1));  // without the clock
    // The trace doubles each backslash inside quotes, and the literal doubles them once more,
    // hence four.
    std::vector<std::string> want = {
        "loadlib \"C:\\\\W16KFIX.DLL\" " + std::to_string(h),
        "freelib \"C:\\\\W16KFIX.DLL\"",
        "loadlib \"C:\\\\NONE.DLL\" 2",
    };
    EXPECT_EQ(events, want);
}

TEST_F(ModuleTest, ResourcesAreFoundByNameOrNumber)
{
    HINSTANCE h = LoadLibrary("C:\\W16KFIX.DLL");
    ASSERT_GE(h, 32);
    ASSERT_NE(win16::moduleResources(h), nullptr);
    EXPECT_STREQ(win16::moduleResources(h)->moduleName, "W16KFIX");
    // Names match whole and without regard to case, and only within their type. A number may be
    // given as an integer resource or as "#7", but "7" alone is taken as a name. The fixture holds
    // one dialog called CONFIG and one bitmap numbered 7.
    struct Case {
        uint16_t type;
        const char* name;
        bool found;
    } cases[] = {
        {win16::res::kDialog, "CONFIG", true}, {win16::res::kDialog, "config", true},
        {win16::res::kBitmap, "CONFIG", false}, {win16::res::kDialog, "CONF", false},
        {win16::res::kBitmap, MAKEINTRESOURCE(7), true}, {win16::res::kBitmap, "#7", true},
        {win16::res::kBitmap, "#8", false}, {win16::res::kBitmap, "#", false},
        {win16::res::kBitmap, "7", false}, {win16::res::kBitmap, nullptr, false},
    };
    for (const auto& c : cases) {
        const win16::res::Entry* e = win16::findResource(h, c.type, c.name);
        // An integer resource is a small number in a pointer, so printing it as a string would
        // read an invalid address.
        EXPECT_EQ(e != nullptr, c.found) << (IS_INTRESOURCE(c.name) ? "int" : c.name);
        if (e) {
            EXPECT_EQ(e->type, c.type);
        }
    }
    EXPECT_EQ(win16::findResource(0, win16::res::kDialog, "CONFIG"), nullptr);
    FreeLibrary(h);
    EXPECT_EQ(win16::findResource(h, win16::res::kDialog, "CONFIG"), nullptr) << "stale handle";
}

TEST(ProcInstance, IsTheProcItself)
{
    // Any function will do here, since only its address is compared and it is not called through
    // p.
    FARPROC p = reinterpret_cast<FARPROC>(&GetTickCount);
    EXPECT_EQ(MakeProcInstance(p, 1), p);
    FreeProcInstance(p);
}

}  // namespace
