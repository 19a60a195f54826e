/*
 * Holds the rules of the file dialogs without any window: reading the filter list, matching names,
 * resolving typed paths and judging a confirmed name. listPattern chooses what matchPattern is to
 * be asked, and check turns typed text into an Outcome that the dialog carries out. check reaches
 * the disk only through the FileSystem it is given; layerFileSystem supplies the one that works on
 * the layer's drives.
 */
#include "commdlg/filedlg.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <optional>

#include <windows.h>
#include <direct.h>
#include <commdlg.h>
#include <win16ext.h>

#include "kernel/dospath.h"

namespace win16::commdlg {

// The list is pairs of strings, each ended by a zero, with an empty string at the end.
// "Text\0*.TXT\0All\0*.*\0\0" gives two filters; a null list gives none.
std::vector<Filter> parseFilter(const char* list)
{
    std::vector<Filter> out;
    if (!list)
        return out;
    const char* p = list;
    while (*p) {
        Filter f;
        f.description = p;
        p += f.description.size() + 1;
        // A description with no pattern after it is dropped.
        if (!*p)
            break;
        f.pattern = p;
        p += f.pattern.size() + 1;
        out.push_back(std::move(f));
    }
    return out;
}

// Compares without regard to case, and the whole name must match. A star tries the rest of the
// pattern on every tail of the name: for "*.TXT" and "A.txt" the tail "A.txt" fails and ".txt"
// fits.
static bool wildcard(const char* pat, const char* name)
{
    for (; *pat; ++pat, ++name) {
        if (*pat == '*') {
            while (pat[1] == '*')
                ++pat;
            for (const char* n = name;; ++n) {
                if (wildcard(pat + 1, n))
                    return true;
                // Tested after the attempt, so that the empty tail is tried too: "A*" matches "A".
                if (!*n)
                    return false;
            }
        }
        if (!*name)
            return false;
        if (*pat != '?' && std::toupper(static_cast<unsigned char>(*pat)) !=
                               std::toupper(static_cast<unsigned char>(*name)))
            return false;
    }
    return !*name;
}

// Any one of the patterns between semicolons is enough, and spaces around them are ignored, as in
// "*.TXT; *.DOC". Empty pieces match nothing, so an empty list matches no name.
bool matchPattern(const std::string& patterns, const std::string& name)
{
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos)
            end = patterns.size();
        std::string p = patterns.substr(start, end - start);
        while (!p.empty() && p.front() == ' ')
            p.erase(0, 1);
        while (!p.empty() && p.back() == ' ')
            p.pop_back();
        if (!p.empty()) {
            if (wildcard(p.c_str(), name.c_str()))
                return true;
            // On DOS "*.*" names every file, with or without an extension.
            if (p == "*.*")
                return true;
        }
        start = end + 1;
    }
    return false;
}

// A wildcard in the name field comes before the chosen filter, and "*.*" serves when there is
// neither. Without a separator find_last_of gives npos, and adding 1 wraps to 0, the whole text.
std::string listPattern(const Request& rq)
{
    std::string name = rq.fileText.substr(rq.fileText.find_last_of("\\/") + 1);
    if (name.find_first_of("*?") != std::string::npos)
        return name;
    if (rq.filterIndex >= 1 && static_cast<size_t>(rq.filterIndex) <= rq.filters.size())
        return rq.filters[static_cast<size_t>(rq.filterIndex - 1)].pattern;
    return "*.*";
}

// Makes path absolute, with base supplying the drive and directory it leaves out. The base's
// directory counts only for its own drive; another drive starts at its root. An empty string means
// that path could not be resolved.
std::string absoluteDos(const std::string& path, const std::string& base)
{
    auto none = [](char) { return std::vector<std::string>(); };
    std::optional<DosPathParts> dir = resolveDosPath(base, 0, none);
    auto p = resolveDosPath(path, dir ? dir->drive : 0, [&](char d) {
        return dir && d == dir->drive ? dir->parts : std::vector<std::string>();
    });
    if (!p)
        return "";
    std::string out(1, p->drive);
    out += ':';
    for (auto& part : p->parts)
        out += "\\" + part;
    // A root keeps its backslash, "C:\"; other results end without one.
    if (p->parts.empty())
        out += "\\";
    return out;
}

static std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// In "C:\APP\README.TXT" the name starts at 7 and the extension at 14. A dot in a directory, as in
// "C:\A.B\FILE", lies before the name and gives extension 0.
static void offsets(Outcome& o)
{
    size_t slash = o.path.rfind('\\');
    size_t name = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = o.path.rfind('.');
    o.fileOffset = static_cast<uint16_t>(name);
    o.fileExtension = (dot != std::string::npos && dot >= name) ? static_cast<uint16_t>(dot + 1) : 0;
}

