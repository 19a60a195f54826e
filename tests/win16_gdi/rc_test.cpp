// The resource compiler's parser: control statements and their default
// styles, style expressions, menus, string escapes, the preprocessor, and
// the messages of bad scripts.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "core/resources.h"
#include "rc/rc.h"
#include "support.h"

using win16::rc::Control;
using win16::rc::Error;
using win16::rc::parseScriptText;
using win16::rc::Resource;
using win16::rc::Script;

namespace {

// Feeds short scripts to the resource parser as text and checks the structures it returns, or the
// error it throws. Most tests go through parse(), which names every script test.rc; control()
// wraps a single statement in a dialog and hands back the parsed control. Tests that include or
// embed files first write them into a temporary folder and pass that folder along. Tables of cases
// hold the script beside its expected result, and a scoped trace or message tells which case
// failed. The last tests read module definition files and compare the parser's built-in constants
// with windows.h in both directions.
constexpr uint32_t kCV = WS_CHILD | WS_VISIBLE;

// The folder is where the tests keep the files a script refers to; scripts that name none can
// leave it at the default. The fixed name test.rc is what the error tests look for in messages.
Script parse(const std::string& text, const std::string& dir = ".") { return parseScriptText(text, "test.rc", dir); }

// The one control of a dialog holding `statement`.
Control control(const std::string& statement)
{
    Script s = parse("D DIALOG 0, 0, 100, 50\nBEGIN\n  " + statement + "\nEND\n");
    EXPECT_EQ(s.resources.size(), 1u);
    // The ASSERT macros return without a value and so cannot be used in a function that returns a
    // Control. The at(0) below throws when the dialog came out without an item.
    EXPECT_EQ(s.resources[0].dialog.items.size(), 1u);
    return s.resources[0].dialog.items.at(0);
}

}  // namespace

