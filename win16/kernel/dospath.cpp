/*
 * Translates between DOS paths and host paths. A DOS path is first resolved to a drive and
 * components without touching the disk, then matched against real folders, or handed to the
 * overlay when it lies on C: and one applies. The way back finds the deepest drive root that
 * contains the host path and spells the rest with the same directory listing, so both directions
 * agree on short aliases. Drive roots, each drive's current directory and the current drive are
 * shared state; after the roots change, the current directory has to be taken from the host again.
 */
#include "kernel/dospath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

namespace win16 {

namespace {

// ASCII only and independent of the locale; bytes from 0x80 up pass unchanged, so multibyte names
// are not damaged.
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string upperAscii(std::string s)
{
    for (char& c : s)
        c = upper(c);
    return s;
}

bool equalNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

bool exists(const std::string& host)
{
    struct stat st;
    return ::stat(host.c_str(), &st) == 0;
}

bool isDirectory(const std::string& host)
{
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Splits a host path into components, resolving "." and ".." lexically.
std::vector<std::string> hostComponents(const std::string& path)
{
    std::vector<std::string> out;
    size_t i = 0;
    // The bound is inclusive so that the empty piece after a final slash also ends the loop
    // cleanly. "/a/./b/../c" gives a, c; a ".." at the root is dropped.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string c = path.substr(i, j - i);
        if (c == "..") {
            if (!out.empty())
                out.pop_back();
        } else if (!c.empty() && c != ".") {
            out.push_back(c);
        }
        i = j + 1;
    }
    return out;
}

std::string joinHost(const std::vector<std::string>& comps)
{
    std::string s;
    for (const auto& c : comps)
        s += "/" + c;
    // No components means the root itself.
    return s.empty() ? "/" : s;
}

std::string appendHost(const std::string& dir, const std::string& name)
{
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// Characters that a DOS file name may hold besides letters and digits.
bool validDosChar(unsigned char c)
{
    // Bytes of non-ASCII characters are accepted one by one, so such a name is measured in bytes
    // against the 8 and 3 limits.
    if (c >= 0x80)
        return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(char(c)) != std::string_view::npos;
}

// The characters of a long name that may go into its alias, upper-cased.
std::string aliasPart(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        // Blanks, dots and control characters vanish, while other characters that do not fit
        // become "_": "My a+b" turns into "MYA_B".
        if (c == ' ' || c == '.' || c < 0x20)
            continue;
        if (c >= 0x80 || std::string_view("+,;=[]").find(char(c)) != std::string_view::npos)
            out += '_';
        else if (validDosChar(c))
            out += upper(char(c));
        else
            out += '_';
    }
    return out;
}

// The first free alias "BASE~N.EXT" of a long name, N counting from 1.
std::string makeAlias(const std::string& longName, const std::set<std::string>& taken)
{
    // Leading dots go first, so that ".profile" has a base and no extension and becomes
    // "PROFIL~1". A name of nothing but dots ends up with the base "_".
    std::string name = longName;
    name.erase(0, name.find_first_not_of('.'));
    size_t dot = name.rfind('.');
    std::string base = aliasPart(dot == std::string::npos ? name : name.substr(0, dot));
    std::string ext = dot == std::string::npos ? "" : aliasPart(name.substr(dot + 1)).substr(0, 3);
    if (base.empty())
        base = "_";
    // "Long File.text" gives "LONGFI~1.TEX"; the tenth such name is "LONGF~10.TEX", since the tail
    // eats into the base. The limit keeps the tail at seven characters or fewer, so 8 minus its
    // size stays positive.
    for (unsigned n = 1; n < 1000000; ++n) {
        std::string tail = "~" + std::to_string(n);
        std::string alias = base.substr(0, 8 - tail.size()) + tail;
        if (!ext.empty())
            alias += "." + ext;
        if (!taken.count(alias))
            return alias;
    }
    return base.substr(0, 8);
}

}  // namespace

// Splits at the first dot, so a second dot lands in the extension and is refused there as a
// character. "README." fails for its empty extension; lower case is accepted.
bool DosNamespace::isValid83(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3)
        return false;
    if (dot != std::string::npos && ext.empty())
        return false;
    for (unsigned char c : base + ext)
        if (!validDosChar(c))
            return false;
    return true;
}

