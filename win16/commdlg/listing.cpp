/*
 * Makes a throwaway directory of symbolic links, one for each host path an overlay lists for a C:
 * directory, and removes it with the object. The links on disk, not the stored entry list, are
 * what turns a chosen path back into its real file, so takeBack depends on them still being there.
 * Two free functions work on plain host paths: one reads a directory, the other picks the regular
 * files whose names match.
 */
#include "commdlg/listing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "commdlg/filedlg.h"

#include "kernel/context.h"
#include "kernel/dospath.h"
#include "kernel/instance.h"

namespace win16::commdlg {

std::unique_ptr<ListingFolder> ListingFolder::make(const std::string& dosDir)
{
    const Overlay* overlay = kernel().dos.overlay();
    auto none = [](char) { return std::vector<std::string>(); };
    std::optional<DosPathParts> dir = resolveDosPath(dosDir, 0, none);
    if (!overlay || !dir || dir->drive != 'C')
        return nullptr;
    std::vector<std::string> entries = overlay->listing(dir->parts);
    if (entries.empty())
        return nullptr;
    // The private runtime folder, without ending the program when it is
    // not usable: the dialog then lists the installed folder alone.
    std::string why, runtime = kernel().runtimeDir.empty() ? chooseRuntimeDir(why) : kernel().runtimeDir;
    // mkdtemp writes the unique name over the X's in place. The empty check comes first, or the
    // template would point at the root directory.
    std::string folder = runtime + "/filedlg-XXXXXX";
    if (runtime.empty() || !::mkdtemp(folder.data()))
        return nullptr;
    // Owned before the first link is made, so a failed symlink lets the destructor remove the
    // partly filled folder.
    std::unique_ptr<ListingFolder> out(new ListingFolder(folder, dosDir, entries));
    for (const std::string& host : entries) {
        // The slash stays in the suffix: "/a/b/X.MID" becomes folder + "/X.MID".
        std::string link = folder + host.substr(host.rfind('/'));
        if (::symlink(host.c_str(), link.c_str()) != 0)
            return nullptr;
    }
    return out;
}

// The links go, never what they lead to.
ListingFolder::~ListingFolder()
{
    if (DIR* d = ::opendir(host_.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ::unlinkat(::dirfd(d), e->d_name, 0);
        ::closedir(d);
    }
    ::rmdir(host_.c_str());
}

std::string ListingFolder::takeBack(const std::string& chosen) const
{
    // Comparing with the slash keeps a sibling such as "filedlg-abcd" from passing for
    // "filedlg-abc".
    if (chosen.compare(0, host_.size() + 1, host_ + "/") != 0)
        return chosen;
    std::string rest = chosen.substr(host_.size() + 1);
    size_t slash = rest.find('/');
    std::string name = rest.substr(0, slash);
    std::string below = slash == std::string::npos ? "" : rest.substr(slash);
    char target[PATH_MAX];
    // readlink adds no NUL, hence the explicit length; a name that is no link gives -1 and falls
    // through.
    ssize_t n = ::readlink((host_ + "/" + name).c_str(), target, sizeof target - 1);
    if (n > 0)
        return std::string(target, size_t(n)) + below;
    // A name the folder does not list: the same name in the directory shown.
    std::string dos = dosDir_;
    // A drive root, "C:\", already ends in the separator.
    if (dos.empty() || dos.back() != '\\')
        dos += '\\';
    for (char c : rest)
        dos += c == '/' ? '\\' : c;
    return dos;
}

std::vector<std::string> folderEntries(const std::string& host)
{
    std::vector<std::string> out;
    DIR* d = ::opendir(host.c_str());
    if (!d)
        return out;
    while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            out.push_back(host + "/" + e->d_name);
    ::closedir(d);
    // readdir promises no order.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> filesMatching(const std::vector<std::string>& entries, const std::string& patterns)
{
    std::vector<std::string> out;
    for (const std::string& host : entries) {
        // Without a slash, npos + 1 wraps to 0 and the whole string is the name.
        std::string name = host.substr(host.rfind('/') + 1);
        struct stat st;
        // stat follows links, so a link to a file counts and a dangling one drops out.
        if (!name.empty() && name[0] != '.' && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            matchPattern(patterns, name))
            out.push_back(name);
    }
    return out;
}

}  // namespace win16::commdlg
