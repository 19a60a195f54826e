// Reading the help file into topics of HTML.
#include "help/helpfile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace win16::help {
namespace {

// The first line must equal this in full once a byte order mark and trailing blanks are cut; parse
// refuses a longer or shorter line.
constexpr std::string_view kMark = "VORNHELP 1";

void escapeInto(std::string& out, char c)
{
    switch (c) {
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '&': out += "&amp;"; break;
    case '"': out += "&quot;"; break;
    default: out += c;
    }
}

std::string escaped(std::string_view s)
{
    std::string out;
    for (char c : s)
        escapeInto(out, c);
    return out;
}

// Cutting '\r' makes CRLF files parse like LF files, and a line of nothing but blanks becomes
// empty and so counts as a blank line.
std::string_view trimRight(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A topic's body as it is collected: one block at a time.
class BodyWriter {
public:
    // Keeps a reference into the topics_ vector, so the writer is usable only until that vector
    // grows; parse closes the old writer before it adds a topic and then makes a new one.
    BodyWriter(Topic& t) : topic_(t) {}

    // Successive lines run together with one blank between them. In a list the mode stays List, so
    // an unindented line directly after an item joins that item instead of starting a paragraph.
    void text(std::string_view line, int lineNo)
    {
        if (mode_ == Mode::Pre || mode_ == Mode::None) {
            close();
            topic_.html += "<p>";
            mode_ = Mode::Para;
        } else {
            topic_.html += ' ';
            topic_.text += ' ';
        }
        add(line, lineNo);
    }
    // The "</li>" of an item is written late, by the next item or by close(), because continuation
    // lines may still follow.
    void item(std::string_view line, int lineNo)
    {
        if (mode_ != Mode::List) {
            close();
            topic_.html += "<ul>";
            mode_ = Mode::List;
        } else {
            topic_.html += "</li>";
        }
        topic_.html += "<li>";
        topic_.text += "\n* ";
        add(line, lineNo);
    }
    void continuation(std::string_view line, int lineNo)
    {
        topic_.html += ' ';
        topic_.text += ' ';
        add(line, lineNo);
    }
    // The newline goes before every line but the first, so the block has none at its end. The line
    // is escaped only: backticks and brackets stay as they are.
    void pre(std::string_view line)
    {
        if (mode_ != Mode::Pre) {
            close();
            topic_.html += "<pre>";
            mode_ = Mode::Pre;
        } else {
            topic_.html += '\n';
        }
        topic_.html += escaped(line);
        topic_.text += '\n';
        topic_.text += line;
    }
    void heading(std::string_view line, int lineNo)
    {
        close();
        topic_.html += "<h3>" + inlineHtml(line, &topic_.links, lineNo) + "</h3>";
        topic_.text += '\n';
        topic_.text += line;
        topic_.text += '\n';
    }
    void blank()
    {
        // A blank line inside preformatted text belongs to it.
        if (mode_ == Mode::Pre)
            pendingBlankPre_++;
        else
            close();
    }
    // Must run before pre(). Two blank lines between "a" and "b" give two newlines here and a
    // third from pre(), so two empty lines show. When something else follows the block, close()
    // drops the count instead, and blanks at the end of a block vanish.
    void preAfterBlanks()
    {
        for (; pendingBlankPre_ > 0; pendingBlankPre_--)
            topic_.html += '\n', topic_.text += '\n';
    }
    bool inPre() const { return mode_ == Mode::Pre; }
    bool inList() const { return mode_ == Mode::List; }
    // Harmless when nothing is open: with mode None it adds neither a tag nor a newline, so blank
    // lines in a row leave no trace.
    void close()
    {
        pendingBlankPre_ = 0;
        switch (mode_) {
        case Mode::Para: topic_.html += "</p>"; break;
        case Mode::List: topic_.html += "</li></ul>"; break;
        case Mode::Pre: topic_.html += "</pre>"; break;
        case Mode::None: break;
        }
        if (mode_ != Mode::None)
            topic_.text += '\n';
        mode_ = Mode::None;
    }

private:
    enum class Mode { None, Para, List, Pre };
    void add(std::string_view line, int lineNo)
    {
        topic_.html += inlineHtml(line, &topic_.links, lineNo);
        // Plain text: the link words without their target.
        std::vector<Link> ignored;
        std::string plain;
        // Drops backticks and link targets: "see [the list](310)" becomes "see the list". A '['
        // without a following "](" and ')' is kept as an ordinary character.
        for (size_t i = 0; i < line.size(); i++) {
            if (line[i] == '`')
                continue;
            if (line[i] == '[') {
                size_t close = line.find("](", i);
                size_t end = close == std::string_view::npos ? close : line.find(')', close);
                if (end != std::string_view::npos) {
                    plain += line.substr(i + 1, close - i - 1);
                    i = end;
                    continue;
                }
            }
            plain += line[i];
        }
        topic_.text += plain;
    }
    Topic& topic_;
    Mode mode_ = Mode::None;
    int pendingBlankPre_ = 0;
};

// Takes digits only, so a sign or a blank is refused and a context is never negative. Nine digits
// at most keep the value up to 999999999, which fits a 32-bit long. out is untouched on failure.
bool parseContext(std::string_view s, long& out)
{
    if (s.empty() || s.size() > 9)
        return false;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

}  // namespace

// Walks the text once, switching code on and off at each backtick. Brackets inside code are not
// links. links may be null when the caller wants only the HTML.
std::string inlineHtml(std::string_view text, std::vector<Link>* links, int line)
{
    std::string out;
    bool code = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '`') {
            out += code ? "</code>" : "<code>";
            code = !code;
            continue;
        }
        if (c == '[' && !code) {
            // For "[list](310)" i is 0, mid 5 and end 10, so the target is the 3 characters from 7
            // and the words are the 4 from 1. If the target is not a context number, the '[' falls
            // through and is written as plain text.
            size_t mid = text.find("](", i);
            size_t end = mid == std::string_view::npos ? mid : text.find(')', mid);
            long ctx = 0;
            if (end != std::string_view::npos && parseContext(text.substr(mid + 2, end - mid - 2), ctx)) {
                out += "<a href=\"topic:" + std::to_string(ctx) + "\">";
                out += escaped(text.substr(i + 1, mid - i - 1));
                out += "</a>";
                if (links)
                    links->push_back({ctx, line});
                i = end;
                continue;
            }
        }
        escapeInto(out, c);
    }
    // A code run left open ends with its text, so the tag cannot spill into what follows.
    if (code)
        out += "</code>";
    return out;
}

