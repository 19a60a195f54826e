#include "kernel/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <windows.h>

#include "kernel/context.h"
#include "kernel/replace.h"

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
    // The sizes are compared first because strncasecmp looks at no more than a.size() characters:
    // without that test "Key" would match "Keys".
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

// Judges a line by its trimmed text, while raw keeps the spacing that text() writes back. "Volume
// = 5" becomes the key "Volume" with the value "5". Blank lines, lines starting with ';' and lines
// without '=' stay kOther: lookups pass over them, yet they are still written out.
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
        // The second argument of substr is a length, so close - 1 leaves out both brackets: in "[
        // Main ]" the ']' is at 7, six characters are taken from 1, and trim gives "Main". Without
        // a ']' the rest of the line is the name.
        l.name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return l;
    }
    // The first '=' splits the line, so "a=b=c" has the key "a" and the value "b=c".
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
    // A single CR LF anywhere selects that line end for everything text() joins, added lines
    // included.
    if (text.find("\r\n") != std::string::npos)
        p.eol_ = "\r\n";
    // lines_ does not show whether the last line was ended, so this flag does. Empty text counts
    // as ended, which gives a newly created file a line end after its last line.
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

// The first section of a name wins. With the lines [A], x=1, [B], looking for "a" gives {0, 2}, so
// callers scan from head + 1 to end without meeting another header. Lines above the first header
// belong to no section.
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

// A key with nothing after its '=' gives an empty string; nullopt means that the section or the
// key does not exist. GetPrivateProfileString uses its default for nullopt alone.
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
        // A new section is set off by one blank line, unless the file is empty or already ends
        // with a blank one.
        if (!lines_.empty() && !trim(lines_.back().raw).empty())
            lines_.push_back(classify(""));
        lines_.push_back(classify("[" + trim(section) + "]"));
        lines_.push_back(classify(k + "=" + value));
        return;
    }
    // A changed value is written under the key's spelling in the file, not the caller's, and the
    // line keeps its place among its neighbours.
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
    // With [A], x=1, a blank line and [B], end is 3 and at stops at 2, so the key lands right
    // below x=1. The bound head + 1 keeps it under its header when the section holds nothing but
    // blank lines.
    while (at > head + 1 && trim(lines_[at - 1].raw).empty())
        --at;
    lines_.insert(lines_.begin() + long(at), classify(k + "=" + value));
}

// Removes the first match, the same line get() reads, and returns at once because the erase shifts
// the indexes that i and end refer to.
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

// Comments and blank lines up to the next header go with the section, as they lie within the range
// find() gives.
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

ProfileFile readProfileFile(const std::string& host)
{
    ProfileFile f;
    int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a part of the path is not a folder, so the file cannot exist either.
        // A missing file may be created by a write; an unreadable one makes mayRewrite() refuse.
        f.state = errno == ENOENT || errno == ENOTDIR ? ProfileFile::kMissing : ProfileFile::kUnreadable;
        f.error = errno;
        return f;
    }
    struct stat st{};
    bool known = ::fstat(fd, &st) == 0;
    if (!known || S_ISDIR(st.st_mode)) {
        // errno is saved before close(), which may change it.
        f.error = known ? EISDIR : errno;
        ::close(fd);
        f.state = ProfileFile::kUnreadable;
        return f;
    }
    // One byte more than the bound tells a file that was cut from one that
    // fits. A FIFO or a terminal with nothing to give now reports EAGAIN.
    std::string text;
    char chunk[16384];
    f.state = ProfileFile::kRead;
    while (text.size() <= kMaxProfileBytes) {
        ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, kMaxProfileBytes + 1 - text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and EAGAIN leave the state at kRead with what has arrived so far. Any other
        // error gives up that text, so a partly read file is not taken for a whole one.
        if (n < 0 && errno != EAGAIN) {
            f.state = ProfileFile::kUnreadable;
            f.error = errno;
        }
        if (n <= 0)
            break;
        text.append(chunk, size_t(n));
    }
    ::close(fd);
    if (f.state == ProfileFile::kUnreadable)
        return f;
    if (text.size() > kMaxProfileBytes) {
        f.state = ProfileFile::kCut;
        text.resize(kMaxProfileBytes);
    }
    f.profile = Profile::parse(text);
    return f;
}

