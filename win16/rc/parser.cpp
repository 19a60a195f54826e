// The resource statements: DIALOG, MENU, ACCELERATORS, BITMAP, ICON, CURSOR,
// STRINGTABLE, and the layer's PROGRAMINFO.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/resources.h"
#include "rc/lexer.h"
#include "rc/rc.h"

namespace win16::rc {

namespace fs = std::filesystem;

namespace {

// Style bits that every control of a dialog has.
constexpr uint32_t kChildVisible = 0x40000000u | 0x10000000u;
// These bits are combined with a control's own low bits in kControls, or added to a dialog's style
// in Parser::dialog.
constexpr uint32_t kTabStop = 0x00010000u;
constexpr uint32_t kGroup = 0x00020000u;
constexpr uint32_t kBorder = 0x00800000u;
constexpr uint32_t kVScroll = 0x00200000u;
// Contains the kBorder bit as well, so a captioned dialog also has a border.
constexpr uint32_t kCaption = 0x00C00000u;
// Holds only until a STYLE statement, which replaces it completely.
constexpr uint32_t kDefaultDialogStyle = 0x80000000u | 0x00800000u | 0x00080000u;  // POPUP|BORDER|SYSMENU
constexpr uint32_t kSetFont = 0x40u;

// Script keywords and resource names ignore case, so both are brought to upper case before they
// are compared or stored.
std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A control statement: its class, default style and argument form.
struct ControlKind {
    // Must be upper case, because control() compares it with an upper-cased word.
    std::string_view keyword;
    std::string_view cls;
    uint32_t style;  // beyond WS_CHILD | WS_VISIBLE
    // Decides which arguments are read: Text and Icon have a text before the id, NoText starts
    // with the id, and Icon may leave out its size.
    enum Form { Text, NoText, Icon } form;
};

// DEFPUSHBUTTON, for example, ends up as 0x50010001: kChildVisible, kTabStop and its own 0x01. A
// trailing style in the script can still add or remove bits.
constexpr ControlKind kControls[] = {
    {"LTEXT", "STATIC", 0x00 | kGroup, ControlKind::Text},
    {"RTEXT", "STATIC", 0x02 | kGroup, ControlKind::Text},
    {"CTEXT", "STATIC", 0x01 | kGroup, ControlKind::Text},
    {"PUSHBUTTON", "BUTTON", 0x00 | kTabStop, ControlKind::Text},
    {"DEFPUSHBUTTON", "BUTTON", 0x01 | kTabStop, ControlKind::Text},
    {"PUSHBOX", "BUTTON", 0x0A | kTabStop, ControlKind::Text},
    {"CHECKBOX", "BUTTON", 0x02 | kTabStop, ControlKind::Text},
    {"AUTOCHECKBOX", "BUTTON", 0x03 | kTabStop, ControlKind::Text},
    {"STATE3", "BUTTON", 0x05 | kTabStop, ControlKind::Text},
    {"AUTO3STATE", "BUTTON", 0x06 | kTabStop, ControlKind::Text},
    {"RADIOBUTTON", "BUTTON", 0x04 | kTabStop, ControlKind::Text},
    {"AUTORADIOBUTTON", "BUTTON", 0x09 | kTabStop, ControlKind::Text},
    {"GROUPBOX", "BUTTON", 0x07, ControlKind::Text},
    {"EDITTEXT", "EDIT", 0x00 | kBorder | kTabStop, ControlKind::NoText},
    {"COMBOBOX", "COMBOBOX", 0x01 | kTabStop, ControlKind::NoText},
    {"LISTBOX", "LISTBOX", 0x01 | kBorder | kVScroll, ControlKind::NoText},
    {"SCROLLBAR", "SCROLLBAR", 0x00, ControlKind::NoText},
    {"ICON", "STATIC", 0x03, ControlKind::Icon},
};

// className folds the spelling of these to upper case; other class names keep theirs.
constexpr std::string_view kClasses[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};

// Accepted so that scripts which carry these words still parse; skipLoadOptions drops them without
// storing anything.
constexpr std::string_view kLoadOptions[] = {"PRELOAD", "LOADONCALL", "FIXED", "MOVEABLE",
                                             "DISCARDABLE", "PURE", "IMPURE", "SHARED", "NONSHARED"};

// One word that may follow a menu item, with the bit it sets; menuOptions combines the bits of
// several.
struct MenuOption {
    std::string_view word;
    uint16_t flag;
};
constexpr MenuOption kMenuOptions[] = {{"CHECKED", 0x0008}, {"GRAYED", 0x0001}, {"INACTIVE", 0x0002},
                                       {"MENUBARBREAK", 0x0020}, {"MENUBREAK", 0x0040}, {"HELP", 0x4000}};
constexpr uint16_t kMfPopup = 0x0010;
constexpr uint16_t kMfSeparator = 0x0800;

// A recursive descent parser over the finished token list. parse() calls statement() until End,
// and statement() hands each resource body to a method of its own that consumes exactly its
// tokens. Results collect in out_, where add() and stringTable() also look for duplicates. The
// first error throws and ends the parse.
class Parser {
public:
    // The tokens must end with an End token, as Preprocessor::run leaves them. The Script is held
    // by reference and must outlive the parser.
    Parser(std::vector<Token> toks, Script& out, std::string mainName, std::string baseDir)
        : t_(std::move(toks)), out_(out), mainName_(std::move(mainName)), baseDir_(std::move(baseDir)) {}

