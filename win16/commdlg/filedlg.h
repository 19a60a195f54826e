// The rules of the common Open and Save As dialogs, apart from any way of
// showing them: the filter list, pattern matching, and what becomes of a
// name typed into the name field. The headless form and the qt backend
// both answer through these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win16::commdlg {

struct Filter {
    std::string description;
    std::string pattern;  // one or more patterns separated by ";"
};

// The filter pairs of lpstrFilter (NUL-ended strings, ended by an empty
// one); a description without a pattern ends the list.
std::vector<Filter> parseFilter(const char* list);

// DOS wildcard match ("*", "?"), without regard to case; `patterns` may hold
// several separated by ";". "*.*" also matches a name without a dot.
bool matchPattern(const std::string& patterns, const std::string& name);

// The file system as the dialog sees it: DOS paths and their host side.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual bool hostPath(const std::string& dos, std::string& host) const = 0;
    virtual bool dosPath(const std::string& host, std::string& dos) const = 0;
    virtual bool isFile(const std::string& host) const = 0;
    virtual bool isDirectory(const std::string& host) const = 0;
    virtual std::string currentDirectory() const = 0;  // DOS view, "C:\MUSIC"
};
// The layer's own DOS file system (through the kernel).
const FileSystem& layerFileSystem();

struct Request {
    bool save = false;
    std::string title;       // as shown (default "Open" / "Save As")
    std::string initialDir;  // DOS; empty: the current directory
    std::string fileText;
    std::vector<Filter> filters;
    int filterIndex = 1;  // from 1
    uint32_t flags = 0;
    std::string defExt;  // without the dot; empty: none
    size_t maxFile = 0;  // nMaxFile, with the NUL
};

struct Outcome {
    enum Kind {
        Accept,    // path is the result
        Refuse,    // message: tell the user in a box; the dialog stays open
        ListOnly,  // the name was a pattern: it filters the list, the dialog stays open
        Ask,       // question: a Yes/No box; Yes accepts path
    };
    Kind kind = Refuse;
    std::string path;  // DOS, fits maxFile
    std::string message;
    uint16_t fileOffset = 0;
    uint16_t fileExtension = 0;
};

// The patterns the list shows by: a wildcard in the name field (the part
// after its last "\" or "/"), else the chosen filter's; "*.*" without either.
std::string listPattern(const Request& rq);

// What the dialog does with `typed` (a DOS path, absolute or relative to
// the initial directory, or a host path).
Outcome check(const Request& rq, const std::string& typed, const FileSystem& fs);

// A DOS path made absolute against `base` ("C:\MUSIC"), with "." and ".."
// resolved and "/" taken as "\". Empty when it names no drive.
std::string absoluteDos(const std::string& path, const std::string& base);

}  // namespace win16::commdlg