// Lists a folder with a DOS name for each entry, sorted by host name. A folder that cannot be
// opened gives an empty list.
std::vector<DosNamespace::Name> DosNamespace::directoryNames(const std::string& hostDir)
{
    std::vector<Name> names;
    DIR* d = ::opendir(hostDir.c_str());
    if (!d)
        return names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back({n, ""});
    }
    ::closedir(d);
    // Sorted before aliases are numbered, so that the numbers do not depend on the order readdir
    // happens to use.
    std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) { return a.host < b.host; });

    std::set<std::string> taken;
    // Names that are valid already claim their spelling first; otherwise a long name could be
    // given the alias "LONGFI~1" while a real file bears it.
    for (auto& n : names)
        if (isValid83(n.host)) {
            n.dos = upperAscii(n.host);
            taken.insert(n.dos);
        }
    for (auto& n : names)
        if (n.dos.empty()) {
            n.dos = makeAlias(n.host, taken);
            taken.insert(n.dos);
        }
    return names;
}

// Z: covers the whole host tree, so that a path outside C: still has a DOS name. The sync comes
// last because it searches the roots just set.
void DosNamespace::setDefaultDrives(const std::string& cDrive)
{
    clearDrives();
    setDrive('C', cDrive);
    setDrive('Z', "/");
    syncFromHost();
}

// Collects into a local map first, so a text without a usable entry returns false and leaves the
// present drives alone. If a letter appears twice, the later entry wins.
bool DosNamespace::setDrivesFromMap(const std::string& text)
{
    std::map<char, std::string> roots;
    size_t i = 0;
    while (i <= text.size()) {
        size_t j = text.find(';', i);
        if (j == std::string::npos)
            j = text.size();
        std::string item = text.substr(i, j - i);
        // The size test guards the three indexed characters. "D=/other" is taken; "D=other" is
        // skipped because its path is not absolute.
        if (item.size() >= 3 && item[1] == '=' && std::isalpha((unsigned char)item[0]) && item[2] == '/')
            roots[upper(item[0])] = joinHost(hostComponents(item.substr(2)));
        i = j + 1;
    }
    if (roots.empty())
        return false;
    clearDrives();
    for (auto& [letter, root] : roots)
        setDrive(letter, root);
    syncFromHost();
    return true;
}

void DosNamespace::setDrive(char letter, const std::string& hostRoot)
{
    letter = upper(letter);
    // Stored in normal form, "/data//x/../y/" as "/data/y", because overlay() compares a root as
    // text.
    roots_[letter] = joinHost(hostComponents(hostRoot));
    // The old components belonged to the previous root.
    cwd_[letter].clear();
}

void DosNamespace::clearDrives()
{
    roots_.clear();
    cwd_.clear();
}

std::optional<std::string> DosNamespace::driveRoot(char letter) const
{
    auto it = roots_.find(upper(letter));
    if (it == roots_.end())
        return std::nullopt;
    return it->second;
}

// Purely textual. A drive letter without a slash is relative to that drive's own directory:
// "D:sub\..\x.txt" with D: in GAMES gives drive D and the parts GAMES, x.txt.
std::optional<DosPathParts> resolveDosPath(
    const std::string& path, char currentDrive,
    const std::function<std::vector<std::string>(char drive)>& currentDirOf)
{
    DosPathParts p{upper(currentDrive), {}};
    std::string rest = path;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha((unsigned char)rest[0])) {
        p.drive = upper(rest[0]);
        rest = rest.substr(2);
    }
    // Reached with no drive when the caller passes 0 as the current one and the path names none.
    if (!p.drive)
        return std::nullopt;
    bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    if (!absolute)
        p.parts = currentDirOf(p.drive);
    size_t i = 0;
    while (i <= rest.size()) {
        size_t j = rest.find_first_of("\\/", i);
        if (j == std::string::npos)
            j = rest.size();
        std::string c = rest.substr(i, j - i);
        if (c == "..") {
            // At the root ".." has no effect, so a path cannot climb out of its drive.
            if (!p.parts.empty())
                p.parts.pop_back();
        } else if (!c.empty() && c != ".") {
            p.parts.push_back(c);
        }
        i = j + 1;
    }
    return p;
}

std::optional<DosNamespace::Parsed> DosNamespace::parse(const std::string& dosPath) const
{
    auto p = resolveDosPath(dosPath, drive_, [this](char d) {
        auto it = cwd_.find(d);
        return it != cwd_.end() ? it->second : std::vector<std::string>();
    });
    // Refusing an unmapped drive here is what lets hostOf() look the root up without a check.
    if (!p || !roots_.count(p->drive))
        return std::nullopt;
    return Parsed{p->drive, std::move(p->parts)};
}