    void parse()
    {
        while (!at(Token::End))
            statement();
    }

private:
    // There is no bounds check. This relies on p_ stopping at the End token, so code that does
    // ++p_ must first know that the current token is another kind.
    const Token& cur() const { return t_[p_]; }
    bool at(Token::Kind k) const { return cur().kind == k; }
    bool isPunct(std::string_view s) const { return at(Token::Punct) && cur().text == s; }
    // s has to be given in upper case. Quoted text does not match, so a string "BEGIN" is not a
    // keyword.
    bool isWord(std::string_view s) const { return at(Token::Ident) && upper(cur().text) == s; }
    // Stays on End however often it is called. The reference remains valid for the parser's
    // lifetime, since t_ does not change after construction.
    const Token& next() { return at(Token::End) ? cur() : t_[p_++]; }

    // Points at the current token, so it fits only before the offending token is consumed. Where
    // the value was already read, the callers keep its token and use failAt.
    [[noreturn]] void fail(const std::string& msg) const { throw Error(cur().file, cur().line, msg); }
    [[noreturn]] void failAt(const Token& t, const std::string& msg) const { throw Error(t.file, t.line, msg); }

    // Words the current token for "found ..." messages; a string is shown decoded, in double
    // quotes.
    std::string describe() const
    {
        switch (cur().kind) {
        case Token::End: return "end of file";
        case Token::String: return "\"" + cur().text + "\"";
        default: return "'" + cur().text + "'";
        }
    }

    bool accept(std::string_view punct)
    {
        if (!isPunct(punct))
            return false;
        ++p_;
        return true;
    }
    void expect(std::string_view punct, std::string_view what)
    {
        if (!accept(punct))
            fail("expected '" + std::string(punct) + "' " + std::string(what) + ", found " + describe());
    }
    void comma(std::string_view what) { expect(",", what); }

    void begin(std::string_view what)
    {
        // The comma expression steps past BEGIN only when the word matched, so a failed test
        // consumes nothing and the message describes the right token.
        if (accept("{") || (isWord("BEGIN") && (++p_, true)))
            return;
        fail("expected BEGIN or '{' " + std::string(what) + ", found " + describe());
    }
    // Drives the body loops: true once the closing token was consumed, false while more statements
    // follow. Throwing at End is what stops those loops in a script that breaks off.
    bool end()
    {
        if (accept("}") || (isWord("END") && (++p_, true)))
            return true;
        if (at(Token::End))
            fail("missing END");
        return false;
    }

    std::string string(std::string_view what)
    {
        if (!at(Token::String))
            fail("expected a string " + std::string(what) + ", found " + describe());
        return next().text;
    }

    // ---- expressions -------------------------------------------------------

