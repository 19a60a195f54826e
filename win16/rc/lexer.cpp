/*
 * Turns resource script text into one flat token vector for a parser. Preprocessor::run starts
 * processFile, which blanks comments, joins continued lines and hands each line to directive if it
 * starts with '#', or to tokenizeLine if the line is active and the file is not a header. An
 * #include makes directive call processFile again, so nested files share one token list, one set
 * of definitions and one condition stack. Definitions take effect in reading order, so a name must
 * be defined before the line that uses it. Malformed input throws Error with a file and line,
 * which ends the run.
 */
#include "rc/lexer.h"

#include <cstdint>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "rc/rc.h"

namespace win16::rc {

namespace fs = std::filesystem;

namespace {

// The cast matters: the <cctype> functions have undefined behaviour for a negative char, which a
// byte above 127 can be.
bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// A dot counts as part of a name, so an unquoted app.bmp becomes one Ident token. The same rule
// makes tokenizeLine reject 1.5 as a bad number.
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// The result points into the caller's text, which must outlive it.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Removes // and /* */ comments outside string literals, keeping newlines
// so that line numbers stay right.
std::string stripComments(std::string_view text, const std::string& file)
{
    std::string out;
    // No branch below writes more characters than it reads, so this one reservation is enough.
    out.reserve(text.size());
    int line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            // a string runs to the closing quote; "" is a quote inside it
            out += c;
            for (++i; i < text.size() && text[i] != '\n'; ++i) {
                out += text[i];
                // An escaped pair is copied whole, so that \" does not look like the closing
                // quote. Otherwise the // in "a\"//b" would be cut off as a comment.
                if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
                    out += text[++i];
                } else if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"')
                        out += text[++i];
                    else
                        break;
                }
            }
            // A string left open ends with its line, so one missing quote cannot swallow the lines
            // after it. readString reports it when the line is tokenized.
            if (i < text.size() && text[i] == '\n') {
                out += '\n';
                ++line;
            }
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            // The loop stopped on the newline, and the outer ++i will step over it, so it has to
            // be written here.
            if (i < text.size()) {
                out += '\n';
                ++line;
            }
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            int start = line;
            size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos)
                throw Error(file, start, "unterminated comment");
            for (size_t j = i; j < end; ++j)
                if (text[j] == '\n') {
                    out += '\n';
                    ++line;
                }
            out += ' ';
            // Leaves i on the closing '/', which the outer ++i then passes.
            i = end + 1;
        } else {
            if (c == '\n')
                ++line;
            out += c;
        }
    }
    return out;
}

// False means that the file could not be opened; out is then left as it was.
bool readFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// The answer becomes processFile's headerOnly flag. The extension is compared in lower case, so
// DEFS.H counts too.
bool isHeader(const std::string& path)
{
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".h" || ext == ".hpp" || ext == ".hh";
}

// Decodes a string literal starting at s[i] == '"'; i ends after it.
std::string readString(std::string_view s, size_t& i, const std::string& file, int line)
{
    std::string out;
    for (++i;; ++i) {
        if (i >= s.size())
            throw Error(file, line, "unterminated string");
        char c = s[i];
        if (c == '"') {
            // A doubled quote is one quote in the text: "a""b" decodes to a"b.
            if (i + 1 < s.size() && s[i + 1] == '"') {
                out += '"';
                ++i;
                continue;
            }
            ++i;
            return out;
        }
        // A backslash with nothing after it is kept as text; the next round then finds the end of
        // the input and throws.
        if (c != '\\' || i + 1 >= s.size()) {
            out += c;
            continue;
        }
        char e = s[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case '\'': out += '\''; break;
        case 'x': case 'X': {
            // At most two digits are read, so the value fits a byte and "\x41B" is 'A' followed by
            // 'B'.
            int v = 0, n = 0;
            while (n < 2 && i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))) {
                char h = s[++i];
                v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
                ++n;
            }
            if (n == 0)
                throw Error(file, line, "\\x without hex digits in string");
            out += static_cast<char>(v);
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                // Up to three octal digits count: "\101" goes 1, 8, 65 and gives 'A'.
                int v = e - '0', n = 1;
                while (n < 3 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7') {
                    v = v * 8 + (s[++i] - '0');
                    ++n;
                }
                out += static_cast<char>(v);
            } else {
                // an unknown escape stands for itself, backslash included
                out += '\\';
                out += e;
            }
        }
    }
}

}  // namespace

