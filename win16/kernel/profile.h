// Private profile (INI) files with the platform's rules: sections and keys
// matched without regard to case, blanks around keys and values trimmed,
// every line the caller did not change kept as it was.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace win16 {

class Profile {
public:
    // Reads a host file; a missing file is an empty profile.
    static Profile load(const std::string& host);
    static Profile parse(const std::string& text);

    std::optional<std::string> get(const std::string& section, const std::string& key) const;
    std::vector<std::string> keys(const std::string& section) const;
    std::vector<std::string> sections() const;

    // Creates the section and the key as needed; replaces a value in place.
    void set(const std::string& section, const std::string& key, const std::string& value);
    void removeKey(const std::string& section, const std::string& key);
    void removeSection(const std::string& section);

    std::string text() const;
    // Writes a temporary file beside `host`, syncs it and renames it over
    // `host`, so a reader sees the old file or the new one, never half.
    bool save(const std::string& host) const;

private:
    struct Line {
        std::string raw;
        enum Kind { kOther, kSection, kKey } kind = kOther;
        std::string name;   // section name or key, trimmed
        std::string value;  // trimmed
    };
    static Line classify(const std::string& raw);
    // [header, end) of the first section of that name; header == npos if none.
    std::pair<size_t, size_t> find(const std::string& section) const;

    std::vector<Line> lines_;
    std::string eol_ = "\n";
    bool finalEol_ = true;
};

// The GetPrivateProfileString result for a NULL key or section: names
// NUL-separated and double-NUL ended, cut to fit; returns the count without
// the final NUL, as the platform does.
int copyNameList(const std::vector<std::string>& names, char* buf, int size);

}  // namespace win16