    int64_t primary()
    {
        const Token& t = cur();
        // Parentheses and prefix operators come back through here, so this bounds the recursion.
        // nesting_ is not restored on a throw, which is harmless because an error ends the parse.
        if (nesting_ >= kMaxExpressionNesting)
            fail("expression nested more than " + std::to_string(kMaxExpressionNesting) + " deep");
        ++nesting_;
        int64_t v = primaryTerm(t);
        --nesting_;
        return v;
    }
    int64_t primaryTerm(const Token& t)
    {
        if (t.kind == Token::Number) {
            ++p_;
            return t.value;
        }
        // Names from #define were already replaced by the preprocessor, so only built-in constants
        // can remain. An unknown name is an error here, whereas #if reads it as 0.
        if (t.kind == Token::Ident) {
            int64_t v;
            if (!builtinConstant(t.text, v))
                fail("unknown name '" + t.text + "'");
            // Advances only after the lookup, so that the error above is reported at the name.
            ++p_;
            return v;
        }
        if (accept("(")) {
            int64_t v = expr();
            expect(")", "to close the expression");
            return v;
        }
        if (accept("~"))
            return ~primary();
        if (accept("-"))
            return int64_t(0 - uint64_t(primary()));
        if (accept("+"))
            return primary();
        fail("expected a number, found " + describe());
    }
    // Arithmetic wraps, as a compiler's fixed-width integers do; the
    // values' own range is checked where they are used.
    int64_t additive()
    {
        // The four operators share one level and apply from left to right: 2 + 3 * 4 gives 20.
        // Parentheses group otherwise, and '|' in expr binds looser than all of them. Unsigned
        // sums avoid signed overflow, which C++ leaves undefined.
        uint64_t v = uint64_t(primary());
        for (;;) {
            if (accept("+")) v += uint64_t(primary());
            else if (accept("-")) v -= uint64_t(primary());
            else if (accept("&")) v &= uint64_t(primary());
            else if (accept("*")) v *= uint64_t(primary());
            else return int64_t(v);
        }
    }
    int64_t expr()
    {
        int64_t v = additive();
        while (accept("|"))
            v |= additive();
        return v;
    }
    // A style: terms joined by '|'; "NOT x" removes the bits of x, so that a
    // default style bit can be taken away.
    uint32_t style(uint32_t base)
    {
        uint32_t v = base;
        // Terms are read with additive and not expr, because expr would take the '|' itself and a
        // NOT after it would not be seen here. Terms act in order: from 0x50000000, "NOT
        // 0x10000000 | 2" gives 0x40000000 and then 0x40000002.
        do {
            if (isWord("NOT")) {
                ++p_;
                v &= ~static_cast<uint32_t>(additive());
            } else {
                v |= static_cast<uint32_t>(additive());
            }
        } while (accept("|"));
        return v;
    }
    int16_t coord(std::string_view what)
    {
        // Keeps the first token of the expression, so that a range error points to its start and
        // not to what follows it.
        const Token& t = cur();
        int64_t v = expr();
        if (v < -32768 || v > 32767)
            failAt(t, std::string(what) + " " + std::to_string(v) + " out of range");
        return static_cast<int16_t>(v);
    }
    uint16_t id(std::string_view what)
    {
        const Token& t = cur();
        int64_t v = expr();
        // Negative numbers are allowed as the signed spelling of a 16-bit id: -1 is stored as
        // 65535. The range spans both readings.
        if (v < -32768 || v > 65535)
            failAt(t, std::string(what) + " " + std::to_string(v) + " out of range");
        return static_cast<uint16_t>(v);
    }

    void skipLoadOptions()
    {
        while (at(Token::Ident) &&
               std::find(std::begin(kLoadOptions), std::end(kLoadOptions), upper(cur().text)) !=
                   std::end(kLoadOptions))
            ++p_;
    }

    // ---- statements --------------------------------------------------------