std::vector<Token> Preprocessor::run(std::string_view text, const std::string& name,
                                     const std::string& baseDir)
{
    // Tokens were moved out by an earlier run, and conditions may be left from one that threw, so
    // both start empty. defines_ and includes_ are not cleared: a second run on the same object
    // still sees the earlier names.
    tokens_.clear();
    conds_.clear();
    processFile(text, name, baseDir, false, 0);
    // The closing End token lets a reader look at the current token without checking for the end
    // of the vector. It takes the line of the last real token, so that an error at the end of the
    // script points near its text.
    Token end;
    end.kind = Token::End;
    end.file = name;
    end.line = tokens_.empty() ? 1 : tokens_.back().line;
    tokens_.push_back(end);
    return std::move(tokens_);
}

// Looking at the innermost condition is enough, because parentOn recorded the state of all the
// outer ones when it was pushed.
bool Preprocessor::active() const { return conds_.empty() || (conds_.back().taking && conds_.back().parentOn); }

void Preprocessor::processFile(std::string_view raw, const std::string& name, const std::string& dir,
                               bool headerOnly, int depth)
{
    // Stops a file that includes itself without a guard.
    if (depth > 16)
        throw Error(name, 1, "#include nested too deeply");
    // Conditions must balance within each file: the stack has to be as deep at the end as it was
    // here.
    size_t condDepth = conds_.size();
    std::string text = stripComments(raw, name);
    std::string_view rest = text;
    int lineNo = 0;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string line(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        ++lineNo;
        // Tokens and errors of a joined line carry the number of its first physical line.
        int first = lineNo;
        // a backslash at the end of a line continues it
        while (!line.empty() && line.back() == '\\' && !rest.empty()) {
            line.pop_back();
            nl = rest.find('\n');
            line += rest.substr(0, nl);
            rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
            ++lineNo;
        }
        // Files are read in binary mode, so a CRLF line still has its '\r' here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string_view t = trim(line);
        // Directives are handled even in an inactive block, because nested #if and #endif must
        // still be counted. Ordinary lines of a header are dropped: C declarations would stop
        // tokenizeLine at the first ';'.
        if (!t.empty() && t.front() == '#')
            directive(t.substr(1), name, first, dir, depth);
        else if (active() && !headerOnly)
            tokenizeLine(line, name, first, tokens_, 0);
    }
    if (conds_.size() != condDepth)
        throw Error(name, lineNo, "#if without #endif");
}

