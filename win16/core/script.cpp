#include "core/script.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace win16 {

namespace {
struct Cursor {
    const std::string& s;
    size_t i = 0;
    void blanks()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
    }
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

struct Spec {
    const char* name;
    ScriptAction::Kind type;
    enum Args { None, Num, NumText, NumOptNum, NumOptText, Text } args;
};

const Spec kSpecs[] = {
    {"wait", ScriptAction::Wait, Spec::Num},
    {"click", ScriptAction::Click, Spec::Num},
    {"menu", ScriptAction::Menu, Spec::Num},
    {"command", ScriptAction::Command, Spec::NumOptText},
    {"scroll", ScriptAction::Scroll, Spec::NumOptNum},
    {"type", ScriptAction::TypeText, Spec::NumText},
    {"pick", ScriptAction::Pick, Spec::NumOptNum},
    {"close", ScriptAction::Close, Spec::None},
    {"box", ScriptAction::Box, Spec::Num},
    {"file", ScriptAction::File, Spec::Text},
    {"filter", ScriptAction::Filter, Spec::Num},
    {"minimize", ScriptAction::Minimize, Spec::None},
    {"restore", ScriptAction::Restore, Spec::None},
    {"snapshot", ScriptAction::Snapshot, Spec::Text},
};
}  // namespace

Script parseScript(const std::string& text)
{
    Script out;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        Cursor c{raw};
        if (c.end() || raw[c.i] == '#')
            continue;
        std::string name = c.word();
        auto fail = [&](const std::string& why) {
            out.errors.push_back("line " + std::to_string(lineNo) + ": " + why);
        };
        const Spec* spec = nullptr;
        for (const auto& s : kSpecs)
            if (name == s.name)
                spec = &s;
        if (!spec) {
            fail("unknown action \"" + name + "\"");
            continue;
        }
        ScriptAction a;
        a.type = spec->type;
        a.line = lineNo;
        a.name = name;
        bool ok = true;
        switch (spec->args) {
        case Spec::None:
            ok = c.end();
            break;
        case Spec::Num:
            ok = number(c.word(), a.a) && c.end();
            break;
        case Spec::NumOptNum:
            ok = number(c.word(), a.a);
            if (ok && !c.end()) {
                ok = number(c.word(), a.b) && c.end();
                a.hasB = true;
            }
            if (ok && a.type == ScriptAction::Pick && !a.hasB)
                ok = false;
            break;
        case Spec::NumOptText:
            ok = number(c.word(), a.a);
            if (ok && !c.end()) {
                a.text = c.rest();
                a.hasText = true;
            }
            break;
        case Spec::NumText:
            ok = number(c.word(), a.a);
            a.text = c.i < raw.size() ? raw.substr(c.i + 1 <= raw.size() ? c.i + 1 : c.i) : "";
            a.hasText = true;
            break;
        case Spec::Text:
            a.text = c.rest();
            a.hasText = true;
            ok = !a.text.empty();
            break;
        }
        if (ok && a.type == ScriptAction::Wait && a.a < 0)
            ok = false;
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
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        Script s;
        s.errors.push_back("cannot read " + path + ": " + std::strerror(errno));
        return s;
    }
    std::ostringstream all;
    all << f.rdbuf();
    return parseScript(all.str());
}

}  // namespace win16