    void statement()
    {
        // STRINGTABLE and LANGUAGE come first because no resource name stands before them. Both
        // words are therefore taken as keywords at the start of a statement.
        if (isWord("STRINGTABLE")) {
            ++p_;
            stringTable();
            return;
        }
        if (isWord("LANGUAGE")) {  // LANGUAGE lang, sublang: nothing to keep
            ++p_;
            expr();
            comma("in LANGUAGE");
            expr();
            return;
        }
        // Kept for add(), which runs after the body was read and must still report a duplicate at
        // the resource's name.
        const Token& nameTok = cur();
        Resource r;
        if (nameTok.kind == Token::Number) {
            if (nameTok.value < 0 || nameTok.value > 65535)
                fail("resource number " + std::to_string(nameTok.value) + " out of range");
            r.number = static_cast<uint16_t>(nameTok.value);
        } else if (nameTok.kind == Token::Ident || nameTok.kind == Token::String) {
            // Stored in upper case, so About and ABOUT are the same resource. An empty name marks
            // a resource known by its number.
            r.name = upper(nameTok.text);
        } else {
            fail("expected a resource name, found " + describe());
        }
        ++p_;
        if (!at(Token::Ident))
            fail("expected a resource type after " + (r.name.empty() ? std::to_string(r.number) : r.name) +
                 ", found " + describe());
        // The type is consumed before it is checked, which is why the unsupported case below uses
        // failAt with this token.
        const Token& typeTok = next();
        std::string type = upper(typeTok.text);
        skipLoadOptions();
        if (type == "DIALOG") {
            r.type = res::kDialog;
            dialog(r.dialog);
        } else if (type == "MENU") {
            r.type = res::kMenu;
            menuBody(r.menu, "of the menu");
        } else if (type == "ACCELERATORS") {
            r.type = res::kAccelerators;
            accelerators(r.accels);
        } else if (type == "PROGRAMINFO") {
            r.type = res::kProgramInfo;
            programInfo(r.program);
        } else if (type == "BITMAP" || type == "ICON" || type == "CURSOR") {
            r.type = type == "BITMAP" ? res::kBitmap : type == "ICON" ? res::kIcon : res::kCursor;
            fileResource(r, type);
        } else {
            failAt(typeTok, "unsupported resource type " + typeTok.text);
        }
        // Added only once its body has parsed completely.
        add(std::move(r), nameTok);
    }

    void add(Resource r, const Token& where)
    {
        // PROGRAMINFO is limited to one per script, whatever its name or number, so the test by
        // type comes before the general one.
        for (const Resource& o : out_.resources)
            if (o.type == res::kProgramInfo && r.type == res::kProgramInfo)
                failAt(where, "a program declares one PROGRAMINFO, not two");
        // The same name or number may be used for different types: 1 ICON and 1 BITMAP do not
        // clash. Numbers are compared only when there is no name.
        for (const Resource& o : out_.resources)
            if (o.type == r.type && o.name == r.name && (r.name.empty() ? o.number == r.number : true))
                failAt(where, "duplicate resource " + (r.name.empty() ? std::to_string(r.number) : r.name));
        out_.resources.push_back(std::move(r));
    }

    // Reads the named file whole, checks its first bytes against the statement's type and stores
    // all of it, headers included.
    void fileResource(Resource& r, const std::string& type)
    {
        const Token& t = cur();
        // An Ident is accepted because an unquoted app.ico is one token.
        if (t.kind != Token::String && t.kind != Token::Ident)
            fail("expected the file name of the " + type + ", found " + describe());
        ++p_;
        // relative to the file that names it
        fs::path dir = t.file == mainName_ ? fs::path(baseDir_) : fs::path(t.file).parent_path();
        fs::path path = dir / t.text;
        if (fs::path(t.text).is_absolute())
            path = t.text;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            failAt(t, "cannot open " + type + " file \"" + t.text + "\"");
        std::ostringstream ss;
        ss << in.rdbuf();
        std::string bytes = ss.str();
        // The length is tested before the bytes are indexed, so a short file fails without reading
        // past its end. Icons and cursors differ only in the third byte, 1 or 2, so a .cur file
        // named in an ICON statement is refused.
        bool ok = type == "BITMAP" ? bytes.size() >= 26 && bytes[0] == 'B' && bytes[1] == 'M'
                                   : bytes.size() >= 22 && bytes[0] == 0 && bytes[1] == 0 &&
                                         bytes[2] == (type == "ICON" ? 1 : 2) && bytes[3] == 0;
        if (!ok)
            failAt(t, "\"" + t.text + "\" is not a " + (type == "BITMAP" ? ".bmp" : type == "ICON" ? ".ico" : ".cur") +
                          " file");
        r.bytes.assign(bytes.begin(), bytes.end());
        // Listed only after the file was read and accepted.
        out_.dependencies.push_back(path.lexically_normal().string());
    }