// Judges a confirmed name. The order matters: wildcards and folders are sorted out first, then the
// name gets its final form, and only that form is tested against the flags and the buffer size.
// Until another kind is set the outcome is a refusal, so the early returns need only a message.
Outcome check(const Request& rq, const std::string& typedIn, const FileSystem& fs)
{
    Outcome o;
    std::string typed = typedIn;
    while (!typed.empty() && typed.back() == ' ')
        typed.pop_back();
    while (!typed.empty() && typed.front() == ' ')
        typed.erase(0, 1);
    if (typed.empty())
        return o;  // Refuse with no message: nothing happens
    if (typed.find_first_of("*?") != std::string::npos) {
        o.kind = Outcome::ListOnly;
        return o;
    }

    std::string dos;
    if (typed[0] == '/') {
        // A host path, as a host file dialog gives it.
        if (!fs.dosPath(typed, dos)) {
            o.message = typed + "\rThis file is not on any drive.";
            return o;
        }
    } else {
        std::string base = rq.initialDir.empty() ? fs.currentDirectory()
                                                 : absoluteDos(rq.initialDir, fs.currentDirectory());
        dos = absoluteDos(typed, base);
        if (dos.empty()) {
            o.message = typed + "\rPath does not exist.\rPlease verify the correct path was given.";
            return o;
        }
    }
    dos = upper(dos);

    size_t slash = dos.rfind('\\');
    std::string dir = dos.substr(0, slash);
    std::string name = dos.substr(slash + 1);
    if (name.empty()) {
        o.message = typed + "\rPlease enter a file name.";
        return o;
    }
    std::string typedHost;
    if (fs.hostPath(dos, typedHost) && fs.isDirectory(typedHost)) {
        o.kind = Outcome::ListOnly;  // a directory: the dialog goes there
        return o;
    }
    // The default extension goes on a name typed without one, unless a file
    // of exactly that name exists: then that file is the one chosen.
    std::string typedFile;
    bool typedExists = fs.hostPath(dos, typedFile) && fs.isFile(typedFile);
    // name and dos are changed together, since messages use one and the result the other. "LETTER"
    // with "txt" becomes "LETTER.TXT".
    if (name.find('.') == std::string::npos && !rq.defExt.empty() && !typedExists) {
        name += "." + upper(rq.defExt);
        dos += "." + upper(rq.defExt);
    }
    // Comes after the default extension: the dot in "NAME." is what kept that from being added.
    if (name.back() == '.') {  // "NAME." means a name without an extension
        name.pop_back();
        dos.pop_back();
    }

    std::string hostDir, host;
    // "C:" alone would mean the drive's current directory, so a bare drive gets its backslash back
    // to name the root.
    bool dirOk = fs.hostPath(dir.size() == 2 ? dir + "\\" : dir, hostDir) && fs.isDirectory(hostDir);
    bool fileOk = fs.hostPath(dos, host) && fs.isFile(host);
    if ((rq.flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !dirOk) {
        o.message = dos + "\rPath does not exist.\rPlease verify the correct path was given.";
        return o;
    }
    if ((rq.flags & OFN_FILEMUSTEXIST) && !fileOk) {
        o.message = name + "\rFile not found.\rPlease verify the correct filename was given.";
        return o;
    }

    // The extra byte is the terminating zero: "C:\A\B.TXT" has 10 characters and needs 11. finish
    // relies on this limit when it copies.
    if (rq.maxFile && dos.size() + 1 > rq.maxFile) {
        // The short form of every component may fit where the long one does not.
        std::string shortForm;
        bool have = false;
        // An existing file is shortened as a whole. A new one has no short form yet, so its folder
        // is shortened and the name is added as typed.
        if (fileOk)
            have = fs.dosPath(host, shortForm);
        else if (dirOk && fs.dosPath(hostDir, shortForm)) {
            shortForm += "\\" + name;
            have = true;
        }
        if (!have || shortForm.size() + 1 > rq.maxFile) {
            o.message = dos + "\rThe path is too long.\rPlease choose a shorter path or name.";
            return o;
        }
        dos = upper(shortForm);
    }

    o.path = dos;
    // Computed after any shortening, which moves the name. An Ask outcome carries the path and
    // offsets as well, because finish uses them after a Yes.
    offsets(o);
    if (rq.save && (rq.flags & OFN_OVERWRITEPROMPT) && fileOk) {
        o.kind = Outcome::Ask;
        o.message = dos + " already exists.\rDo you want to replace it?";
        return o;
    }
    o.kind = Outcome::Accept;
    return o;
}

namespace {
// The layer's own drives and the host's disk behind the FileSystem interface. The path functions
// write their output only on success, so a caller's string survives a failure.
class LayerFileSystem : public FileSystem {
public:
    bool hostPath(const std::string& dos, std::string& host) const override
    {
        char buf[4096];
        if (!W16HostPath(dos.c_str(), buf, sizeof buf))
            return false;
        host = buf;
        return true;
    }
    bool dosPath(const std::string& host, std::string& dos) const override
    {
        char buf[1024];
        if (!W16DosPath(host.c_str(), buf, sizeof buf))
            return false;
        dos = buf;
        return true;
    }
    bool isFile(const std::string& host) const override
    {
        struct stat st;
        // stat follows symbolic links, so a link counts as the file or folder it points to.
        return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    bool isDirectory(const std::string& host) const override
    {
        struct stat st;
        return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    std::string currentDirectory() const override
    {
        char buf[260];
        return _getcwd(buf, sizeof buf) ? std::string(buf) : std::string("C:\\");
    }
};
}  // namespace

const FileSystem& layerFileSystem()
{
    static LayerFileSystem fs;
    return fs;
}

}  // namespace win16::commdlg
