/*
 * Turns an automation script into a list of actions and a list of error messages. Loading checks
 * the file, gathers its bytes and hands them to the parser, which looks up the first word of a
 * line in a table and reads the arguments in the shape given there. A bad line adds an error and
 * parsing goes on, while a file that cannot be read gives one error and no actions.
 */
#include "core/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace win16 {

namespace {
// The longest script read: far more than any run needs.
constexpr size_t kMaxScriptBytes = size_t(16) << 20;

// Closes the descriptor on whichever return leaves loadScript. A copy would close it a second
// time, so keep a single owner.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A reading position in one line. It refers to the string without copying it, so the line must
// outlive the cursor.
struct Cursor {
    const std::string& s;
    size_t i = 0;
    void blanks()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
    }
    // Stops on the blank behind the word without consuming it, which the NumText case relies on.
    // At the end of the line it gives an empty string.
    std::string word()
    {
        blanks();
        size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        return s.substr(start, i - start);
    }
    bool end()
    {
        blanks();
        return i >= s.size();
    }
    std::string rest()
    {
        blanks();
        return s.substr(i);
    }
};

// Accepts a signed decimal that fills the whole word and leaves `out` alone on failure. The empty
// word is refused first because strtol would give 0 for it without an error; "12x" fails on the
// leftover x, and a value too large for a long fails on errno.
bool number(const std::string& w, long& out)
{
    if (w.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(w.c_str(), &end, 10);
    if (errno || *end)
        return false;
    out = v;
    return true;
}

struct Syntax {
    const char* name;
    ScriptAction::Kind type;
    enum Args { None, Num, NumText, NumOptNum, NumOptText, Text } args;
};

const Syntax kSyntaxes[] = {
    {"wait", ScriptAction::Wait, Syntax::Num},
    {"click", ScriptAction::Click, Syntax::Num},
    {"menu", ScriptAction::Menu, Syntax::Num},
    {"command", ScriptAction::Command, Syntax::NumOptText},
    {"scroll", ScriptAction::Scroll, Syntax::NumOptNum},
    {"type", ScriptAction::TypeText, Syntax::NumText},
    {"pick", ScriptAction::Pick, Syntax::NumOptNum},
    {"close", ScriptAction::Close, Syntax::None},
    {"box", ScriptAction::Box, Syntax::Num},
    {"file", ScriptAction::File, Syntax::Text},
    {"filter", ScriptAction::Filter, Syntax::Num},
    {"minimize", ScriptAction::Minimize, Syntax::None},
    {"restore", ScriptAction::Restore, Syntax::None},
    {"snapshot", ScriptAction::Snapshot, Syntax::Text},
};
}  // namespace

Script parseScript(const std::string& text)
{
    Script out;
    int lineNo = 0;
    // A last line without a newline is still parsed, and a newline at the very end starts no
    // further line.
    for (size_t start = 0; start < text.size();) {
        const size_t nl = text.find('\n', start);
        std::string raw = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        start = nl == std::string::npos ? text.size() : nl + 1;
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        Cursor c{raw};
        // end() has already moved the cursor past the blanks, so an indented # also starts a
        // comment.
        if (c.end() || raw[c.i] == '#')
            continue;
        std::string name = c.word();
        auto fail = [&](const std::string& why) {
            out.errors.push_back("line " + std::to_string(lineNo) + ": " + why);
        };
        const Syntax* syntax = nullptr;
        for (const auto& s : kSyntaxes)
            if (name == s.name)
                syntax = &s;
        if (!syntax) {
            fail("unknown action \"" + name + "\"");
            continue;
        }
        ScriptAction a;
        a.type = syntax->type;
        a.line = lineNo;
        a.name = name;
        bool ok = true;
        switch (syntax->args) {
        case Syntax::None:
            ok = c.end();
            break;
        case Syntax::Num:
            ok = number(c.word(), a.a) && c.end();
            break;
        case Syntax::NumOptNum:
            ok = number(c.word(), a.a);
            if (ok && !c.end()) {
                ok = number(c.word(), a.b) && c.end();
                a.hasB = true;
            }
            // Pick shares its shape with scroll, but its second number is required.
            if (ok && a.type == ScriptAction::Pick && !a.hasB)
                ok = false;
            break;
        case Syntax::NumOptText:
            ok = number(c.word(), a.a);
            if (ok && !c.end()) {
                a.text = c.rest();
                a.hasText = true;
            }
            break;
        case Syntax::NumText:
            ok = number(c.word(), a.a);
            // Exactly one separator is dropped and any further blanks belong to the text: "type 5
            // ab", with two blanks, gives " ab". With nothing behind the number the text is empty,
            // which is allowed.
            a.text = c.i < raw.size() ? raw.substr(c.i + 1 <= raw.size() ? c.i + 1 : c.i) : "";
            a.hasText = true;
            break;
        case Syntax::Text:
            a.text = c.rest();
            a.hasText = true;
            ok = !a.text.empty();
            break;
        }
        if (ok && a.type == ScriptAction::Wait && a.a < 0)
            ok = false;
        // Only the exact word counts, so a file of that name has to be written another way, such
        // as "./cancel".
        if (ok && a.type == ScriptAction::File && a.text == "cancel")
            a.type = ScriptAction::FileCancel;
        if (!ok) {
            fail("bad arguments for \"" + name + "\": " + raw);
            continue;
        }
        out.actions.push_back(std::move(a));
    }
    return out;
}

Script loadScript(const std::string& path)
{
    Script s;
    auto refuse = [&](const std::string& why) {
        s.errors.push_back("cannot read " + path + ": " + why);
        return s;
    };
    // Opened without waiting, so a FIFO is refused instead of hanging the
    // start; only a regular file of a bounded size is read.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    int fd = file.fd;
    if (fd < 0)
        return refuse(std::strerror(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return refuse(std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return refuse("it is a folder");
    if (!S_ISREG(st.st_mode))
        return refuse("it is not a regular file");
    const std::string tooLong = "it is longer than " + std::to_string(kMaxScriptBytes >> 20) + " MB";
    if (st.st_size > off_t(kMaxScriptBytes))
        return refuse(tooLong);
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(std::strerror(errno));
        if (n == 0)
            break;
        // Checked again while reading, because the file may have grown since fstat gave its size.
        if (text.size() + size_t(n) > kMaxScriptBytes)
            return refuse(tooLong);
        text.append(buf, size_t(n));
    }
    return parseScript(text);
}

}  // namespace win16
