// The file dialog's rules: filters, patterns and what a typed name gives.
#include <gtest/gtest.h>

#include <commdlg.h>

#include <map>
#include <set>

#include "commdlg/filedlg.h"

using namespace win16::commdlg;

namespace {
// DOS paths map to host paths by a plain table; long names have short forms.
class FakeFs : public FileSystem {
public:
    // The sets hold upper-case DOS paths and are searched by exact match, so a name typed in lower
    // case is found only if check() folds it before asking.
    FakeFs()
    {
        dirs = {"C:\\", "C:\\MUSIC", "C:\\LONGDIRECTORYNAME"};
        files = {"C:\\MUSIC\\SONG.MP2", "C:\\MUSIC\\OTHER.WAV", "C:\\MUSIC\\PLAIN",
                 "C:\\LONGDIRECTORYNAME\\SONG.MP2"};
        // The folder has an entry of its own besides the file's because a file still to be saved
        // has none. The short form of NEW.MP2 can only come from its folder's.
        shortForms = {{"C:\\LONGDIRECTORYNAME\\SONG.MP2", "C:\\LONGDI~1\\SONG.MP2"},
                      {"C:\\LONGDIRECTORYNAME", "C:\\LONGDI~1"}};
    }
    bool hostPath(const std::string& dos, std::string& host) const override
    {
        if (dos.size() < 2 || dos[1] != ':')
            return false;
        host = "/host/" + dos;
        return true;
    }
    bool dosPath(const std::string& host, std::string& dos) const override
    {
        // rfind with position 0 tests for a prefix. The prefix is six characters long, which is
        // the 6 that substr skips here and in isFile and isDirectory.
        if (host.rfind("/host/", 0) != 0)
            return false;
        dos = host.substr(6);
        auto it = shortForms.find(dos);
        // A path without a short form comes back long and still counts as success, so a true
        // result does not mean the path got shorter.
        if (it != shortForms.end())
            dos = it->second;
        return true;
    }
    // The argument must be a path made by hostPath: substr(6) throws on a string of fewer than six
    // characters.
    bool isFile(const std::string& host) const override { return files.count(host.substr(6)) > 0; }
    bool isDirectory(const std::string& host) const override { return dirs.count(host.substr(6)) > 0; }
    // This differs from the request's initialDir on purpose of the rows: SONG.MP2 exists in
    // C:\MUSIC but not in C:\, so a name resolved against the wrong folder is not found.
    std::string currentDirectory() const override { return "C:\\"; }

    std::set<std::string> dirs, files;
    std::map<std::string, std::string> shortForms;
};

Request openRequest()
{
    Request rq;
    rq.initialDir = "C:\\MUSIC";
    rq.flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    rq.defExt = "MP2";
    rq.maxFile = 128;
    return rq;
}
}  // namespace

