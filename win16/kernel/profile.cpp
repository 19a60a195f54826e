#include "kernel/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <windows.h>

#include "kernel/context.h"

namespace win16 {

namespace {

std::string trim(const std::string& s)
{
    // A stray CR counts as a blank, so a last line without its line feed
    // reads the same once a line is added after it.
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool equalNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

Profile::Line Profile::classify(const std::string& raw)
{
    Line l;
    l.raw = raw;
    std::string t = trim(raw);
    if (t.empty() || t[0] == ';')
        return l;
    if (t[0] == '[') {
        size_t close = t.find(']');
        l.kind = Line::kSection;
        l.name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return l;
    }
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return l;
    l.kind = Line::kKey;
    l.name = trim(t.substr(0, eq));
    l.value = trim(t.substr(eq + 1));
    return l;
}

Profile Profile::parse(const std::string& text)
{
    Profile p;
    if (text.find("\r\n") != std::string::npos)
        p.eol_ = "\r\n";
    p.finalEol_ = text.empty() || text.back() == '\n';
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        std::string raw = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (j != std::string::npos && !raw.empty() && raw.back() == '\r')
            raw.pop_back();
        p.lines_.push_back(classify(raw));
        if (j == std::string::npos)
            break;
        i = j + 1;
    }
    return p;
}

Profile Profile::load(const std::string& host)
{
    std::ifstream in(host, std::ios::binary);
    if (!in)
        return Profile();
    std::ostringstream ss;
    ss << in.rdbuf();
    return parse(ss.str());
}

std::pair<size_t, size_t> Profile::find(const std::string& section) const
{
    std::string want = trim(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Line::kSection || !equalNoCase(lines_[i].name, want))
            continue;
        size_t end = i + 1;
        while (end < lines_.size() && lines_[end].kind != Line::kSection)
            ++end;
        return {i, end};
    }
    return {std::string::npos, std::string::npos};
}

std::optional<std::string> Profile::get(const std::string& section, const std::string& key) const
{
    auto [head, end] = find(section);
    if (head == std::string::npos)
        return std::nullopt;
    std::string want = trim(key);
    for (size_t i = head + 1; i < end; ++i)
        if (lines_[i].kind == Line::kKey && equalNoCase(lines_[i].name, want))
            return lines_[i].value;
    return std::nullopt;
}

std::vector<std::string> Profile::keys(const std::string& section) const
{
    std::vector<std::string> out;
    auto [head, end] = find(section);
    if (head == std::string::npos)
        return out;
    for (size_t i = head + 1; i < end; ++i)
        if (lines_[i].kind == Line::kKey)
            out.push_back(lines_[i].name);
    return out;
}

std::vector<std::string> Profile::sections() const
{
    std::vector<std::string> out;
    for (const auto& l : lines_)
        if (l.kind == Line::kSection)
            out.push_back(l.name);
    return out;
}

void Profile::set(const std::string& section, const std::string& key, const std::string& value)
{
    std::string k = trim(key);
    auto [head, end] = find(section);
    if (head == std::string::npos) {
        if (!lines_.empty() && !trim(lines_.back().raw).empty())
            lines_.push_back(classify(""));
        lines_.push_back(classify("[" + trim(section) + "]"));
        lines_.push_back(classify(k + "=" + value));
        return;
    }
    for (size_t i = head + 1; i < end; ++i)
        if (lines_[i].kind == Line::kKey && equalNoCase(lines_[i].name, k)) {
            // The same value keeps its line as the user spaced it.
            if (lines_[i].value != value)
                lines_[i] = classify(lines_[i].name + "=" + value);
            return;
        }
    // A new key goes after the section's last non-blank line, so blank lines
    // that separate it from the next section stay where they are.
    size_t at = end;
    while (at > head + 1 && trim(lines_[at - 1].raw).empty())
        --at;
    lines_.insert(lines_.begin() + long(at), classify(k + "=" + value));
}

void Profile::removeKey(const std::string& section, const std::string& key)
{
    auto [head, end] = find(section);
    if (head == std::string::npos)
        return;
    std::string want = trim(key);
    for (size_t i = head + 1; i < end; ++i)
        if (lines_[i].kind == Line::kKey && equalNoCase(lines_[i].name, want)) {
            lines_.erase(lines_.begin() + long(i));
            return;
        }
}

void Profile::removeSection(const std::string& section)
{
    auto [head, end] = find(section);
    if (head != std::string::npos)
        lines_.erase(lines_.begin() + long(head), lines_.begin() + long(end));
}

std::string Profile::text() const
{
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i].raw;
        if (i + 1 < lines_.size() || finalEol_)
            out += eol_;
    }
    return out;
}