void Preprocessor::directive(std::string_view line, const std::string& file, int lineNo,
                             const std::string& dir, int depth)
{
    line = trim(line);
    size_t n = 0;
    while (n < line.size() && identChar(line[n]))
        ++n;
    std::string_view word = line.substr(0, n);
    std::string_view arg = trim(line.substr(n));
    // Takes the leading name of a directive's argument and ignores what follows it, so "#ifdef
    // NAME text" tests NAME.
    auto nameOf = [&](std::string_view a) {
        size_t k = 0;
        while (k < a.size() && identChar(a[k]))
            ++k;
        if (k == 0 || !identStart(a[0]))
            throw Error(file, lineNo, "#" + std::string(word) + " needs a name");
        return std::string(a.substr(0, k));
    };

    if (word == "if" || word == "ifdef" || word == "ifndef") {
        bool on = active();
        bool take = false;
        // Inside an inactive block the condition is not evaluated, so a bad expression there
        // raises no error. The entry is still pushed, to pair with its #endif.
        if (on) {
            if (word == "if")
                take = evalCondition(arg, file, lineNo) != 0;
            else
                take = (defines_.count(nameOf(arg)) != 0) == (word == "ifdef");
        }
        // The fields are taking, anyTaken and parentOn, in that order.
        conds_.push_back({take, take, on});
        return;
    }
    if (word == "elif" || word == "else") {
        if (conds_.empty())
            throw Error(file, lineNo, "#" + std::string(word) + " without #if");
        Cond& c = conds_.back();
        bool take = false;
        // Once a branch was taken, later ones are off and their expressions are not evaluated.
        // With #if 1, #elif 1, #else, only the first block is read.
        if (c.parentOn && !c.anyTaken)
            take = word == "else" || evalCondition(arg, file, lineNo) != 0;
        c.taking = take;
        c.anyTaken = c.anyTaken || take;
        return;
    }
    if (word == "endif") {
        if (conds_.empty())
            throw Error(file, lineNo, "#endif without #if");
        conds_.pop_back();
        return;
    }
    // From here on, directives have effects beyond the condition stack, so a skipped block must
    // not reach them.
    if (!active())
        return;
    if (word == "define") {
        std::string name = nameOf(arg);
        // Only a '(' directly after the name marks a function-like macro. "#define A (1)" leaves "
        // (1)", whose leading space makes it an ordinary value.
        std::string_view body = arg.substr(name.size());
        if (!body.empty() && body.front() == '(')
            return;  // a function-like macro: of no use in a resource script
        // The value stays text and is tokenized at each use. It may therefore mention names that
        // are defined later, and an error in it is reported at the line that uses it.
        defines_[name] = std::string(trim(body));
    } else if (word == "undef") {
        defines_.erase(nameOf(arg));
    } else if (word == "include") {
        bool angle = !arg.empty() && arg.front() == '<';
        char close = angle ? '>' : '"';
        if (arg.empty() || (arg.front() != '"' && !angle))
            throw Error(file, lineNo, "#include needs \"file\" or <file>");
        size_t end = arg.find(close, 1);
        if (end == std::string_view::npos)
            throw Error(file, lineNo, "#include: missing closing " + std::string(1, close));
        std::string inc(arg.substr(1, end - 1));
        // Both forms look relative to the including file's directory. An absolute name replaces
        // that directory, as path's operator/ does.
        fs::path path = fs::path(dir) / inc;
        std::string content;
        if (!readFile(path.string(), content)) {
            // the platform headers: their constants are built in
            if (angle)
                return;
            throw Error(file, lineNo, "cannot open include file \"" + inc + "\"");
        }
        std::string p = path.lexically_normal().string();
        // Recorded on every inclusion, so a file included twice is listed twice.
        includes_.push_back(p);
        // The normalized path becomes the file name in the tokens, which lets the parser find
        // files relative to the included script.
        processFile(content, p, path.parent_path().string(), isHeader(p), depth + 1);
    } else if (word == "pragma" || word == "line") {
        // nothing to do
    } else if (word == "error") {
        throw Error(file, lineNo, "#error " + std::string(arg));
    } else {
        throw Error(file, lineNo, "unknown directive #" + std::string(word));
    }
}

