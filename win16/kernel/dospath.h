// The DOS view of the host file system: drive letters mapped to host
// directories, "\" separators, a current directory per drive, look-up that
// ignores case (an exact-case match wins) and short 8.3 aliases for host
// names that are not valid DOS names. Every file call of the layer turns its
// path into a host path here.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kernel/overlay.h"

namespace win16 {

// The rule of DOS paths, on the text alone: `path` (absolute, relative to
// its drive's current directory, or relative to the current drive's; "\"
// or "/") as a drive letter, upper-cased, and its components from the
// drive's root, with "." and ".." resolved (".." stops at the root).
// `currentDirOf(d)` gives drive d's current directory as components.
// Null when the path names no drive and `currentDrive` is 0.
struct DosPathParts {
    char drive;
    std::vector<std::string> parts;
};
std::optional<DosPathParts> resolveDosPath(
    const std::string& path, char currentDrive,
    const std::function<std::vector<std::string>(char drive)>& currentDirOf);

class DosNamespace {
public:
    // The default map: C: = `cDrive`, Z: = "/".
    void setDefaultDrives(const std::string& cDrive);
    // "C=/host/dir;D=/other": replaces the whole map. False (map unchanged)
    // when no entry is usable.
    bool setDrivesFromMap(const std::string& text);
    void setDrive(char letter, const std::string& hostRoot);
    void clearDrives();
    std::optional<std::string> driveRoot(char letter) const;

    // The per-user overlay of C: over an installed program folder. It
    // applies while C: is the overlay's shared folder.
    void setOverlay(const Overlay& overlay) { overlay_ = overlay; }
    const Overlay* overlay() const;

    // DOS path (absolute, drive-relative or relative) to host path. Missing
    // trailing components are kept as spelled, so a file can be created.
    // Empty when the drive is unknown. `use` tells the overlay what the
    // caller will do with the file.
    std::string toHost(const std::string& dosPath, Overlay::Use use = Overlay::Use::kRead) const;
    // As toHost, but a path without a drive that is an existing absolute host
    // path is taken as it is when the DOS reading names nothing.
    std::string toHostLenient(const std::string& path, Overlay::Use use = Overlay::Use::kRead) const;
    // The full DOS path ("C:\MUSIC\SONG.MP2") of a path given in DOS form.
    std::string fullDosPath(const std::string& dosPath) const;
    // Host path to DOS path on the drive with the longest matching root.
    std::optional<std::string> toDos(const std::string& hostPath) const;

    // Current directory. chdir also moves the host's current directory.
    std::string getcwd() const;  // "C:\MUSIC"
    bool chdir(const std::string& dosPath);
    int currentDrive() const { return drive_ - 'A' + 1; }
    // Takes the current drive and directory from the host's cwd.
    void syncFromHost();

    // The DOS name of each entry of a host directory, sorted by host name:
    // valid 8.3 names upper-cased, others given a "~N" alias.
    struct Name {
        std::string host;
        std::string dos;
    };
    static std::vector<Name> directoryNames(const std::string& hostDir);
    static bool isValid83(const std::string& name);

    // Walks `parts` from the host folder `root`: an exact name wins, then a
    // name equal but for case, then a short alias. From the first component
    // that names nothing the rest is kept as spelled; `found` tells whether
    // every component was there.
    static std::string walk(const std::string& root, const std::vector<std::string>& parts, bool* found);

private:
    struct Parsed {
        char drive;
        std::vector<std::string> parts;  // normalised, from the drive's root
    };
    std::optional<Parsed> parse(const std::string& dosPath) const;
    std::string hostOf(const Parsed& p, Overlay::Use use = Overlay::Use::kRead) const;

    std::map<char, std::string> roots_;  // 'C' -> "/host/dir" (no trailing slash but "/")
    std::map<char, std::vector<std::string>> cwd_;  // per drive, DOS components
    char drive_ = 'C';
    std::optional<Overlay> overlay_;
};

}  // namespace win16