    void dialog(DialogRes& d)
    {
        d.x = coord("x");
        comma("after x");
        d.y = coord("y");
        comma("after y");
        d.cx = coord("width");
        comma("after width");
        d.cy = coord("height");
        // Set before the loop so that a STYLE statement can replace it.
        d.style = kDefaultDialogStyle;
        bool captioned = false;
        // The optional statements may come in any order. The first word that is none of them ends
        // the loop and must then open the body.
        for (;;) {
            if (isWord("STYLE")) {
                ++p_;
                // Starts from 0, so STYLE replaces the default bits and does not add to them.
                d.style = style(0);
            } else if (isWord("CAPTION")) {
                ++p_;
                d.caption = string("after CAPTION");
                captioned = true;
            } else if (isWord("MENU")) {
                ++p_;
                d.hasMenu = true;
                // A number is written as "#12", which keeps it apart from a name. Names go to
                // upper case, as statement() stores them.
                if (at(Token::Number))
                    d.menu = "#" + std::to_string(next().value);
                else if (at(Token::Ident) || at(Token::String))
                    d.menu = upper(next().text);
                else
                    fail("expected a menu name after MENU, found " + describe());
            } else if (isWord("FONT")) {
                ++p_;
                d.pointSize = coord("point size");
                comma("after the point size");
                d.font = string("naming the font");
                d.hasFont = true;
            } else if (isWord("CLASS")) {
                // the layer has only the platform's dialog class
                ++p_;
                if (!at(Token::String) && !at(Token::Ident))
                    fail("expected a class name after CLASS, found " + describe());
                ++p_;
            } else {
                break;
            }
        }
        // A caption always gives the window a caption bar; a font sets DS_SETFONT.
        if (captioned)
            d.style |= kCaption;
        if (d.hasFont)
            d.style |= kSetFont;
        begin("to start the dialog's controls");
        while (!end())
            control(d.items);
    }

    // Parses one control and appends it to items. CONTROL spells out its class and style; the
    // other keywords take theirs from kControls.
    void control(std::vector<Control>& items)
    {
        const Token& kw = cur();
        if (!at(Token::Ident))
            fail("expected a control statement, found " + describe());
        std::string word = upper(kw.text);
        ++p_;
        Control c;
        if (word == "CONTROL") {
            c.text = controlText();
            comma("after the control's text");
            c.id = id("control id");
            comma("after the control id");
            if (at(Token::String)) {
                c.cls = className(next().text);
            } else if (at(Token::Ident)) {
                c.cls = className(next().text);
            } else {
                fail("expected the control's class, found " + describe());
            }
            comma("after the class");
            // The implied bits are the base and not added afterwards, so the script can remove one
            // with NOT.
            c.style = style(kChildVisible);
            comma("after the style");
            position(c);
            items.push_back(std::move(c));
            return;
        }
        // Stays null when no keyword matches, which is then reported at the keyword itself,
        // already consumed above.
        const ControlKind* kind = nullptr;
        for (const ControlKind& k : kControls)
            if (k.keyword == word)
                kind = &k;
        if (!kind)
            failAt(kw, "unknown control statement " + kw.text);
        c.cls = std::string(kind->cls);
        if (kind->form != ControlKind::NoText) {
            c.text = controlText();
            comma("after the control's text");
        }
        c.id = id("control id");
        comma("after the control id");
        // Set before the optional style is read, because style() changes these bits and does not
        // replace them.
        c.style = kChildVisible | kind->style;
        if (kind->form == ControlKind::Icon) {
            // ICON name, id, x, y [, cx, cy [, style]]
            c.x = coord("x");
            comma("after x");
            c.y = coord("y");
            // A style can follow only after both sizes. Without them, cx and cy are left as
            // Control initialises them.
            if (accept(",")) {
                c.cx = coord("width");
                comma("after width");
                c.cy = coord("height");
                if (accept(","))
                    c.style = style(c.style);
            }
        } else {
            position(c);
            // Unlike CONTROL, the short forms put the style last and may omit it.
            if (accept(","))
                c.style = style(c.style);
        }
        items.push_back(std::move(c));
    }

    std::string controlText()
    {
        if (at(Token::String) || at(Token::Ident))
            return next().text;
        // A number becomes "#" and its digits, so 5 is stored as "#5".
        if (at(Token::Number))
            return "#" + std::to_string(next().value);
        fail("expected the control's text, found " + describe());
    }

    // Predefined classes match in any case and are returned in upper case: "Button" gives BUTTON.
    // Another name is returned as written.
    static std::string className(const std::string& name)
    {
        std::string u = upper(name);
        for (std::string_view c : kClasses)
            if (u == c)
                return u;
        return name;
    }