TEST(RcControls, EachStatementHasItsClassAndDefaultStyle)
{
    // The style is the complete expected value, not a subset, so a default bit too many fails just
    // like one that is missing. The CONTROL rows show that a predefined class is recognised in any
    // case, quoted or not, and comes back in capitals, while an unknown class keeps its spelling.
    // CONTROL takes its style before the position and adds neither WS_TABSTOP nor WS_GROUP.
    struct Case {
        const char* statement;
        const char* cls;
        uint32_t style;
    } cases[] = {
        {"LTEXT \"a\", 10, 1, 2, 3, 4", "STATIC", kCV | WS_GROUP | SS_LEFT},
        {"RTEXT \"a\", 10, 1, 2, 3, 4", "STATIC", kCV | WS_GROUP | SS_RIGHT},
        {"CTEXT \"a\", 10, 1, 2, 3, 4", "STATIC", kCV | WS_GROUP | SS_CENTER},
        {"PUSHBUTTON \"a\", 10, 1, 2, 3, 4", "BUTTON", kCV | WS_TABSTOP | BS_PUSHBUTTON},
        {"DEFPUSHBUTTON \"a\", 10, 1, 2, 3, 4", "BUTTON", kCV | WS_TABSTOP | BS_DEFPUSHBUTTON},
        {"CHECKBOX \"a\", 10, 1, 2, 3, 4", "BUTTON", kCV | WS_TABSTOP | BS_CHECKBOX},
        {"AUTOCHECKBOX \"a\", 10, 1, 2, 3, 4", "BUTTON", kCV | WS_TABSTOP | BS_AUTOCHECKBOX},
        {"RADIOBUTTON \"a\", 10, 1, 2, 3, 4", "BUTTON", kCV | WS_TABSTOP | BS_RADIOBUTTON},
        {"AUTORADIOBUTTON \"a\", 10, 1, 2, 3, 4", "BUTTON", kCV | WS_TABSTOP | BS_AUTORADIOBUTTON},
        {"GROUPBOX \"a\", 10, 1, 2, 3, 4", "BUTTON", kCV | BS_GROUPBOX},
        {"EDITTEXT 10, 1, 2, 3, 4", "EDIT", kCV | WS_TABSTOP | WS_BORDER | ES_LEFT},
        {"COMBOBOX 10, 1, 2, 3, 4", "COMBOBOX", kCV | WS_TABSTOP | CBS_SIMPLE},
        {"SCROLLBAR 10, 1, 2, 3, 4", "SCROLLBAR", kCV | SBS_HORZ},
        {"LISTBOX 10, 1, 2, 3, 4", "LISTBOX", kCV | WS_BORDER | WS_VSCROLL | 0x0001},
        {"ICON \"a\", 10, 1, 2", "STATIC", kCV | SS_ICON},
        {"CONTROL \"a\", 10, \"Button\", BS_OWNERDRAW, 1, 2, 3, 4", "BUTTON", kCV | BS_OWNERDRAW},
        {"CONTROL \"a\", 10, scrollbar, SBS_VERT, 1, 2, 3, 4", "SCROLLBAR", kCV | SBS_VERT},
        {"CONTROL \"a\", 10, \"MyClass\", 0, 1, 2, 3, 4", "MyClass", kCV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Control k = control(c.statement);
        EXPECT_EQ(k.cls, c.cls);
        EXPECT_EQ(k.style, c.style);
        EXPECT_EQ(k.id, 10);
        EXPECT_EQ(k.x, 1);
        EXPECT_EQ(k.y, 2);
        // The ICON statement in the table ends after its position, so it states no size to
        // compare.
        if (std::string(c.statement).rfind("ICON", 0) != 0) {
            EXPECT_EQ(k.cx, 3);
            EXPECT_EQ(k.cy, 4);
        }
    }
}

TEST(RcControls, StyleExpressionsAddAndRemoveBits)
{
    // NOT clears a bit from the style gathered so far, defaults included; it is no bitwise
    // complement. In the second row WS_GROUP is added and the default WS_TABSTOP removed, which
    // leaves kCV | WS_GROUP because BS_PUSHBUTTON is 0. Plain numbers and parentheses work too:
    // 0x80 | (2 + 1) is 0x83.
    struct Case {
        const char* statement;
        uint32_t style;
    } cases[] = {
        {"PUSHBUTTON \"a\", 1, 0, 0, 9, 9, NOT WS_TABSTOP", kCV | BS_PUSHBUTTON},
        {"PUSHBUTTON \"a\", 1, 0, 0, 9, 9, WS_GROUP | NOT WS_TABSTOP", kCV | WS_GROUP},
        {"LTEXT \"a\", 1, 0, 0, 9, 9, SS_NOPREFIX | NOT WS_GROUP", kCV | SS_NOPREFIX},
        {"CONTROL \"a\", 1, \"static\", NOT WS_VISIBLE | SS_RIGHT, 0, 0, 9, 9", WS_CHILD | SS_RIGHT},
        {"CONTROL \"a\", 1, \"static\", 0x80 | (2 + 1), 0, 0, 9, 9", kCV | 0x83},
        {"EDITTEXT 1, 0, 0, 9, 9, ES_AUTOHSCROLL | NOT WS_BORDER", kCV | WS_TABSTOP | ES_AUTOHSCROLL},
        {"ICON \"a\", 1, 0, 0, 32, 32, WS_DISABLED", kCV | SS_ICON | WS_DISABLED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(control(c.statement).style, c.style) << c.statement;
}

TEST(RcDialogs, HeaderStatementsAndDefaults)
{
    // The first dialog is as bare as the grammar allows and shows the defaults. The second uses
    // the optional header statements, a negative coordinate, and braces in place of BEGIN and END.
    Script s = parse(R"(
        1 DIALOG 10, 20, 30, 40
        BEGIN
        END
        Box DIALOG DISCARDABLE -1, 2, 3, 4
        STYLE DS_MODALFRAME | WS_POPUP
        CAPTION "Set ""up"""
        MENU Bar
        FONT 8, "Helv"
        CLASS "MyDlg"
        { PUSHBUTTON "OK", IDOK, 1, 2, 3, 4 }
    )");
    ASSERT_EQ(s.resources.size(), 2u);
    const Resource& a = s.resources[0];
    EXPECT_EQ(a.type, win16::res::kDialog);
    // A resource has either a name or a number: the leading 1 fills the number and leaves the name
    // empty.
    EXPECT_TRUE(a.name.empty());
    EXPECT_EQ(a.number, 1);
    EXPECT_EQ(a.dialog.style, static_cast<uint32_t>(WS_POPUP | WS_BORDER | WS_SYSMENU)) << "the default style";
    EXPECT_EQ(a.dialog.caption, "");
    EXPECT_FALSE(a.dialog.hasMenu);
    const Resource& b = s.resources[1];
    // Names are stored in capitals, and so is the menu name below, whereas caption and font keep
    // their case.
    EXPECT_EQ(b.name, "BOX");
    EXPECT_EQ(b.dialog.x, -1);
    // STYLE replaces the default style, so WS_SYSMENU is gone. The bits from CAPTION and FONT are
    // still added, although both statements come after STYLE.
    EXPECT_EQ(b.dialog.style, static_cast<uint32_t>(DS_MODALFRAME | WS_POPUP | WS_CAPTION | DS_SETFONT))
        << "CAPTION adds WS_CAPTION, FONT adds DS_SETFONT";
    EXPECT_EQ(b.dialog.caption, "Set \"up\"");
    EXPECT_EQ(b.dialog.menu, "BAR");
    EXPECT_EQ(b.dialog.font, "Helv");
    EXPECT_EQ(b.dialog.pointSize, 8);
    ASSERT_EQ(b.dialog.items.size(), 1u);
    // IDOK is known as 1 although the script includes no header.
    EXPECT_EQ(b.dialog.items[0].id, 1);
}

TEST(RcMenus, NestedPopupsAndOptions)
{
    // The literal is raw, so the parser itself sees a backslash and a t and has to turn them into
    // a tab. Options may follow each other with or without a comma, as GRAYED INACTIVE shows.
    Script s = parse(R"(
        M MENU
        BEGIN
            POPUP "&File"
            BEGIN
                MENUITEM "&Open...\tCtrl+O", 1000, CHECKED
                MENUITEM "Gone", 1001, GRAYED INACTIVE
                MENUITEM SEPARATOR
                POPUP "&More", GRAYED
                {
                    MENUITEM "Deep", 1002
                }
            END
            MENUITEM "&Help", 550, HELP
        END
    )");
    ASSERT_EQ(s.resources.size(), 1u);
    const auto& bar = s.resources[0].menu;
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_EQ(bar[0].flags, MF_POPUP);
    // The separator counts as an item, so the nested popup is at index 3.
    ASSERT_EQ(bar[0].items.size(), 4u);
    EXPECT_EQ(bar[0].items[0].text, "&Open...\tCtrl+O");
    EXPECT_EQ(bar[0].items[0].flags, MF_CHECKED);
    EXPECT_EQ(bar[0].items[0].id, 1000);
    EXPECT_EQ(bar[0].items[1].flags, MF_GRAYED | MF_DISABLED);
    EXPECT_EQ(bar[0].items[2].flags, MF_SEPARATOR);
    EXPECT_EQ(bar[0].items[2].text, "");
    // An option on a popup is joined to MF_POPUP rather than replacing it.
    EXPECT_EQ(bar[0].items[3].flags, MF_POPUP | MF_GRAYED);
    ASSERT_EQ(bar[0].items[3].items.size(), 1u);
    EXPECT_EQ(bar[0].items[3].items[0].id, 1002);
    // A plain command on the bar has no MF_POPUP; its id and options are stored as for an item
    // inside a popup.
    EXPECT_EQ(bar[1].flags, MF_HELP);
    EXPECT_EQ(bar[1].id, 550);
}

TEST(RcAccelerators, CharactersVirtualKeysAndTheirOptions)
{
    Script s = parse(R"(
        K ACCELERATORS
        BEGIN
            " ", 501
            "^R", 1020, ASCII
            "r", 1021, VIRTKEY, SHIFT, NOINVERT
            VK_F1, 550, VIRTKEY, CONTROL, ALT
            65, 7
        END
    )");
    ASSERT_EQ(s.resources.size(), 1u);
    EXPECT_EQ(s.resources[0].type, win16::res::kAccelerators);
    const auto& keys = s.resources[0].accels;
    ASSERT_EQ(keys.size(), 5u);
    // Flags are compared whole. ASCII is the default and sets no bit, so the second entry has
    // flags 0 just like the first.
    struct Want {
        uint8_t flags;
        uint16_t key, cmd;
    } want[] = {
        {0, ' ', 501},
        {0, 0x12, 1020},  // Ctrl+R as the character it types
        {FVIRTKEY | FSHIFT | FNOINVERT, 'R', 1021},  // a letter names its key
        {FVIRTKEY | FCONTROL | FALT, VK_F1, 550},
        {0, 'A', 7},
    };
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[i].flags, want[i].flags);
        EXPECT_EQ(keys[i].key, want[i].key);
        EXPECT_EQ(keys[i].cmd, want[i].cmd);
    }
}

TEST(RcStrings, EscapesAsTheResourceCompilerReadsThem)
{
    // The literal is the text as it stands in the script, quotes included; the other field is the
    // string after decoding. Hexadecimal 41 and octal 101 are both 65, the letter A. An unknown
    // escape keeps its backslash, and comment marks inside quotes are ordinary text.
    struct Case {
        const char* literal;
        std::string text;
    } cases[] = {
        {R"("say ""hi""")", "say \"hi\""},
        {R"("a\tb\nc\rd")", "a\tb\nc\rd"},
        {R"("back\\slash")", "back\\slash"},
        {R"("\x41\101")", "AA"},
        {R"("keep\q")", "keep\\q"},
        {R"("// not a comment /* either */")", "// not a comment /* either */"},
    };
    for (const Case& c : cases) {
        Script s = parse(std::string("STRINGTABLE\nBEGIN\n  7, ") + c.literal + "\nEND\n");
        ASSERT_EQ(s.resources.size(), 1u) << c.literal;
        EXPECT_EQ(s.resources[0].type, win16::res::kString);
        EXPECT_EQ(s.resources[0].number, 7);
        // The comparison covers all the stored bytes, so a terminating zero among them would make
        // it fail.
        EXPECT_EQ(std::string(s.resources[0].bytes.begin(), s.resources[0].bytes.end()), c.text) << c.literal;
    }
}

TEST(RcPreprocessor, DefinesIncludesConditionsAndComments)
{
    gditest::TempDir dir;
    // From an included header only the directives count: the C declaration must be skipped without
    // an error. IDC_NAME is defined through another name and has to come out as 100 + 1 = 101.
    dir.write("ids.h",
              "#ifndef IDS_H\n#define IDS_H\n"
              "#define IDD_ABOUT 100\n#define IDC_NAME (IDD_ABOUT + 1)\n"
              "#define MAKE(x) x   /* function-like: ignored */\n"
              "int notRcCode(void);\n#endif\n");
    // The explicit length keeps the zero bytes, making a file of 2 + 40 = 42 bytes that begins
    // with the BMP signature.
    dir.write("pic.bmp", std::string("BM") + std::string(40, '\0'));
    // W becomes 200 because WIDE is defined, though with no value, and 200 > 150 then keeps the
    // dialog. The backslash at the end of the LTEXT line joins it with the next, which supplies
    // the height.
    Script s = parse(R"(#include "ids.h"
        #include <windows.h>
        /* a comment
           over lines */
        #define WIDE
        #ifdef WIDE
        #define W 200   // trailing comment
        #else
        #define W 100
        #endif
        #if defined(W) && W > 150
        IDD_ABOUT DIALOG 0, 0, W, 50
        BEGIN
            LTEXT "x", IDC_NAME, 0, 0, 10, \
                  10
        END
        #endif
        pic BITMAP pic.bmp
    )",
                     dir.path());
    ASSERT_EQ(s.resources.size(), 2u);
    const Resource& d = s.resources[0];
    EXPECT_TRUE(d.name.empty()) << "a defined number names the resource by number";
    EXPECT_EQ(d.number, 100);
    EXPECT_EQ(d.dialog.cx, 200);
    EXPECT_EQ(d.dialog.items.at(0).id, 101);
    EXPECT_EQ(d.dialog.items.at(0).cy, 10);
    // The picture is stored byte for byte, its two signature bytes included.
    EXPECT_EQ(s.resources[1].bytes.size(), 42u);
    // Dependencies are listed in the order they are met. The windows.h in angle brackets is
    // accepted but not listed.
    ASSERT_EQ(s.dependencies.size(), 2u);
    EXPECT_NE(s.dependencies[0].find("ids.h"), std::string::npos);
    EXPECT_NE(s.dependencies[1].find("pic.bmp"), std::string::npos);
    std::string dep = win16::rc::emitDepfile("out.cpp", s.dependencies);
    // The dependency file is a make rule, so it must open with the target and a colon.
    EXPECT_EQ(dep.rfind("out.cpp:", 0), 0u);
    EXPECT_NE(dep.find("ids.h"), std::string::npos);
}

TEST(RcProgramInfo, RolesAndTheTextsThatCross)
{
    // Commands may be given as numbers or as defined names: BUSY WM_ASK is stored as 2024.
    Script s = parse(R"(
        #define WM_ASK 2024
        P PROGRAMINFO
        BEGIN
            IDENTITY    "Some Player"
            MEDIAPLAYER "some_player2"
            DATAFOLDER  "some data"
            DESKTOPENTRY "org.some-player_2"
            PLAY 501
            STOP 506
            OPENPATH 1005
            POSITION 520
            READOUT 516
            BUSY WM_ASK
            TEXTCOMMAND 1005
            TEXTCOMMAND 1200
            TEXTANSWER 2100
        END
    )");
    ASSERT_EQ(s.resources.size(), 1u);
    EXPECT_EQ(s.resources[0].type, win16::res::kProgramInfo);
    const auto& p = s.resources[0].program;
    EXPECT_EQ(p.identity, "Some Player");
    EXPECT_EQ(p.busName, "some_player2");
    EXPECT_EQ(p.dataFolder, "some data");
    EXPECT_EQ(p.desktopEntry, "org.some-player_2");
    EXPECT_EQ(p.play, 501);
    EXPECT_EQ(p.stop, 506);
    EXPECT_EQ(p.openPath, 1005);
    EXPECT_EQ(p.position, 520);
    EXPECT_EQ(p.readout, 516);
    EXPECT_EQ(p.busyQuery, 2024);
    // The path command and the busy question carry their texts by what they
    // are; a repeated declaration counts once.
    EXPECT_EQ(p.textCommands, (std::vector<uint16_t>{1005, 1200}));
    EXPECT_EQ(p.textAnswers, (std::vector<uint16_t>{2024, 2100}));
    // An empty block is valid and leaves every field blank or zero, which is how an undeclared
    // role is told from a declared one.
    const Script empty = parse("Q PROGRAMINFO { }");
    const auto& q = empty.resources.at(0).program;
    EXPECT_TRUE(q.identity.empty() && q.busName.empty() && q.desktopEntry.empty() && q.textCommands.empty() && q.textAnswers.empty());
    // The OR of the six numbers is zero only if each of them is.
    EXPECT_EQ(q.play | q.stop | q.openPath | q.position | q.readout | q.busyQuery, 0);
}

TEST(RcErrors, NameTheFileAndLine)
{
    gditest::TempDir dir;
    // The text is long enough that its refusal must come from the missing signature, not from the
    // length.
    dir.write("fake.bmp", "not a bitmap at all, but long enough");
    struct Case {
        const char* script;
        int line;
        const char* message;
    } cases[] = {
        {"D DIALOG 1, 2, 3\nBEGIN\nEND\n", 2, "expected ','"},
        {"D DIALOG 1, 2, 3, 4\nBEGIN\n  LTEXT \"a\", 1, 2, 3, 4, 5\n  BOGUS 1\nEND\n", 4, "unknown control statement BOGUS"},
        {"D DIALOG 1, 2, 3, 4\nSTYLE WS_CHILD | WS_NOPE\nBEGIN\nEND\n", 2, "unknown name 'WS_NOPE'"},
        {"\n\nD DIALOG 1, 2, 3, 4\nBEGIN\n", 4, "missing END"},
        {"M MENU\nBEGIN\n  MENUITEM \"a\", 1, SHINY\nEND\n", 3, "expected a menu option"},
        {"M MENU\nBEGIN\n  ITEM \"a\", 1\nEND\n", 3, "expected MENUITEM or POPUP"},
        {"S STRINGTABLE\n", 1, "unsupported resource type STRINGTABLE"},
        {"X BITMAP \"missing.bmp\"\n", 1, "cannot open BITMAP file \"missing.bmp\""},
        {"X BITMAP \"fake.bmp\"\n", 1, "is not a .bmp file"},
        {"X ICON \"fake.bmp\"\n", 1, "is not a .ico file"},
        {"A MENU { }\nA MENU { }\n", 2, "duplicate resource A"},
        {"X VERSIONINFO\n", 1, "unsupported resource type VERSIONINFO"},
        {"STRINGTABLE { 1 \"a\" \n 1 \"b\" }\n", 2, "duplicate string id 1"},
        {"D DIALOG 1, 2, 70000, 4 { }\n", 1, "width 70000 out of range"},
        {"X MENU { MENUITEM \"open\n }\n", 1, "unterminated string"},
        {"#include \"nowhere.h\"\n", 1, "cannot open include file"},
        {"#if 1\nX MENU { }\n", 2, "#if without #endif"},
        {"#endif\n", 1, "#endif without #if"},
        {"#frobnicate\n", 1, "unknown directive"},
        {"/* open\n\n", 1, "unterminated comment"},
        {"X MENU { MENUITEM \"a\", 12abc }\n", 1, "bad number"},
        {"X MENU { MENUITEM \"a\", 1 } @\n", 1, "unexpected character '@'"},
        {"X\n", 1, "expected a resource type"},
        {"K ACCELERATORS\nBEGIN\n  \"ab\", 1\nEND\n", 3, "an accelerator key is one character"},
        {"K ACCELERATORS\nBEGIN\n  \"a\", 1, SHINY\nEND\n", 3, "expected an accelerator option"},
        {"K ACCELERATORS\nBEGIN\n  \"a\", 1, ASCII, VIRTKEY\nEND\n", 3, "ASCII or VIRTKEY, not both"},
        {"K ACCELERATORS\nBEGIN\n  \"a\", 1, SHIFT\nEND\n", 3, "SHIFT and CONTROL need a VIRTKEY"},
        {"K ACCELERATORS\nBEGIN\n  \"a\" 1\nEND\n", 3, "expected ','"},
        {"P PROGRAMINFO\nBEGIN\n  PLAY 1\n  PLAY 2\nEND\n", 4, "PLAY is declared twice"},
        {"P PROGRAMINFO { }\nQ PROGRAMINFO { }\n", 2, "one PROGRAMINFO, not two"},
        {"P PROGRAMINFO\nBEGIN\n  PAUSE 3\nEND\n", 3, "unknown PROGRAMINFO statement PAUSE"},
        {"P PROGRAMINFO\nBEGIN\n  STOP 0\nEND\n", 3, "STOP command 0 declares nothing"},
        {"P PROGRAMINFO\nBEGIN\n  MEDIAPLAYER \"a.b\"\nEND\n", 3, "is no bus name element"},
        {"P PROGRAMINFO\nBEGIN\n  MEDIAPLAYER \"2a\"\nEND\n", 3, "is no bus name element"},
        {"P PROGRAMINFO\nBEGIN\n  IDENTITY 5\nEND\n", 3, "expected a string after IDENTITY"},
        {"P PROGRAMINFO\nBEGIN\n  DATAFOLDER \"a/b\"\nEND\n", 3, "is not the name of one folder"},
        {"P PROGRAMINFO\nBEGIN\n  DESKTOPENTRY \"../x\"\nEND\n", 3, "is no desktop entry name"},
        {"P PROGRAMINFO\nBEGIN\n  DESKTOPENTRY \".x\"\nEND\n", 3, "is no desktop entry name"},
        {"P PROGRAMINFO\nBEGIN\n  DATAFOLDER \"..\"\nEND\n", 3, "is not the name of one folder"},
        {"P PROGRAMINFO\nBEGIN\n  TEXTANSWER 13\nEND\n", 3, "is a message of the platform"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        try {
            parse(c.script, dir.path());
            // Reached only when parse() returns. It records the failure without leaving the loop,
            // so the remaining scripts still run.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_EQ(e.file(), "test.rc");
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // rfind with position 0 tests for a prefix, so the message must begin with file, line
            // and "error:".
            EXPECT_EQ(std::string(e.what()).rfind("test.rc:" + std::to_string(c.line) + ": error: ", 0), 0u)
                << e.what();
        }
    }
}

// Nesting beyond the bound is an error at its line, whatever its depth;
// within it an expression still counts.
TEST(RcErrors, DeepNestingIsAnErrorAtItsLine)
{
    gditest::TempDir dir;
    // Repeats the opening text n times around a single 1. An empty closing text makes chains of
    // prefix operators, such as n minus signs.
    auto deep = [](const std::string& open, size_t n, const std::string& close) {
        std::string s;
        for (size_t i = 0; i < n; i++)
            s += open;
        s += "1";
        for (size_t i = 0; i < n; i++)
            s += close;
        return s;
    };
    struct Case {
        std::string script;
        const char* message;
    } cases[] = {
        {"\n#if " + deep("(", 100000, ")") + "\n#endif\n", "#if expression nested more than 256 deep"},
        {"\n#if " + std::string(100000, '(') + "\n#endif\n", "#if expression nested more than 256 deep"},
        {"\n#if " + deep("!", 100000, "") + "\n#endif\n", "#if expression nested more than 256 deep"},
        {"\nD DIALOG " + deep("(", 100000, ")") + ", 2, 3, 4 { }\n", "expression nested more than 256 deep"},
        {"\nD DIALOG " + deep("-", 100000, "") + ", 2, 3, 4 { }\n", "expression nested more than 256 deep"},
    };
    for (const Case& c : cases) {
        // Only the first 16 characters are shown, as the scripts run to 100000 and more.
        SCOPED_TRACE(c.script.substr(0, 16));
        try {
            parse(c.script, dir.path());
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.line(), 2) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // 200 levels are within the limit of 256, both in the condition and in the dialog's x. The
    // value inside must come through unchanged, so x is 1.
    auto s = parse("#if " + deep("(", 200, ")") + "\nD DIALOG " + deep("(", 200, ")") + ", 2, 3, 4 { }\n#endif\n",
                   dir.path());
    ASSERT_EQ(s.resources.size(), 1u);
    EXPECT_EQ(s.resources[0].dialog.x, 1);
}

TEST(RcModuleDefinition, NameAndDescription)
{
    // A semicolon starts a comment, the word after the name is passed over, and so is the EXPORTS
    // section. Single quotes let the description contain double ones.
    auto def = win16::rc::parseDefText("; the player\nNAME maudio WINDOWAPI\nDESCRIPTION 'Our \"own\" player'\n"
                                       "EXPORTS\n  DLGPROC @1\n",
                                       "x.def");
    EXPECT_EQ(def.name, "MAUDIO");
    EXPECT_EQ(def.description, "Our \"own\" player");
    // LIBRARY names a module just as NAME does, and the name is put in capitals here too.
    auto lib = win16::rc::parseDefText("LIBRARY msnd_mp2\nDESCRIPTION \"MPEG audio driver\"\n", "y.def");
    EXPECT_EQ(lib.name, "MSND_MP2");
    EXPECT_EQ(lib.description, "MPEG audio driver");
    // A statement without its value and a quote left open must both throw.
    EXPECT_THROW(win16::rc::parseDefText("NAME\n", "z.def"), Error);
    EXPECT_THROW(win16::rc::parseDefText("DESCRIPTION 'open\n", "z.def"), Error);
}

// The compiler knows the style constants without reading windows.h; they
// must be the header's values, and every style the header defines must be
// known. The header is read by the compiler's own preprocessor.
TEST(RcConstants, AreThoseOfTheLayersWindowsHeader)
{
    const std::string header = std::string(WIN16_INCLUDE_DIR) + "/windows.h";
    std::ifstream in(header);
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    // If the header could not be opened, the text would be empty and the search at the end would
    // find nothing and pass.
    ASSERT_FALSE(text.empty()) << header;

    // "" when the header gives `name` the value `value`, else why not.
    auto headerDisagrees = [&](std::string_view name, int64_t value) -> std::string {
        std::string n(name), v = std::to_string(value);
        // The answer comes back through #error. For WS_CHILD the script asks whether the name is
        // undefined, then whether (WS_CHILD) != (1073741824); each branch raises its own message.
        // A script that parses without an error means that the values agree.
        std::string script = "#include \"" + header + "\"\n#if !defined(" + n + ")\n#error missing\n#elif (" +
                             n + ") != (" + v + ")\n#error differs\n#endif\n";
        try {
            parse(script);
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    };
    int compared = 0;
    for (std::string_view name : win16::rc::builtinConstantNames()) {
        int64_t value = 0;
        ASSERT_TRUE(win16::rc::builtinConstant(name, value)) << name;
        std::string why = headerDisagrees(name, value);
        // Checked before the comparison, because a name absent from the header is acceptable while
        // a different value is not.
        if (why.find("#error missing") != std::string::npos)
            continue;  // a name the header does not define (WS_TILED, IDC_STATIC ...)
        EXPECT_EQ(why, "") << name << " is " << value << " in the resource compiler";
        compared++;
    }
    // Guards against a loop that skips nearly every name and so passes without having compared
    // anything.
    EXPECT_GT(compared, 60);

    // the other way: each style and dialog result of the header is known
    std::regex style(R"(#define\s+((WS|DS|BS|SBS|SS|ES|CBS|LBS)_[A-Z0-9_]+|ID(OK|CANCEL|ABORT|RETRY|IGNORE|YES|NO))\s)");
    // The iterator points into text, which must therefore stay alive and unchanged during the
    // loop. Only the presence of each name is tested here; the values were compared above.
    for (std::sregex_iterator m(text.begin(), text.end(), style), end; m != end; ++m) {
        int64_t value = 0;
        EXPECT_TRUE(win16::rc::builtinConstant((*m)[1].str(), value))
            << (*m)[1].str() << " of windows.h is unknown to the resource compiler";
    }
}