// Reads line by line, each topic line starting a new BodyWriter that the following lines feed. The
// old topics go first and fail() clears the new ones, so after a failure the file has no topics at
// all.
bool HelpFile::parse(std::string_view data, std::string& error)
{
    topics_.clear();
    std::set<long> seen;
    Topic* topic = nullptr;
    std::optional<BodyWriter> body;
    int lineNo = 0;
    size_t pos = 0;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNo) + ": " + what;
        topics_.clear();
        return false;
    };
    // The <= lets empty data through as one empty line, which then fails the mark test. After a
    // last line without '\n', pos becomes size + 1 and ends the loop.
    while (pos <= data.size()) {
        size_t nl = data.find('\n', pos);
        std::string_view raw = data.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? data.size() + 1 : nl + 1;
        lineNo++;
        std::string_view line = trimRight(raw);
        if (lineNo == 1) {
            if (line.substr(0, 3) == "\xEF\xBB\xBF")
                line.remove_prefix(3);
            if (line != kMark)
                return fail("this is not a help file of this system (it must begin with \"" +
                            std::string(kMark) + "\")");
            continue;
        }
        // A heading's "== " does not match here, since its second character is '='.
        if (line.substr(0, 2) == "= ") {
            std::string_view rest = line.substr(2);
            size_t sp = rest.find(' ');
            long ctx = 0;
            if (!parseContext(rest.substr(0, sp), ctx))
                return fail("a topic needs a context number: \"" + std::string(line) + "\"");
            if (!seen.insert(ctx).second)
                return fail("topic " + std::to_string(ctx) + " is defined twice");
            // Has to come before push_back, which may move the topics and leave the writer's
            // reference dangling.
            if (body)
                body->close();
            topics_.push_back({});
            topic = &topics_.back();
            topic->context = ctx;
            topic->title = sp == std::string_view::npos ? std::string() : std::string(rest.substr(sp + 1));
            if (topic->title.empty())
                topic->title = "Topic " + std::to_string(ctx);
            body.emplace(*topic);
            continue;
        }
        if (!topic) {
            if (line.empty())
                continue;
            return fail("text before the first topic");
        }
        // The order matters. The list test precedes the four-blank test, so a deeply indented line
        // under an item continues it; after a blank line has closed the list, the same line is
        // preformatted. As line is not empty here, it has a character past its indent, and
        // substr(4) stays in range.
        if (line.empty()) {
            body->blank();
        } else if (body->inList() && raw.substr(0, 2) == "  ") {
            body->continuation(line.substr(line.find_first_not_of(' ')), lineNo);
        } else if (raw.substr(0, 4) == "    ") {
            body->preAfterBlanks();
            body->pre(line.substr(4));
        } else if (line.substr(0, 3) == "== ") {
            body->heading(line.substr(3), lineNo);
        } else if (line.substr(0, 2) == "* ") {
            body->item(line.substr(2), lineNo);
        } else {
            body->text(line, lineNo);
        }
    }
    if (body)
        body->close();
    if (topics_.empty())
        return fail("the file has no topics");
    return true;
}

// If the file cannot be opened, the topics already held stay; if parsing fails, they are gone.
bool HelpFile::load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Cannot open the help file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    if (!parse(all.str(), error)) {
        error = "The help file " + path + " cannot be read (" + error + ")";
        return false;
    }
    return true;
}

// parse refuses duplicate contexts, so the first match is the only one. The pointer holds until
// the next parse.
const Topic* HelpFile::find(long context) const
{
    for (const Topic& t : topics_)
        if (t.context == context)
            return &t;
    return nullptr;
}

// Gives one entry per link, so a missing topic linked from three places is listed three times.
std::vector<std::string> HelpFile::brokenLinks() const
{
    std::vector<std::string> out;
    for (const Topic& t : topics_)
        for (const Link& l : t.links)
            if (!find(l.context))
                out.push_back("line " + std::to_string(l.line) + ": no topic " + std::to_string(l.context));
    return out;
}

}  // namespace win16::help
