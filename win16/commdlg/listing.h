// The folder a host file dialog lists while it shows a folder of C: that
// has a per-user overlay: a private folder of links to what the overlay
// shows there (the user's files and the installed ones), so that the
// dialog lists them together. It is only ever listed: a name chosen in it
// is taken back to the path the layer resolves before the program sees it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace win16::commdlg {

class ListingFolder {
public:
    // The folder for the DOS directory `dosDir`; null when it has no
    // overlay (a build's own folder, another drive) or nothing can be made.
    static std::unique_ptr<ListingFolder> make(const std::string& dosDir);
    ~ListingFolder();
    ListingFolder(const ListingFolder&) = delete;
    ListingFolder& operator=(const ListingFolder&) = delete;

    const std::string& host() const { return host_; }
    const std::string& dosDir() const { return dosDir_; }
    // What it links to, as host paths sorted by name.
    const std::vector<std::string>& entries() const { return entries_; }
    // A host path the dialog gave: inside this folder, a listed entry is
    // its real file (or what lies below it) and a new name is the DOS path
    // of that name in the directory shown; any other path is unchanged.
    std::string takeBack(const std::string& chosen) const;

private:
    ListingFolder(std::string host, std::string dosDir, std::vector<std::string> entries)
        : host_(std::move(host)), dosDir_(std::move(dosDir)), entries_(std::move(entries))
    {
    }

    std::string host_;
    std::string dosDir_;
    std::vector<std::string> entries_;
};

// The entries of the host folder `host`, as host paths sorted by name.
std::vector<std::string> folderEntries(const std::string& host);
// The names of the files among `entries` (host paths) that `patterns`
// matches, in their order: what the dialog lists beside the folders.
// Hidden (dot) files are left out, as the host dialog leaves them out.
std::vector<std::string> filesMatching(const std::vector<std::string>& entries, const std::string& patterns);

}  // namespace win16::commdlg