    // Reads four values and no comma after them, so that the caller can tell whether a style
    // follows.
    void position(Control& c)
    {
        c.x = coord("x");
        comma("after x");
        c.y = coord("y");
        comma("after y");
        c.cx = coord("width");
        comma("after width");
        c.cy = coord("height");
    }

    // Reads options until something else appears and returns their combined bits. CHECKED, GRAYED
    // gives 0x0008 | 0x0001 = 0x0009. Commas between options may be left out, and no option at all
    // gives 0.
    uint16_t menuOptions()
    {
        uint16_t flags = 0;
        for (;;) {
            size_t save = p_;
            bool hadComma = accept(",");
            const MenuOption* o = nullptr;
            if (at(Token::Ident))
                for (const MenuOption& m : kMenuOptions)
                    if (upper(cur().text) == m.word)
                        o = &m;
            if (!o) {
                // A comma promises an option, so anything else after it is an error. Without a
                // comma the token belongs to the next statement and is left for the caller.
                if (hadComma)
                    fail("expected a menu option (CHECKED, GRAYED, INACTIVE, HELP, MENUBREAK, MENUBARBREAK), found " +
                         describe());
                p_ = save;
                return flags;
            }
            ++p_;
            flags |= o->flag;
        }
    }

    // Reads a whole body with its BEGIN and END. A POPUP calls this again for its own items, so
    // the node tree follows the nesting of the script.
    void menuBody(std::vector<MenuNode>& items, std::string_view what)
    {
        begin(what);
        while (!end()) {
            MenuNode n;
            if (isWord("MENUITEM")) {
                ++p_;
                if (isWord("SEPARATOR")) {
                    ++p_;
                    // A separator has neither text nor command id, only this flag.
                    n.flags = kMfSeparator;
                } else {
                    n.text = string("for the MENUITEM");
                    comma("after the item's text");
                    n.id = id("command id");
                    n.flags = menuOptions();
                }
            } else if (isWord("POPUP")) {
                ++p_;
                n.text = string("for the POPUP");
                // The popup bit is added here whatever options are given; menuOptions cannot
                // produce it.
                n.flags = static_cast<uint16_t>(kMfPopup | menuOptions());
                menuBody(n.items, "of the POPUP");
            } else {
                fail("expected MENUITEM or POPUP, found " + describe());
            }
            items.push_back(std::move(n));
        }
    }

    // key, command [, ASCII | VIRTKEY] [, NOINVERT] [, SHIFT] [, CONTROL] [, ALT]
    // A key is a character ("r", or "^R" for Ctrl+R) or a number: a
    // virtual key with VIRTKEY, else a character code.
    void accelerators(std::vector<AccelEntry>& out)
    {
        begin("to start the ACCELERATORS");
        while (!end()) {
            // The checks that combine options run after the whole entry was read, so the entry's
            // first token is kept for their messages.
            const Token& where = cur();
            AccelEntry a;
            bool quoted = at(Token::String);
            if (quoted) {
                const std::string s = next().text;
                if (s.size() == 1)
                    a.key = static_cast<unsigned char>(s[0]);
                else if (s.size() == 2 && s[0] == '^' && std::isalpha(static_cast<unsigned char>(s[1])))
                    a.key = static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(s[1])) - '@');
                else
                    failAt(where, "an accelerator key is one character, or ^ and a letter, not \"" + s + "\"");
            } else {
                a.key = id("accelerator key");
            }
            comma("after the accelerator key");
            a.cmd = id("accelerator command");
            // Character codes are the default, so ASCII sets no flag in the entry. It is
            // remembered only to refuse it together with VIRTKEY.
            bool ascii = false;
            while (accept(",")) {
                // A token that is not a name gives an empty word, which matches no option and
                // reaches the error below. A trailing comma is refused the same way.
                const std::string word = at(Token::Ident) ? upper(cur().text) : "";
                if (word == "ASCII") ascii = true;
                else if (word == "VIRTKEY") a.flags |= res::kAccelVirtKey;
                else if (word == "NOINVERT") a.flags |= res::kAccelNoInvert;
                else if (word == "SHIFT") a.flags |= res::kAccelShift;
                else if (word == "CONTROL") a.flags |= res::kAccelControl;
                else if (word == "ALT") a.flags |= res::kAccelAlt;
                else fail("expected an accelerator option (ASCII, VIRTKEY, NOINVERT, SHIFT, CONTROL, ALT), found " +
                          describe());
                // Every option arrives here unconsumed, so that the error branch could still
                // describe it.
                ++p_;
            }
            const bool virt = a.flags & res::kAccelVirtKey;
            if (ascii && virt)
                failAt(where, "an accelerator is ASCII or VIRTKEY, not both");
            if (!virt && (a.flags & (res::kAccelShift | res::kAccelControl)))
                failAt(where, "SHIFT and CONTROL need a VIRTKEY accelerator");
            // The virtual key code of a letter is its upper-case character: "r", 114, becomes 82.
            // An unquoted number is already a key code and is kept.
            if (virt && quoted)  // a letter names the key that types it
                a.key = static_cast<uint16_t>(std::toupper(a.key));
            out.push_back(a);
        }
    }