TEST(FileDialog, TypedNamesFollowTheDialogsRules)
{
    struct Case {
        const char* name;
        bool save;
        uint32_t flags;
        size_t maxFile;
        const char* typed;
        Outcome::Kind kind;
        const char* path;     // on Accept / Ask
        const char* message;  // a part of it, on Refuse
    };
    const uint32_t open = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // Without OFN_FILEMUSTEXIST a new name is accepted, and OFN_OVERWRITEPROMPT turns an existing
    // one into Ask.
    const uint32_t save = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    // The limits count the terminating zero. C:\MUSIC\SONG.MP2 has 17 characters, so it needs 18
    // and is refused at 17. The long SONG.MP2 path needs 30; its short form has 20 characters and
    // just fits 21. At 12 neither form fits.
    const Case cases[] = {
        {"default extension added", false, open, 128, "SONG", Outcome::Accept, "C:\\MUSIC\\SONG.MP2", ""},
        {"an existing name without extension is kept", false, open, 128, "PLAIN", Outcome::Accept,
         "C:\\MUSIC\\PLAIN", ""},
        {"case does not matter", false, open, 128, "song.mp2", Outcome::Accept, "C:\\MUSIC\\SONG.MP2", ""},
        {"relative with ..", false, open, 128, "..\\MUSIC\\OTHER.WAV", Outcome::Accept, "C:\\MUSIC\\OTHER.WAV", ""},
        {"absolute", false, open, 128, "c:/music/other.wav", Outcome::Accept, "C:\\MUSIC\\OTHER.WAV", ""},
        {"missing file", false, open, 128, "NOPE.MP2", Outcome::Refuse, "", "File not found"},
        {"missing path", false, open, 128, "C:\\NODIR\\X.MP2", Outcome::Refuse, "", "Path does not exist"},
        {"a directory is opened", false, open, 128, "C:\\MUSIC", Outcome::ListOnly, "", ""},
        {"pattern filters the list", false, open, 128, "*.WAV", Outcome::ListOnly, "", ""},
        {"empty name", false, open, 128, "  ", Outcome::Refuse, "", ""},
        {"new file to save", true, save, 128, "NEW.WAV", Outcome::Accept, "C:\\MUSIC\\NEW.WAV", ""},
        {"save over an existing file asks", true, save, 128, "SONG.MP2", Outcome::Ask, "C:\\MUSIC\\SONG.MP2", ""},
        {"save into a missing path", true, save, 128, "C:\\NODIR\\A.WAV", Outcome::Refuse, "", "Path does not exist"},
        {"exactly fits nMaxFile", false, open, 18, "SONG.MP2", Outcome::Accept, "C:\\MUSIC\\SONG.MP2", ""},
        {"one too long for nMaxFile", false, open, 17, "SONG.MP2", Outcome::Refuse, "", "too long"},
        {"short form fits", false, open, 21, "C:\\LONGDIRECTORYNAME\\SONG.MP2", Outcome::Accept,
         "C:\\LONGDI~1\\SONG.MP2", ""},
        {"short form of a new file", true, save, 21, "C:\\LONGDIRECTORYNAME\\NEW.MP2", Outcome::Accept,
         "C:\\LONGDI~1\\NEW.MP2", ""},
        {"nothing fits", false, open, 12, "C:\\LONGDIRECTORYNAME\\SONG.MP2", Outcome::Refuse, "", "too long"},
    };
    FakeFs fs;
    for (const auto& c : cases) {
        // Each row starts from a fresh request and replaces three fields; the initial folder and
        // the default extension MP2 stay, for the save rows too.
        Request rq = openRequest();
        rq.save = c.save;
        rq.flags = c.flags;
        rq.maxFile = c.maxFile;
        Outcome o = check(rq, c.typed, fs);
        EXPECT_EQ(o.kind, c.kind) << c.name << ": " << o.message;
        // In the other rows the empty path is only a filler and is not compared.
        if (c.kind == Outcome::Accept || c.kind == Outcome::Ask) {
            EXPECT_EQ(o.path, c.path) << c.name;
        }
        // An empty part is found at position 0 of any string, so rows with "" accept whatever
        // message comes, as the row with the blank name does.
        EXPECT_NE(o.message.find(c.message), std::string::npos) << c.name << ": " << o.message;
    }
}

TEST(FileDialog, OffsetsNameTheFileAndItsExtension)
{
    FakeFs fs;
    Outcome o = check(openRequest(), "SONG.MP2", fs);
    ASSERT_EQ(o.kind, Outcome::Accept);
    EXPECT_EQ(o.fileOffset, 9);
    EXPECT_EQ(o.fileExtension, 14);
    // The file must exist, since openRequest sets OFN_FILEMUSTEXIST and the name would otherwise
    // be refused.
    fs.files.insert("C:\\MUSIC\\README");
    Request rq = openRequest();
    rq.defExt.clear();
    o = check(rq, "README", fs);
    ASSERT_EQ(o.kind, Outcome::Accept);
    EXPECT_EQ(o.path, "C:\\MUSIC\\README") << "no default extension: nothing added";
    // Zero stands for a name without an extension.
    EXPECT_EQ(o.fileExtension, 0);
}