// Gives nothing for a missing file or one that is not regular, which keeps devices and FIFOs out
// of the cache.
std::optional<ProfileCache::Stamp> ProfileCache::stampOf(const std::string& host)
{
    struct stat st;
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    auto ns = [](const timespec& t) { return (long long)t.tv_sec * 1000000000LL + t.tv_nsec; };
    return Stamp{st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

std::shared_ptr<const ProfileFile> ProfileCache::get(const std::string& host)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // The stamp is taken before the file is read. If the file changes during the read, the copy
    // carries the older stamp and fails the comparison at the next call.
    std::optional<Stamp> stamp = stampOf(host);
    auto it = copies_.find(host);
    if (it != copies_.end()) {
        if (stamp && it->second.first == *stamp)
            return it->second.second;
        copies_.erase(it);
    }
    auto file = std::make_shared<const ProfileFile>(readProfileFile(host));
    ++reads_;
    // A file changed within the last seconds may change again within the
    // same tick of its timestamps, at the same size: such a copy is not
    // trusted, the file is read again next time.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // At 100.5 s the limit is 98.5 s: a file modified at 98.4 s is kept, one modified at 99 s is
    // not.
    long long settled = ((long long)now.tv_sec - 2) * 1000000000LL + now.tv_nsec;
    bool parsed = file->state == ProfileFile::kRead || file->state == ProfileFile::kCut;
    if (stamp && parsed && stamp->mtime < settled)
        copies_[host] = {*stamp, file};
    return file;
}

// Must run after the rename, so that the stamp describes the new file. If no stamp can be had, the
// entry stays erased and the next get() reads the file.
void ProfileCache::stored(const std::string& host, const Profile& written)
{
    std::lock_guard<std::mutex> guard(mutex_);
    copies_.erase(host);
    if (std::optional<Stamp> stamp = stampOf(host)) {
        auto file = std::make_shared<ProfileFile>();
        file->state = ProfileFile::kRead;
        file->profile = written;
        copies_[host] = {*stamp, file};
    }
}

void ProfileCache::drop(const std::string& host)
{
    std::lock_guard<std::mutex> guard(mutex_);
    copies_.erase(host);
}

bool ProfileCache::firstTime(const std::string& host, const std::string& what)
{
    std::lock_guard<std::mutex> guard(mutex_);
    return told_.insert(what + '\n' + host).second;
}

unsigned long ProfileCache::reads() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return reads_;
}

ProfileLocks::~ProfileLocks() { releaseAll(); }

std::pair<std::string, int> ProfileLocks::openFolder(const std::string& host)
{
    // A folder not made yet holds no file: its nearest existing folder is
    // where the file's first writer and every other one meet.
    std::string folder = host;
    while (!folder.empty()) {
        size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? "" : (slash == 0 ? "/" : folder.substr(0, slash));
        if (folder.empty())
            break;
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT || folder == "/")
            return {folder, fd};
    }
    return {"", -1};
}