    // One statement a line: IDENTITY "text", MEDIAPLAYER "bus name",
    // DATAFOLDER "folder name", and PLAY, STOP, OPENPATH (commands),
    // POSITION, READOUT (controls), BUSY (a message) with their ids, each
    // once; TEXTCOMMAND id and TEXTANSWER message as often as needed.
    // OPENPATH is a text command and BUSY a text answer by what they are.
    void programInfo(ProgramInfoRes& out)
    {
        begin("to start the PROGRAMINFO");
        std::vector<std::string> seen;
        // Keeps each value once. OPENPATH and a TEXTCOMMAND, or BUSY and a TEXTANSWER, may name
        // the same id.
        auto add = [](std::vector<uint16_t>& list, uint16_t v) {
            if (std::find(list.begin(), list.end(), v) == list.end())
                list.push_back(v);
        };
        while (!end()) {
            const Token& where = cur();
            if (!at(Token::Ident))
                fail("expected a PROGRAMINFO statement, found " + describe());
            const std::string word = upper(next().text);
            // Only these two build lists. Any other word that was already seen is refused, so a
            // later line cannot silently overwrite an earlier one.
            const bool repeats = word == "TEXTCOMMAND" || word == "TEXTANSWER";
            if (!repeats && std::find(seen.begin(), seen.end(), word) != seen.end())
                failAt(where, word + " is declared twice");
            seen.push_back(word);
            // Applied after id(), so it sees the 16-bit value: -1 passes as 65535, while 0 is
            // refused.
            auto nonZero = [&](const char* what) {
                const Token& t = cur();
                uint16_t v = id(what);
                if (v == 0)
                    failAt(t, std::string(what) + " 0 declares nothing");
                return v;
            };
            // A text answer is the program's own message (WM_USER and up):
            // the platform's messages keep what they carry.
            auto privateMessage = [&](const char* what) {
                const Token& t = cur();
                uint16_t v = nonZero(what);
                // WM_USER is 0x0400, or 1024; 1023 is refused and 1024 is the first value
                // accepted.
                if (v < 0x0400)
                    failAt(t, std::string(what) + " " + std::to_string(v) +
                                  " is a message of the platform, not of the program");
                return v;
            };
            // OPENPATH and BUSY assign inside the call to add, so one statement fills two places:
            // OPENPATH 101 sets openPath to 101 and puts 101 in textCommands.
            if (word == "IDENTITY") out.identity = string("after IDENTITY");
            else if (word == "MEDIAPLAYER") out.busName = busName();
            else if (word == "DATAFOLDER") out.dataFolder = folderName();
            else if (word == "DESKTOPENTRY") out.desktopEntry = desktopEntryName();
            else if (word == "PLAY") out.play = nonZero("PLAY command");
            else if (word == "STOP") out.stop = nonZero("STOP command");
            else if (word == "OPENPATH") add(out.textCommands, out.openPath = nonZero("OPENPATH command"));
            else if (word == "POSITION") out.position = nonZero("POSITION control");
            else if (word == "READOUT") out.readout = nonZero("READOUT control");
            else if (word == "BUSY") add(out.textAnswers, out.busyQuery = privateMessage("BUSY message"));
            else if (word == "TEXTCOMMAND") add(out.textCommands, nonZero("TEXTCOMMAND command"));
            else if (word == "TEXTANSWER") add(out.textAnswers, privateMessage("TEXTANSWER message"));
            else
                failAt(where, "unknown PROGRAMINFO statement " + word +
                                  " (IDENTITY, MEDIAPLAYER, DATAFOLDER, DESKTOPENTRY, PLAY, STOP, OPENPATH, POSITION,"
                                  " READOUT, BUSY, TEXTCOMMAND, TEXTANSWER)");
        }
    }