// Follows the components from the root, correcting their spelling to what is on disk. With "Docs"
// in /data, the parts docs, new.txt give "/data/Docs/new.txt" and `found` false, so the result
// also serves for a file about to be created.
std::string DosNamespace::walk(const std::string& root, const std::vector<std::string>& parts, bool* found)
{
    std::string cur = root;
    bool missing = false;
    for (const auto& comp : parts) {
        std::string next = appendHost(cur, comp);
        // The exact spelling is tried first and needs no listing. Once a component is missing, the
        // rest are appended as given.
        if (!missing && !exists(next)) {
            std::string match;
            auto names = directoryNames(cur);
            for (const auto& n : names)
                if (equalNoCase(n.host, comp)) {
                    match = n.host;
                    break;
                }
            // Host names are tried before aliases, so a file really called "LONGFI~1" is preferred
            // to a long name with that alias.
            if (match.empty())
                for (const auto& n : names)
                    if (equalNoCase(n.dos, comp)) {
                        match = n.host;
                        break;
                    }
            if (match.empty())
                missing = true;
            else
                next = appendHost(cur, match);
        }
        cur = next;
    }
    if (found)
        *found = !missing;
    return cur;
}

// The overlay counts only while C: still has the folder it shares as its root; with C: mapped
// elsewhere this returns null and paths are walked plainly.
const Overlay* DosNamespace::overlay() const
{
    auto c = roots_.find('C');
    return overlay_ && c != roots_.end() && c->second == overlay_->shared() ? &*overlay_ : nullptr;
}

// The one place where the overlay of an installed program folder comes in:
// every path of the layer's file calls is turned into a host path here.
std::string DosNamespace::hostOf(const Parsed& p, Overlay::Use use) const
{
    if (const Overlay* o = overlay(); o && p.drive == 'C')
        return o->resolve(p.parts, use);
    return walk(roots_.at(p.drive), p.parts, nullptr);
}

std::string DosNamespace::toHost(const std::string& dosPath, Overlay::Use use) const
{
    auto p = parse(dosPath);
    return p ? hostOf(*p, use) : std::string();
}

// A path starting with "/" may be meant either way. With C: at /home/u as the current drive and no
// overlay, "/etc/hosts" is tried as /home/u/etc/hosts, then as the host's own /etc/hosts. If
// neither exists, the DOS reading stands, so a new file lands on the current drive.
std::string DosNamespace::toHostLenient(const std::string& path, Overlay::Use use) const
{
    bool hasDrive = path.size() >= 2 && path[1] == ':';
    std::string host = toHost(path, use);
    if (hasDrive || path.empty() || path[0] != '/')
        return host;
    if (!host.empty() && exists(host))
        return host;
    if (exists(path))
        return joinHost(hostComponents(path));
    return host;
}

// Goes to the host and back, so that the answer has the spelling of the folders on disk. Where
// that yields nothing, the parsed components are upper-cased, and a path that cannot be parsed is
// upper-cased as it stands.
std::string DosNamespace::fullDosPath(const std::string& dosPath) const
{
    std::string host = toHostLenient(dosPath);
    if (!host.empty())
        if (auto dos = toDos(host))
            return *dos;
    auto p = parse(dosPath);
    if (!p)
        return upperAscii(dosPath);
    std::string s = std::string(1, p->drive) + ":";
    for (const auto& c : p->parts)
        s += "\\" + c;
    return upperAscii(p->parts.empty() ? s + "\\" : s);
}

