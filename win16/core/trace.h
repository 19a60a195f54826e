// The automation trace: one event a line, "MS event fields...", written to
// the file WIN16_TRACE names (or standard error for "-"). The events and
// their fields: docs/automation.md.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace win16 {

class Trace {
public:
    static Trace& instance();

    bool enabled() const { return out_ != nullptr; }
    void open(const std::string& target);  // path, or "-" for stderr
    void close();

    // Writes "<clock> <event> <fields>" (fields already formatted) and flushes.
    void event(std::string_view name, std::string_view fields = {});

    // Field formatting helpers.
    static std::string quote(std::string_view text);  // "..." with the escapes
    static std::string hex4(uint32_t v);                // 0x0030

private:
    Trace() = default;
    ~Trace();
    FILE* out_ = nullptr;
    bool ownsFile_ = false;
};

}  // namespace win16