    // One folder's name: no "/", not "." or "..", not empty.
    std::string folderName()
    {
        const Token& t = cur();
        std::string s = string("after DATAFOLDER");
        // A zero byte can get in through an escape such as "a\0b". It is refused because C file
        // functions would end the name there.
        if (s.empty() || s == "." || s == ".." || s.find('/') != std::string::npos || s.find('\0') != std::string::npos)
            failAt(t, "DATAFOLDER \"" + s + "\" is not the name of one folder");
        return s;
    }

    // A desktop entry's name: letters, digits, "-", "_" and "." (not first).
    std::string desktopEntryName()
    {
        const Token& t = cur();
        std::string s = string("after DESKTOPENTRY");
        // The order matters: s[0] is read only after the empty string was ruled out. The
        // first-character rule also excludes "." and "..".
        bool ok = !s.empty() && s.size() <= 64 && s[0] != '.';
        for (char c : s)
            ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.');
        if (!ok)
            failAt(t, "DESKTOPENTRY \"" + s + "\" is no desktop entry name (letters, digits, -, _ and .)");
        return s;
    }

    // An element of a bus name: letters, digits and "_", not starting with a digit.
    std::string busName()
    {
        const Token& t = cur();
        std::string s = string("after MEDIAPLAYER");
        // Up to 64 characters are accepted. Player_1 passes, while 1Player fails on its first
        // character and my-player on the '-'.
        bool ok = !s.empty() && s.size() <= 64 && !std::isdigit(static_cast<unsigned char>(s[0]));
        for (char c : s)
            ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (!ok)
            failAt(t, "MEDIAPLAYER \"" + s + "\" is no bus name element (letters, digits and _)");
        return s;
    }

    // Each string becomes a Resource of its own, with its id as the number and its decoded
    // characters as the bytes. No terminating zero is added.
    void stringTable()
    {
        skipLoadOptions();
        begin("to start the STRINGTABLE");
        while (!end()) {
            const Token& where = cur();
            Resource r;
            r.type = res::kString;
            r.number = id("string id");
            // The comma between id and text is optional, so the result is ignored.
            accept(",");
            std::string s = string("in the STRINGTABLE");
            r.bytes.assign(s.begin(), s.end());
            // The search covers everything parsed so far, so an id repeated in another STRINGTABLE
            // block is caught too. These resources do not pass through add(), which makes this
            // their only duplicate check.
            for (const Resource& o : out_.resources)
                if (o.type == res::kString && o.number == r.number)
                    failAt(where, "duplicate string id " + std::to_string(r.number));
            out_.resources.push_back(std::move(r));
        }
    }

    // Not changed after construction: many methods hold references to tokens while p_ moves on.
    std::vector<Token> t_;
    size_t p_ = 0;
    int nesting_ = 0;  // primaries open on the stack
    // Belongs to the caller. After an error it holds whatever was parsed before the throw.
    Script& out_;
    std::string mainName_, baseDir_;
};

}  // namespace

// Preprocesses the complete text first, then parses it, so a lexical error anywhere is reported
// before any error of the grammar. The same name goes to both stages, because the parser
// recognises the main script's tokens by it.
Script parseScriptText(std::string_view text, const std::string& name, const std::string& baseDir)
{
    Script s;
    Preprocessor pp;
    std::vector<Token> toks = pp.run(text, name, baseDir);
    Parser(std::move(toks), s, name, baseDir).parse();
    // Included files go in front of the bitmaps, icons and cursors that the parser recorded. The
    // main script itself is not added.
    s.dependencies.insert(s.dependencies.begin(), pp.includes().begin(), pp.includes().end());
    return s;
}

// Opens the script and passes its own path as the name used in messages. For a bare app.rc the
// parent path is empty, so the files it names are looked up from the working directory.
Script parseScript(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error(path, 0, "cannot open the resource script");
    std::ostringstream ss;
    ss << in.rdbuf();
    return parseScriptText(ss.str(), path, fs::path(path).parent_path().string());
}

}  // namespace win16::rc
