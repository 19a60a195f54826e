#include "kernel/overlay.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/fd_write.h"
#include "kernel/dospath.h"

namespace win16 {

namespace {

bool isDirectory(const std::string& host)
{
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegular(const std::string& host)
{
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A folder itself, not a link to one.
bool isRealFolder(const std::string& host)
{
    struct stat st;
    return ::lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string baseName(const std::string& host) { return host.substr(host.rfind('/') + 1); }

std::string folderOf(const std::string& host)
{
    size_t slash = host.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : host.substr(0, slash);
}

// Missing, or a folder of the effective user; `link` says whether a link
// to such a folder counts.
bool ownOrMissing(const std::string& host, bool link)
{
    struct stat st;
    if ((link ? ::stat(host.c_str(), &st) : ::lstat(host.c_str(), &st)) != 0)
        return errno == ENOENT;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool within(const std::string& host, const std::string& root)
{
    return host.size() > root.size() && host.compare(0, root.size(), root) == 0 &&
           (root == "/" || host[root.size()] == '/');
}

// $XDG_DATA_HOME, else ~/.local/share; empty when no home is known.
std::string dataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? home : "";
    if (h.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
            h = pw->pw_dir;
    return h.empty() ? "" : (h == "/" ? "" : h) + "/.local/share";
}

// Makes every missing folder of `path`, private to the user as the data
// folders of a desktop are.
bool makeFolders(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return isDirectory(path);
}

// The shared file's bytes and permissions (made writable for its owner) in
// a new file `to`; nothing is left behind when the copy fails.
bool copyFile(const std::string& from, const std::string& to)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    int out = ::fstat(in, &st) == 0 ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                             (st.st_mode & 0777) | 0200)
                                    : -1;
    bool ok = out >= 0;
    char buf[65536];
    while (ok) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = writeAll(out, buf, size_t(n)) == size_t(n);
    }
    int e = errno;
    ::close(in);
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    if (!ok && out >= 0)
        ::unlink(to.c_str());
    errno = e;
    return ok;
}

// The entries of a host folder by their upper-cased names.
std::map<std::string, std::string> entriesByName(const std::string& folder)
{
    std::map<std::string, std::string> out;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return out;
    while (const dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string key = name;
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out.emplace(key, folder + "/" + name);
    }
    ::closedir(d);
    return out;
}

}  // namespace

Overlay::Overlay(std::string shared, std::string user) : shared_(std::move(shared)), user_(std::move(user)) {}

std::optional<Overlay> Overlay::forProgramFolder(const std::string& programDir, const std::string& dataFolder)
{
    std::string marker = (programDir == "/" ? "" : programDir) + "/" + kMarker;
    if (!isRegular(marker))
        return std::nullopt;
    std::string home = dataHome();
    if (home.empty())
        return std::nullopt;
    return Overlay(programDir, home + "/" + dataFolder + "/C");
}

bool Overlay::makeUserRoot() const { return userFolderIsOwn() && makeFolders(user_) && userFolderIsOwn(); }

// Each folder on the way to the last component, in the user's folder: one
// the user has already, or one made after the shared folder's of that name.
// A folder that neither has stops the walk: the write then fails there, as
// it would without an overlay.
bool Overlay::makeUserFolders(const std::vector<std::string>& parts) const
{
    if (!makeUserRoot())
        return false;
    std::string user = user_, shared = shared_;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        bool inUser = false, inShared = false;
        std::string u = DosNamespace::walk(user, {parts[i]}, &inUser);
        std::string s = DosNamespace::walk(shared, {parts[i]}, &inShared);
        inShared = inShared && isDirectory(s);
        // A link on the way may lead anywhere: nothing is made through it.
        if (inUser && !isRealFolder(u))
            return false;
        if (!inUser) {
            if (!inShared)
                return false;
            u = user + "/" + baseName(s);
            if (::mkdir(u.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
        user = u;
        shared = inShared ? s : shared + "/" + parts[i];
    }
    return true;
}

bool Overlay::userFolderIsOwn() const
{
    std::string parent = folderOf(user_);
    if (!ownOrMissing(user_, false) || !ownOrMissing(parent, false))
        return false;
    // The first folder above them that exists (the data home, or a folder
    // on the way to it) is where ours would be made.
    std::string above = folderOf(parent);
    struct stat st;
    while (above != "/" && ::stat(above.c_str(), &st) != 0 && errno == ENOENT)
        above = folderOf(above);
    return ownOrMissing(above, true);
}

bool Overlay::keepsInside(const std::string& host) const
{
    char real[PATH_MAX];
    if (!::realpath(user_.c_str(), real))
        return true;  // no folder yet, so nothing in it that leads out
    std::string root = real, path = host;
    for (int hops = 0; hops < 40; ++hops) {
        // Folders on the way that are not there yet are taken from the
        // nearest one that is: they hold no link.
        std::string dir = folderOf(path), rest = baseName(path);
        char folder[PATH_MAX];
        while (!::realpath(dir.c_str(), folder)) {
            if (dir == "/")
                return false;
            rest = baseName(dir) + "/" + rest;
            dir = folderOf(dir);
        }
        std::string reached = std::string(folder) + "/" + rest;
        if (!within(reached, root))
            return false;
        if (rest.find('/') != std::string::npos)
            return true;
        struct stat st;
        char to[PATH_MAX];
        if (::lstat(reached.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        ssize_t n = ::readlink(reached.c_str(), to, sizeof to - 1);
        if (n <= 0)
            return false;
        std::string next(to, size_t(n));
        path = next[0] == '/' ? next : std::string(folder) + "/" + next;
    }
    return false;
}

bool Overlay::isShared(const std::string& host) const
{
    char real[PATH_MAX], root[PATH_MAX], user[PATH_MAX];
    if (!::realpath(host.c_str(), real) || !::realpath(shared_.c_str(), root) || !within(real, root))
        return false;
    // The user's folder, wherever it lies, is never the shared one.
    return !::realpath(user_.c_str(), user) || !within(real, user);
}

std::string Overlay::refuseWrite(const std::string& host, bool own) const
{
    if (!own && !toldNotOwn_) {
        toldNotOwn_ = true;
        std::fprintf(stderr, "win16: %s is not a folder of your own: nothing is written there\n", user_.c_str());
    } else if (own && !toldLinkOut_) {
        toldLinkOut_ = true;
        std::fprintf(stderr, "win16: %s leads out of your folder %s: it is not written\n", host.c_str(),
                     user_.c_str());
    }
    errno = EACCES;
    return "";
}

std::string Overlay::resolve(const std::vector<std::string>& parts, Use use) const
{
    bool inUser = false, inShared = false;
    std::string shared = DosNamespace::walk(shared_, parts, &inShared);
    // The drive's root and its folders are the shared ones: the current
    // directory and the file dialog stay in the program's folder.
    if (parts.empty() || (inShared && isDirectory(shared)))
        return shared;
    // Code runs from where the user cannot write: never the user's copy.
    if (use == Use::kCode)
        return shared;
    std::string user = DosNamespace::walk(user_, parts, &inUser);
    // A name that is nowhere yet is the user's: a program that makes a file
    // through its host path then makes it in the user's folder.
    if (use == Use::kRead)
        return inUser || !inShared ? user : shared;
    if (!userFolderIsOwn())
        return refuseWrite(user, false);
    if (use == Use::kProbe)
        return keepsInside(user) ? user : refuseWrite(user, true);
    if (!makeUserFolders(parts))
        return keepsInside(user) ? user : refuseWrite(user, true);
    user = DosNamespace::walk(user_, parts, &inUser);
    // A new copy takes the shared file's spelling, whatever case was asked.
    if (!inUser && inShared)
        user = user.substr(0, user.rfind('/')) + "/" + baseName(shared);
    if (!keepsInside(user))
        return refuseWrite(user, true);
    if (use == Use::kModify && !inUser && inShared && isRegular(shared))
        copyFile(shared, user);
    return user;
}

std::vector<std::string> Overlay::listing(const std::vector<std::string>& parts) const
{
    bool inShared = false, inUser = false;
    std::string shared = DosNamespace::walk(shared_, parts, &inShared);
    if (!inShared || !isDirectory(shared))
        return {};
    std::map<std::string, std::string> entries = entriesByName(shared);
    std::string user = DosNamespace::walk(user_, parts, &inUser);
    if (inUser && isDirectory(user))
        for (auto& [key, host] : entriesByName(user)) {
            // A folder of the drive is the shared one, as resolve() gives it.
            auto it = entries.find(key);
            if (it == entries.end())
                entries.emplace(key, host);
            else if (!isDirectory(it->second))
                it->second = host;
        }
    std::vector<std::string> out;
    for (auto& [key, host] : entries)
        out.push_back(host);
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return baseName(a) < baseName(b);
    });
    return out;
}

}  // namespace win16