std::optional<std::string> DosNamespace::toDos(const std::string& hostPath) const
{
    if (hostPath.empty() || hostPath[0] != '/')
        return std::nullopt;

    // The drive whose root is the longest prefix of `comps`; with `real`,
    // roots are compared by their real paths (links resolved). A file of
    // the user's overlay folder is a file of C:.
    std::vector<std::pair<char, std::string>> roots(roots_.begin(), roots_.end());
    // Added to the local copy of the roots only; the drive map keeps the shared folder.
    if (const Overlay* o = overlay())
        roots.emplace_back('C', o->user());
    auto match = [&roots](const std::vector<std::string>& comps, bool real, char& drive, size_t& depth,
                          std::string& rootHost) {
        bool found = false;
        for (const auto& [letter, root] : roots) {
            std::string r = root;
            char buf[PATH_MAX];
            if (real && !::realpath(root.c_str(), buf))
                continue;
            if (real)
                r = buf;
            auto rc = hostComponents(r);
            // Compared by whole components, so /data does not count as a prefix of /database.
            if (rc.size() > comps.size() || !std::equal(rc.begin(), rc.end(), comps.begin()))
                continue;
            // The deeper root wins: with C: at /home/u/dos and Z: at "/", a file below the former
            // gets C:, depth 3 against 0. The `found` test is needed for "/", whose depth of 0
            // does not exceed the initial 0.
            if (!found || rc.size() > depth) {
                found = true;
                drive = letter;
                depth = rc.size();
                rootHost = r;
            }
        }
        return found;
    };

    auto comps = hostComponents(hostPath);
    char drive = 0;
    size_t depth = 0;
    std::string cur;
    // The path is tried as written first, which keeps a link's own name and works for files that
    // do not exist yet. Resolving links is the fallback, and realpath fails on a missing path.
    if (!match(comps, false, drive, depth, cur)) {
        char buf[PATH_MAX];
        if (!::realpath(hostPath.c_str(), buf))
            return std::nullopt;
        comps = hostComponents(buf);
        if (!match(comps, true, drive, depth, cur))
            return std::nullopt;
    }

    // Each component in its DOS spelling, as the directory listing gives it;
    // a name that does not exist yet gets its upper-case or alias form.
    std::string dos = std::string(1, drive) + ":";
    // `cur` starts at the matched root and follows the host spelling, while `dos` collects the DOS
    // one. With C: at /data, "/data/My Letters/a.txt" becomes "C:\MYLETT~1\A.TXT" if no other
    // entry holds that alias.
    for (size_t i = depth; i < comps.size(); ++i) {
        const std::string& c = comps[i];
        std::string name;
        std::set<std::string> taken;
        if (isDirectory(cur))
            for (const auto& n : directoryNames(cur)) {
                if (n.host == c) {
                    name = n.dos;
                    break;
                }
                taken.insert(n.dos);
            }
        // A missing name's alias is one that no entry of its folder has, so
        // that it never names another file.
        if (name.empty())
            name = isValid83(c) ? upperAscii(c) : makeAlias(c, taken);
        dos += "\\" + name;
        cur = appendHost(cur, c);
    }
    // The drive's root itself needs its backslash: "C:" alone would mean the current directory on
    // C:.
    return depth == comps.size() ? dos + "\\" : dos;
}

std::string DosNamespace::getcwd() const
{
    std::string s = std::string(1, drive_) + ":";
    auto it = cwd_.find(drive_);
    if (it == cwd_.end() || it->second.empty())
        return s + "\\";
    for (const auto& c : it->second)
        s += "\\" + c;
    return s;
}

// Moves the host process's directory as well, and does so before touching drive_ and cwd_, so a
// failure leaves both unchanged. A path with a drive letter also makes that drive the current one.
bool DosNamespace::chdir(const std::string& dosPath)
{
    auto p = parse(dosPath);
    if (!p)
        return false;
    std::string host = hostOf(*p);
    if (!isDirectory(host) || ::chdir(host.c_str()) != 0)
        return false;
    // Keep the components in their DOS spelling.
    auto dos = toDos(host);
    std::vector<std::string> parts;
    if (dos && (*dos)[0] == p->drive) {
        auto q = parse(*dos);
        if (q)
            parts = q->parts;
    } else {
        for (auto& c : p->parts)
            parts.push_back(upperAscii(c));
    }
    drive_ = p->drive;
    cwd_[drive_] = parts;
    return true;
}

// Takes the current drive and directory from where the host process stands, which needs the roots
// to be in place.
void DosNamespace::syncFromHost()
{
    char buf[PATH_MAX];
    std::optional<std::string> dos;
    if (::getcwd(buf, sizeof buf))
        dos = toDos(buf);
    if (dos) {
        drive_ = (*dos)[0];
        cwd_[drive_].clear();
        if (auto q = parse(*dos))
            cwd_[drive_] = q->parts;
        return;
    }
    // No drive covers the host's directory, or it could not be read: start at the root of C:, or
    // of the lowest mapped letter when there is no C:.
    drive_ = roots_.count('C') || roots_.empty() ? 'C' : roots_.begin()->first;
    cwd_[drive_].clear();
}

}  // namespace win16
