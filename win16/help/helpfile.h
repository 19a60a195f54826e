// The layer's help file: plain text with topics numbered by context.
//
//   VORNHELP 1                 first line: the mark of a help file
//   = 300 Contents             a topic: context number and title
//   == Heading                 a heading inside the topic
//   text ...                   paragraphs, ended by a blank line
//   * item                     a list item (indented lines continue it)
//       preformatted           a line indented by four blanks, kept as it is
//
// Inside text, [words](310) links to topic 310 and `text` is set as code.
// The first topic of the file is its contents page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win16::help {

struct Link {
    long context = 0;
    int line = 0;  // where it stands in the file
};

struct Topic {
    long context = 0;
    std::string title;
    std::string html;  // the body, ready for a rich-text view
    std::string text;  // the body as plain text, for searching and tests
    std::vector<Link> links;
};

class HelpFile {
public:
    // Parses a whole file; false with a message naming the line otherwise.
    bool parse(std::string_view data, std::string& error);
    bool load(const std::string& path, std::string& error);

    const std::vector<Topic>& topics() const { return topics_; }
    const Topic* find(long context) const;
    const Topic* contents() const { return topics_.empty() ? nullptr : &topics_.front(); }

    // Links whose context no topic has, as "line N: no topic M" texts.
    std::vector<std::string> brokenLinks() const;

private:
    std::vector<Topic> topics_;
};

// The HTML of a text run: escapes, links as "topic:N" anchors, `code`.
std::string inlineHtml(std::string_view text, std::vector<Link>* links, int line);

}  // namespace win16::help
