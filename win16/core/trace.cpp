/*
 * Writes timed event lines to a file or to standard error. open() picks the target, event() stamps
 * each line with the layer's clock, and close() drops the target, after which events are ignored
 * until the next open().
 */
#include "trace.h"

#include "clock.h"

namespace win16 {

Trace& Trace::instance()
{
    static Trace trace;
    return trace;
}

Trace::~Trace() { close(); }

void Trace::open(const std::string& target)
{
    close();
    if (target.empty())
        return;
    if (target == "-") {
        out_ = stderr;
        // The standard error stream is borrowed, so close() must not fclose it.
        ownsFile_ = false;
    } else {
        out_ = std::fopen(target.c_str(), "w");
        ownsFile_ = out_ != nullptr;
    }
}

void Trace::close()
{
    if (out_ && ownsFile_)
        std::fclose(out_);
    out_ = nullptr;
    ownsFile_ = false;
}

void Trace::event(std::string_view name, std::string_view fields)
{
    if (!out_)
        return;
    std::string line = std::to_string(Clock::instance().now64());
    line += ' ';
    line += name;
    if (!fields.empty()) {
        line += ' ';
        line += fields;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out_);
    // Flushed per event, so lines already written survive a crash of the program.
    std::fflush(out_);
}

std::string Trace::quote(std::string_view text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "\"";
    // Taken as unsigned, so bytes from 0x80 up are not negative and pass through unchanged.
    for (unsigned char c : text) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            // Other control bytes become two hex digits: 0x1B gives \x1B.
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += digits[c >> 4];
                out += digits[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

std::string Trace::hex4(uint32_t v)
{
    char buf[16];
    // Four is the minimum width: 0x30 gives 0x0030, and 0x12345 keeps its five digits.
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

}  // namespace win16
