#include <gtest/gtest.h>

#include <windows.h>

#include <elf.h>

#include <cstring>
#include <filesystem>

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
    auto* eh = reinterpret_cast<const Elf64_Ehdr*>(elf.data());
    auto* ph = reinterpret_cast<const Elf64_Phdr*>(elf.data() + eh->e_phoff);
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
                rela->r_offset = 0x7ffffff00000ull;
                return true;
            }
    }
    return false;
}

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
    for (const auto& c : cases)
        EXPECT_EQ(LoadLibrary(c.name), c.code) << c.name;
}

// dlopen would crash on these; the check before it must refuse them.
TEST_F(ModuleTest, TruncatedOrDamagedLibrariesGiveElevenWithoutCrashing)
{
    std::vector<std::pair<std::string, std::string>> bad;
    for (size_t len : {size_t(4), size_t(63), size_t(64), size_t(200), good.size() / 4, good.size() / 2,
                       good.size() - 200, good.size() - 1})
        bad.push_back({"cut at " + std::to_string(len), good.substr(0, len)});
    auto patched = [&](size_t at, std::string bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    bad.push_back({"32-bit class", patched(4, "\x01")});
    bad.push_back({"other machine", patched(18, std::string("\x28\x00", 2))});
    bad.push_back({"not a shared object", patched(16, std::string("\x02\x00", 2))});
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
    ASSERT_TRUE(damageFirstRelocation(bad));
    t.write("BADRELOC.DLL", bad);
    std::string why;
    ASSERT_TRUE(win16::checkSharedLibrary(t.at("BADRELOC.DLL"), why)) << "the headers are whole: " << why;
    EXPECT_EQ(LoadLibrary("C:\\BADRELOC.DLL"), 11);
    HINSTANCE h = LoadLibrary("C:\\W16KFIX.DLL");
    EXPECT_GE(h, 32) << "the good copy still loads";
    FreeLibrary(h);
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
    EXPECT_EQ(GetProcAddress(h, "malloc"), nullptr) << "a dependency's symbol is not an export";
    EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCE(1)), nullptr);

    char buf[64];
    EXPECT_EQ(GetModuleFileName(h, buf, sizeof buf), 14);
    EXPECT_STREQ(buf, "C:\\W16KFIX.DLL");
    EXPECT_EQ(GetModuleFileName(h, buf, 5), 4);
    EXPECT_STREQ(buf, "C:\\W");
    EXPECT_EQ(GetModuleHandle("W16KFIX"), h);
    EXPECT_EQ(GetModuleHandle("w16kfix.dll"), h);
    EXPECT_EQ(LoadLibrary("w16kfix"), h) << "a bare name: the current directory, .DLL added";
    FreeLibrary(h);
    FreeLibrary(h);
}

TEST_F(ModuleTest, LoadsCountReferencesAndTheLastFreeCallsWep)
{
    std::string mark = t.at("wep-called");
    ::setenv("W16K_WEP_MARK", mark.c_str(), 1);
    HINSTANCE a = LoadLibrary("C:\\W16KFIX.DLL");
    HINSTANCE b = LoadLibrary(t.at("W16KFIX.DLL").c_str());  // a host path, the same file
    ASSERT_GE(a, 32);
    EXPECT_EQ(a, b);
    FreeLibrary(a);
    EXPECT_NE(GetProcAddress(a, "FixtureAnswer"), nullptr) << "one reference left";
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
    EXPECT_EQ(inst(), c);
    FreeLibrary(c);
}

TEST_F(ModuleTest, LoadAndFreeAreTraced)
{
    std::string trace = t.at("trace.txt");
    win16::Trace::instance().open(trace);
    HINSTANCE h = LoadLibrary("C:\\W16KFIX.DLL");
    FreeLibrary(h);
    LoadLibrary("C:\\NONE.DLL");
    win16::Trace::instance().close();

    std::ifstream in(trace);
    std::vector<std::string> events;
    for (std::string line; std::getline(in, line);)
        events.push_back(line.substr(line.find(' ') + 1));  // without the clock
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
    FARPROC p = reinterpret_cast<FARPROC>(&GetTickCount);
    EXPECT_EQ(MakeProcInstance(p, 1), p);
    FreeProcInstance(p);
}

}  // namespace