bool ProfileLocks::take(int fd, int how, const std::string& folder)
{
    if (givenUp_.count(folder))
        return ::flock(fd, how | LOCK_NB) == 0;
    for (int waited = 0; waited < kWaitMs; waited += 5) {
        if (::flock(fd, how | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        ::usleep(5000);
    }
    givenUp_.insert(folder);
    std::fprintf(stderr,
                 "win16: another program has kept the settings files in %s locked for more than %d s; "
                 "going on without the lock\n",
                 folder.c_str(), kWaitMs / 1000);
    return false;
}

void ProfileLocks::holdForWrite(const std::string& host)
{
    std::lock_guard<std::mutex> guard(mutex_);
    auto [folder, fd] = openFolder(host);
    if (fd < 0)
        return;
    if (held_.count(folder) || !take(fd, LOCK_EX, folder)) {
        ::close(fd);
        return;
    }
    held_[folder] = fd;
}

void ProfileLocks::releaseAll()
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Unlocked before the close: a child forked meanwhile shares the lock.
    for (auto& [folder, fd] : held_) {
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }
    held_.clear();
}

ProfileLocks::Reading::Reading(ProfileLocks& locks, const std::string& host)
{
    std::lock_guard<std::mutex> guard(locks.mutex_);
    auto [folder, fd] = openFolder(host);
    if (fd < 0)
        return;
    if (locks.held_.count(folder) || !locks.take(fd, LOCK_SH, folder)) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

ProfileLocks::Reading::~Reading()
{
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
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
        // One byte is held back for the final NUL. With "ab", "cd" and size 6, "ab" takes 3 bytes
        // and "cd" would reach 6, over the limit of 5; room is 1, so the buffer holds ab, NUL, c,
        // NUL, NUL and the result is 4.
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

void releaseProfileLocks() { kernel().profileLocks.releaseAll(); }

}  // namespace win16

using win16::kernel;
using win16::Profile;
using win16::ProfileFile;

namespace {

// The file as the profile calls see it, with the one message a cut file
// gets on standard error.
std::shared_ptr<const ProfileFile> readProfile(const std::string& host, LPCSTR file)
{
    std::shared_ptr<const ProfileFile> f;
    {
        win16::ProfileLocks::Reading reading(kernel().profileLocks, host);
        f = kernel().profiles.get(host);
    }
    if (f->state == ProfileFile::kCut && kernel().profiles.firstTime(host, "cut"))
        std::fprintf(stderr, "win16: the settings file %s (%s) is longer than %zu bytes: only its start is read\n",
                     file, host.c_str(), win16::kMaxProfileBytes);
    return f;
}

// A file that could not be read whole is never written over: its other
// sections would be lost.
bool mayRewrite(const ProfileFile& f, const std::string& host, LPCSTR file)
{
    if (f.state == ProfileFile::kUnreadable) {
        if (kernel().profiles.firstTime(host, "unreadable"))
            std::fprintf(stderr, "win16: cannot read the settings file %s (%s): %s; it is not written over\n", file,
                         host.c_str(), std::strerror(f.error));
        return false;
    }
    if (f.state == ProfileFile::kCut) {
        if (kernel().profiles.firstTime(host, "cut-write"))
            std::fprintf(stderr, "win16: the settings file %s (%s) was read only in part; it is not written over\n",
                         file, host.c_str());
        return false;
    }
    return true;
}

}  // namespace

W16API int WINAPI GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, int size,
                                          LPCSTR file)
{
    if (!buf || size <= 0)
        return 0;
    std::string host = kernel().dos.toHostLenient(file ? file : "");
    auto f = readProfile(host, file);
    // p refers into the shared copy, so f must stay alive as long as p is used, even if the cache
    // drops its entry meanwhile.
    const Profile& p = f->profile;
    if (!section)
        return win16::copyNameList(p.sections(), buf, size);
    if (!key)
        return win16::copyNameList(p.keys(section), buf, size);
    auto v = p.get(section, key);
    std::string value = v ? *v : std::string(def ? def : "");
    // One byte stays free for the NUL: "hello" with size 4 gives "hel" and returns 3.
    size_t n = std::min(value.size(), size_t(size - 1));
    std::memcpy(buf, value.data(), n);
    buf[n] = '\0';
    return int(n);
}

W16API UINT WINAPI GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file)
{
    if (!section || !key)
        return UINT(def);
    std::string host = kernel().dos.toHostLenient(file ? file : "");
    auto v = readProfile(host, file)->profile.get(section, key);
    if (!v || v->empty())
        return UINT(def);
    // Reading stops at the first character that is not a digit: "12abc" gives 12, and "abc" gives
    // 0 rather than the default.
    return UINT(std::strtol(v->c_str(), nullptr, 10));
}

W16API BOOL WINAPI WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    if (!section) {
        // All NULL: the flush, which ends this program's run of writes.
        if (key || value)
            return FALSE;
        win16::releaseProfileLocks();
        return TRUE;
    }
    std::string host = kernel().dos.toHostLenient(file ? file : "");
    if (host.empty())
        return FALSE;
    // The lock comes first: the file is read, changed and replaced under it.
    std::string place = kernel().dos.toHostLenient(file, win16::Overlay::Use::kProbe);
    if (!place.empty())
        kernel().profileLocks.holdForWrite(place);
    auto f = readProfile(host, file);
    if (!mayRewrite(*f, host, file))
        return FALSE;
    Profile p = f->profile;
    if (!key)
        p.removeSection(section);
    else if (!value)
        p.removeKey(section, key);
    else
        p.set(section, key, value);
    // A value written again as it stands leaves the file alone: the player
    // writes all its settings at every exit.
    std::string text = p.text();
    if (text == f->profile.text())
        return TRUE;
    // Under the overlay of an installed folder the file is read from the
    // shared copy until the user has one, and written to the user's copy.
    host = kernel().dos.toHostLenient(file, win16::Overlay::Use::kCreate);
    if (host.empty()) {
        // The overlay refused the place and has said why.
        std::fprintf(stderr, "win16: cannot write the settings file %s: %s\n", file, std::strerror(errno));
        return FALSE;
    }
    switch (win16::replaceFile(host, text)) {
    case win16::ReplaceResult::kReplaced:
        kernel().profiles.stored(host, p);
        return TRUE;
    case win16::ReplaceResult::kInPlace:
        kernel().profiles.drop(host);
        return TRUE;
    case win16::ReplaceResult::kRefused:
        if (kernel().profiles.firstTime(host, "refused"))
            std::fprintf(stderr, "win16: the settings file %s (%s) is not a regular file; it is not written\n", file,
                         host.c_str());
        return FALSE;
    case win16::ReplaceResult::kFailed:
        break;
    }
    std::fprintf(stderr, "win16: cannot write the settings file %s (%s): %s\n", file, host.c_str(),
                 std::strerror(errno));
    return FALSE;
}
