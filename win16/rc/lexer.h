// The resource script's small preprocessor and tokenizer: comments,
// #include, #define of numeric constants, conditionals, and the tokens of
// the script with every defined name replaced by its value.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace win16::rc {

struct Token {
    enum Kind { End, Ident, Number, String, Punct };
    Kind kind = End;
    std::string text;   // identifier, punctuation, or the decoded string
    int64_t value = 0;  // Number
    std::string file;
    int line = 0;
};

class Preprocessor {
public:
    // Tokens of a whole script (the last one End). Throws Error.
    std::vector<Token> run(std::string_view text, const std::string& name, const std::string& baseDir);
    // Every file read through #include.
    const std::vector<std::string>& includes() const { return includes_; }

private:
    void processFile(std::string_view text, const std::string& name, const std::string& dir,
                     bool headerOnly, int depth);
    void directive(std::string_view line, const std::string& file, int lineNo,
                   const std::string& dir, int depth);
    void tokenizeLine(std::string_view line, const std::string& file, int lineNo,
                      std::vector<Token>& out, int depth);
    bool active() const;
    int64_t evalCondition(std::string_view expr, const std::string& file, int lineNo);

    struct Cond {
        bool taking;     // this branch is taken
        bool anyTaken;   // some branch of this #if was taken
        bool parentOn;   // the enclosing block is active
    };
    std::vector<Cond> conds_;
    std::map<std::string, std::string, std::less<>> defines_;
    std::vector<Token> tokens_;
    std::vector<std::string> includes_;
};

}  // namespace win16::rc