TEST(FileDialog, FilterListIsReadInPairs)
{
    // An empty string ends the list. In such a literal a digit must not follow \0 directly, as it
    // would become part of the octal escape.
    const char list[] = "MPEG Audio Files\0*.MP2\0WAV Audio Files\0*.WAV;*.WAVE\0\0";
    auto f = parseFilter(list);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].description, "MPEG Audio Files");
    EXPECT_EQ(f[1].pattern, "*.WAV;*.WAVE");
    // The end comes where the pattern should be, so the description without a partner is dropped.
    const char odd[] = "Lonely description\0\0";
    EXPECT_TRUE(parseFilter(odd).empty());
    EXPECT_TRUE(parseFilter(nullptr).empty());
}

TEST(FileDialog, PatternsMatchWithoutRegardToCase)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A semicolon separates alternatives, and one match is enough: a.Wav fails *.MP2 but passes
    // *.WAV. As in DOS, *.* also takes a name without a dot, while *.MP2 does need the dot, so
    // plain MP2 fails.
    const Case cases[] = {
        {"*.MP2", "song.mp2", true},     {"*.mp2", "SONG.MP2", true},  {"*.MP2;*.WAV", "a.Wav", true},
        {"*.MP2", "a.wav", false},       {"S?NG.*", "SONG.MP2", true}, {"*.*", "README", true},
        {"*.MP2", "MP2", false},         {"*", "anything", true},      {"A*B*C", "AxxBxxC", true},
        {"A*B*C", "AxxBxx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchPattern(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(FileDialog, AbsoluteDosPathsResolveDotsAndDrives)
{
    EXPECT_EQ(absoluteDos("A.MP2", "C:\\MUSIC"), "C:\\MUSIC\\A.MP2");
    // A leading backslash drops the base's folders and keeps its drive.
    EXPECT_EQ(absoluteDos("\\A.MP2", "C:\\MUSIC"), "C:\\A.MP2");
    // The base lies on another drive, so the path starts at the root of D: x is added, .. removes
    // it and y remains. Only the drive letter is raised to upper case.
    EXPECT_EQ(absoluteDos("d:x\\..\\y", "C:\\MUSIC"), "D:\\y");
    // The first .. leaves MUSIC; the other two stay at the root.
    EXPECT_EQ(absoluteDos("..\\..\\..", "C:\\MUSIC"), "C:\\");
    EXPECT_EQ(absoluteDos("A.MP2", ""), "") << "no base, no drive";
}

TEST(FileDialog, TheListShowsByAWildcardInTheNameFieldElseByTheFileType)
{
    Request rq = openRequest();
    // filterIndex counts from one, so 2 selects *.WAV.
    rq.filters = {{"MPEG Audio Files", "*.MP2"}, {"WAV Audio Files", "*.WAV"}};
    struct Case {
        const char* fileText;
        int filterIndex;
        const char* pattern;
    } cases[] = {
        {"", 1, "*.MP2"},
        {"", 2, "*.WAV"},
        {"SONG.MP2", 2, "*.WAV"},       // a name is no wildcard
        {"*.mp3", 1, "*.mp3"},
        {"*.mp?;*.wav", 2, "*.mp?;*.wav"},
        {"C:\\MUSIC\\*.MP3", 1, "*.MP3"},  // the folder before it is not part of the pattern
        {"..\\A?.MP2", 1, "A?.MP2"},
        {"C:\\MU*\\SONG.MP2", 1, "*.MP2"},  // a wildcard in a folder lists nothing by it
    };
    for (const auto& c : cases) {
        rq.fileText = c.fileText;
        rq.filterIndex = c.filterIndex;
        EXPECT_EQ(listPattern(rq), c.pattern) << c.fileText;
    }
    // With no filters left, the index 1 kept from the last row selects nothing and the pattern
    // falls back to *.*.
    rq.filters.clear();
    rq.fileText = "";
    EXPECT_EQ(listPattern(rq), "*.*");
}