void Preprocessor::tokenizeLine(std::string_view s, const std::string& file, int lineNo,
                                std::vector<Token>& out, int depth)
{
    // Depth counts expansions inside expansions. "#define A A" would otherwise recurse without
    // end; a chain of more than 32 names is refused as well.
    if (depth > 32)
        throw Error(file, lineNo, "#define refers to itself");
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token t;
        t.file = file;
        t.line = lineNo;
        if (c == '"') {
            t.kind = Token::String;
            t.text = readString(s, i, file, lineNo);
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t start = i;
            int base = 10;
            // Only the 0x prefix changes the base; 010 reads as decimal 10.
            if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                base = 16;
                i += 2;
            }
            size_t digits = i;
            while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])) &&
                   (base == 16 || std::isdigit(static_cast<unsigned char>(s[i]))))
                ++i;
            // Reached for a bare 0x, since a decimal number starts with a digit.
            if (i == digits)
                throw Error(file, lineNo, "bad number \"" + std::string(s.substr(start, i - start + 1)) + "\"");
            t.kind = Token::Number;
            try {
                t.value = std::stoll(std::string(s.substr(digits, i - digits)), nullptr, base);
            } catch (const std::out_of_range&) {
                throw Error(file, lineNo, "number too large \"" + std::string(s.substr(start, i - start)) + "\"");
            }
            // The suffixes are accepted and do not change the value, but stay in the text: 0x10L
            // has the value 16 and the text "0x10L".
            while (i < s.size() && (s[i] == 'L' || s[i] == 'l' || s[i] == 'U' || s[i] == 'u'))
                ++i;
            // A letter or dot stuck to a number is an error, so 12ab does not split into 12 and
            // ab.
            if (i < s.size() && identChar(s[i]))
                throw Error(file, lineNo, "bad number \"" + std::string(s.substr(start, i - start + 1)) + "\"");
            t.text = std::string(s.substr(start, i - start));
        } else if (identStart(c)) {
            size_t start = i;
            while (i < s.size() && identChar(s[i]))
                ++i;
            t.kind = Token::Ident;
            t.text = std::string(s.substr(start, i - start));
            auto d = defines_.find(t.text);
            if (d != defines_.end()) {
                // The value's tokens replace the name and take the file and line of the use. A
                // name defined as nothing adds no token.
                tokenizeLine(d->second, file, lineNo, out, depth + 1);
                continue;
            }
        } else {
            static const std::string_view two[] = {"<<", ">>", "&&", "||", "==", "!=", "<=", ">="};
            t.kind = Token::Punct;
            t.text = std::string(1, c);
            // Pairs win over single characters, so "||" is one token and does not match a parser's
            // test for "|".
            for (std::string_view op : two)
                if (s.substr(i, 2) == op)
                    t.text = std::string(op);
            if (std::string_view("{},|&+-*/~()!^<>=%").find(c) == std::string_view::npos)
                throw Error(file, lineNo, "unexpected character '" + std::string(1, c) + "'");
            i += t.text.size();
        }
        out.push_back(std::move(t));
    }
}