bool Profile::save(const std::string& host) const
{
    // Write through a symbolic link to the file it names.
    std::string target = host;
    char real[PATH_MAX];
    if (::realpath(host.c_str(), real))
        target = real;
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::string tmpl = target + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    struct stat st;
    ::fchmod(fd, ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    std::string data = text();
    bool ok = true;
    for (size_t done = 0; ok && done < data.size();) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        ok = n > 0;
        done += ok ? size_t(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(name.data(), target.c_str()) != 0) {
        int e = errno;
        ::unlink(name.data());
        errno = e;
        return false;
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

int copyNameList(const std::vector<std::string>& names, char* buf, int size)
{
    if (!buf || size <= 0)
        return 0;
    if (size == 1) {
        buf[0] = '\0';
        return 0;
    }
    int pos = 0;
    for (const auto& n : names) {
        int len = int(n.size());
        if (pos + len + 1 > size - 1) {
            // Does not fit: cut the list, ending it with two NULs.
            int room = size - 2 - pos;
            if (room > 0) {
                std::memcpy(buf + pos, n.data(), size_t(room));
                pos += room;
            }
            buf[size - 2] = '\0';
            buf[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buf + pos, n.data(), size_t(len));
        pos += len;
        buf[pos++] = '\0';
    }
    buf[pos] = '\0';
    if (pos == 0)
        buf[1] = '\0';  // an empty list is two NULs too
    return pos;
}

}  // namespace win16

using win16::kernel;
using win16::Profile;

W16API int WINAPI GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, int size,
                                          LPCSTR file)
{
    if (!buf || size <= 0)
        return 0;
    Profile p = Profile::load(kernel().dos.toHostLenient(file ? file : ""));
    if (!section)
        return win16::copyNameList(p.sections(), buf, size);
    if (!key)
        return win16::copyNameList(p.keys(section), buf, size);
    auto v = p.get(section, key);
    std::string value = v ? *v : std::string(def ? def : "");
    size_t n = std::min(value.size(), size_t(size - 1));
    std::memcpy(buf, value.data(), n);
    buf[n] = '\0';
    return int(n);
}

W16API UINT WINAPI GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file)
{
    if (!section || !key)
        return UINT(def);
    Profile p = Profile::load(kernel().dos.toHostLenient(file ? file : ""));
    auto v = p.get(section, key);
    if (!v || v->empty())
        return UINT(def);
    return UINT(std::strtol(v->c_str(), nullptr, 10));
}

W16API BOOL WINAPI WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    if (!section)
        return !key && !value;  // all NULL: flush the (non-existent) cache
    std::string host = kernel().dos.toHostLenient(file ? file : "");
    if (host.empty())
        return FALSE;
    Profile p = Profile::load(host);
    const std::string before = p.text();
    if (!key)
        p.removeSection(section);
    else if (!value)
        p.removeKey(section, key);
    else
        p.set(section, key, value);
    // A value written again as it stands leaves the file alone: the player
    // writes all its settings at every exit.
    if (p.text() == before)
        return TRUE;
    if (p.save(host))
        return TRUE;
    std::fprintf(stderr, "win16: cannot write the settings file %s (%s): %s\n", file, host.c_str(),
                 std::strerror(errno));
    return FALSE;
}
