// The keyboard of the terminal for a headless run: standard input in raw
// mode (no echo, no line editing, Ctrl-C as a key), put back as it was on
// every exit, a signal included, and the bytes it sends decoded into keys.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace win16::backend {

enum class TermKey { Enter, Escape, Space, Left, Right, Up, Down, PageUp, PageDown, Interrupt, Suspend, Char };

struct TermKeyPress {
    TermKey key = TermKey::Char;
    char ch = 0;  // Char only
    bool operator==(const TermKeyPress& o) const { return key == o.key && ch == o.ch; }
};

// Bytes as a terminal sends them (VT100 and xterm sequences) to keys. An
// escape sequence cut at the end of one read waits for the rest; an Escape
// byte alone at the end of a read is the Escape key. Unknown sequences and
// other control bytes are dropped.
class KeyDecoder {
public:
    std::vector<TermKeyPress> feed(const char* data, size_t n);

private:
    std::string pending_;
};

// Standard input as the terminal's keyboard. Only a terminal whose
// foreground this process is can be read without the shell stopping it.
class RawInput {
public:
    RawInput() = default;
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;
    ~RawInput();

    // Takes standard input into raw mode; false when it is no terminal (or
    // this process runs in the background) and nothing was changed.
    bool start();
    bool active() const { return active_; }
    // Waits up to timeoutMs (negative: without limit) for keys and appends
    // them. A SIGINT sent to the process arrives as the Interrupt key; Ctrl-Z
    // stops the process as the shell's job control expects, with the
    // terminal as it was, and takes raw mode again when it goes on.
    void wait(int timeoutMs, std::vector<TermKeyPress>& out, int wakeFd = -1);
    // Puts the terminal back as it was.
    void stop();

private:
    void suspend();
    bool active_ = false;
    KeyDecoder decoder_;
};

}  // namespace win16::backend
