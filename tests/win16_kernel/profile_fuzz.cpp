// Fuzz target for the settings-file parser: any bytes parse, a file without
// CR bytes comes back unchanged, and writing one key changes that key only.
// With VORN_FUZZ it is a libFuzzer program; the normal build runs it over a
// few awkward inputs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "kernel/profile.h"

using win16::Profile;

namespace {

using Snapshot = std::map<std::pair<std::string, std::string>, std::string>;

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

Snapshot snapshot(const Profile& p)
{
    Snapshot s;
    for (const auto& sec : p.sections())
        for (const auto& key : p.keys(sec))
            s.emplace(std::make_pair(lower(sec), lower(key)), p.get(sec, key).value_or("?"));
    return s;
}

}  // namespace

// 0 when every property holds, else the number of the one that broke.
int ProfileFuzzOne(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    Profile p = Profile::parse(text);
    if (text.find('\r') == std::string::npos && p.text() != text)
        return 1;

    Snapshot before = snapshot(p);
    p.set("Fuzz Section", "Key", "value = with blanks");
    if (p.get("fuzz section", "KEY") != "value = with blanks")
        return 2;
    Snapshot after = snapshot(Profile::parse(p.text()));
    for (const auto& [where, value] : before) {
        if (where == std::make_pair(std::string("fuzz section"), std::string("key")))
            continue;
        auto it = after.find(where);
        if (it == after.end() || it->second != value)
            return 3;
    }
    p.removeSection("Fuzz Section");
    p.removeKey("Fuzz Section", "Key");
    (void)p.text();
    return 0;
}

#ifdef VORN_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (int broke = ProfileFuzzOne(data, size)) {
        std::fprintf(stderr, "property %d broke\n", broke);
        std::abort();
    }
    return 0;
}
#endif