// #if: integers, defined(NAME), and the C operators; unknown names are 0.
int64_t Preprocessor::evalCondition(std::string_view expr, const std::string& file, int lineNo)
{
    // replace defined(X) / defined X before the names are expanded
    std::string text;
    // If X is defined as 3, expanding first would turn defined(X) into defined(3) and lose the
    // name. The checks on both sides keep a longer name such as undefined1 from matching.
    for (size_t i = 0; i < expr.size();) {
        if (expr.substr(i, 7) == "defined" && (i + 7 == expr.size() || !identChar(expr[i + 7])) &&
            (i == 0 || !identChar(expr[i - 1]))) {
            size_t j = i + 7;
            while (j < expr.size() && (expr[j] == ' ' || expr[j] == '\t'))
                ++j;
            bool paren = j < expr.size() && expr[j] == '(';
            if (paren)
                ++j;
            while (j < expr.size() && (expr[j] == ' ' || expr[j] == '\t'))
                ++j;
            size_t k = j;
            while (k < expr.size() && identChar(expr[k]))
                ++k;
            text += defines_.count(std::string(expr.substr(j, k - j))) ? " 1 " : " 0 ";
            if (paren) {
                while (k < expr.size() && expr[k] != ')')
                    ++k;
                ++k;
            }
            i = k;
        } else {
            text += expr[i++];
        }
    }
    std::vector<Token> toks;
    tokenizeLine(text, file, lineNo, toks, 0);
    size_t p = 0;
    auto peek = [&](std::string_view op) {
        return p < toks.size() && toks[p].kind == Token::Punct && toks[p].text == op;
    };
    auto fail = [&]() -> int64_t { throw Error(file, lineNo, "bad #if expression"); };
    struct Op {
        std::string_view op;
        int prec;
    };
    // A higher prec binds tighter. binary compares these levels, so a new operator needs an entry
    // here and a branch in its chain.
    static const Op ops[] = {{"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4}, {"&", 5}, {"==", 6},
                             {"!=", 6}, {"<", 7}, {">", 7}, {"<=", 7}, {">=", 7}, {"<<", 8},
                             {">>", 8}, {"+", 9}, {"-", 9}, {"*", 10}, {"/", 10}, {"%", 10}};
    std::function<int64_t(int)> binary;
    std::function<int64_t()> unary;
    // Each parenthesis and prefix operator is one call deeper: the depth is
    // bounded, so that no input can run the stack out.
    int nesting = 0;
    // The counter is not restored when inner throws. That does no harm, as the exception abandons
    // this whole evaluation.
    auto nested = [&](auto&& inner) -> int64_t {
        if (++nesting > kMaxExpressionNesting)
            throw Error(file, lineNo, "#if expression nested more than " + std::to_string(kMaxExpressionNesting) +
                                          " deep");
        int64_t v = inner();
        --nesting;
        return v;
    };
    // Reads one operand. Prefix operators call unary again and not binary, so they bind tighter
    // than any binary operator: -1 + 2 is 1.
    unary = [&]() -> int64_t {
        if (p >= toks.size())
            return fail();
        const Token& t = toks[p++];
        if (t.kind == Token::Number)
            return t.value;
        if (t.kind == Token::Ident)
            return 0;
        if (t.text == "(") {
            int64_t v = nested([&] { return binary(1); });
            if (!peek(")"))
                return fail();
            ++p;
            return v;
        }
        if (t.text == "!") return !nested(unary);
        if (t.text == "~") return ~nested(unary);
        if (t.text == "-") return int64_t(0 - uint64_t(nested(unary)));  // wraps, as the sums below
        if (t.text == "+") return nested(unary);
        return fail();
    };
    // Precedence climbing: it reads an operand, then folds in operators whose level is at least
    // minPrec. In 1 + 2 * 3 the right side of '+' is read at level 10, takes the whole 2 * 3, and
    // the result is 7.
    binary = [&](int minPrec) -> int64_t {
        int64_t lhs = unary();
        for (;;) {
            const Op* found = nullptr;
            if (p < toks.size() && toks[p].kind == Token::Punct)
                for (const Op& o : ops)
                    if (toks[p].text == o.op && o.prec >= minPrec)
                        found = &o;
            if (!found)
                return lhs;
            ++p;
            // Asking for one level higher makes equal operators group to the left: 8 - 3 - 2 gives
            // 5, then 3.
            int64_t rhs = binary(found->prec + 1);
            std::string_view o = found->op;
            if ((o == "/" || o == "%") && rhs == 0)
                throw Error(file, lineNo, "division by zero in #if");
            // The quotient would be 2^63, one more than int64_t holds, and the C++ division would
            // be undefined.
            if ((o == "/" || o == "%") && rhs == -1 && lhs == INT64_MIN)
                throw Error(file, lineNo, "division overflows in #if");
            // Shifting a 64-bit value by a negative count or by 64 and more is undefined in C++.
            if ((o == "<<" || o == ">>") && (rhs < 0 || rhs > 63))
                throw Error(file, lineNo, "shift count out of range in #if");
            // Sums, differences, products and left shifts wrap around in 64
            // bits rather than overflow.
            const uint64_t a = uint64_t(lhs), b = uint64_t(rhs);
            if (o == "||") lhs = lhs || rhs;
            else if (o == "&&") lhs = lhs && rhs;
            else if (o == "|") lhs |= rhs;
            else if (o == "^") lhs ^= rhs;
            else if (o == "&") lhs &= rhs;
            else if (o == "==") lhs = lhs == rhs;
            else if (o == "!=") lhs = lhs != rhs;
            else if (o == "<") lhs = lhs < rhs;
            else if (o == ">") lhs = lhs > rhs;
            else if (o == "<=") lhs = lhs <= rhs;
            else if (o == ">=") lhs = lhs >= rhs;
            else if (o == "<<") lhs = int64_t(a << b);
            else if (o == ">>") lhs >>= rhs;
            else if (o == "+") lhs = int64_t(a + b);
            else if (o == "-") lhs = int64_t(a - b);
            else if (o == "*") lhs = int64_t(a * b);
            else if (o == "/") lhs /= rhs;
            else lhs %= rhs;
        }
    };
    int64_t v = binary(1);
    // Tokens left over mean that two operands stood side by side, as in "1 2".
    if (p != toks.size())
        return fail();
    return v;
}

}  // namespace win16::rc
