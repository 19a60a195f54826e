// A per-user overlay over an installed, shared program folder. The folder
// stays the program's C:, but what a program writes there goes to the same
// name in the user's own folder, and reads see the user's copy first. A
// folder counts as installed when it holds the marker file that the install
// puts there; a program folder without it (a build) is written directly.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace win16 {

class Overlay {
public:
    // What the caller does with the path it asks for.
    enum class Use {
        kRead,    // open, look up, delete: the user's copy, else the shared one;
                  // a name that neither has is the user's
        kCreate,  // create or replace whole: always the user's copy
        kModify,  // write into an existing file: the shared one copied first
        kProbe,   // where a write would go, with nothing created
        kCode,    // a library or program to load: the shared one only
    };

    static constexpr const char* kMarker = "SHARED.TXT";

    Overlay(std::string shared, std::string user);
    // The overlay of `programDir` when it is installed: the user's folder is
    // $XDG_DATA_HOME/<dataFolder>/C (default ~/.local/share/<dataFolder>/C).
    static std::optional<Overlay> forProgramFolder(const std::string& programDir, const std::string& dataFolder);

    const std::string& shared() const { return shared_; }
    const std::string& user() const { return user_; }

    // The host path of `parts` (DOS components from the drive's root). For
    // kCreate and kModify the user's folders on the way are made, as far
    // as the shared folder has them, so that the write can succeed. A write
    // (kCreate, kModify, kProbe) gets an empty path, errno EACCES, when the
    // user's folder is not the user's own or the path leads out of it.
    std::string resolve(const std::vector<std::string>& parts, Use use) const;
    // Makes the user's folder, so that a file made through a host path
    // (as a driver makes its WAV file) can be made there from the start.
    // Nothing is made in a folder that is not the user's own.
    bool makeUserRoot() const;
    // Whether the user's folder may take writes: it and the folder it is
    // in are, where they exist, real folders (no links) of the effective
    // user, and so is the folder above those. Root run with another user's
    // data folder (sudo -E) thus writes nothing there.
    bool userFolderIsOwn() const;
    // Whether a write through `host`, links followed, stays inside the
    // user's folder.
    bool keepsInside(const std::string& host) const;
    // Whether the existing `host`, links followed, lies in the shared folder
    // and not in the user's.
    bool isShared(const std::string& host) const;
    // What a listing of the folder `parts` shows, as host paths sorted by
    // name: the user's files, each standing for a shared one of the same
    // name (without regard to case), and the shared folder's other entries.
    // Empty when the shared folder has no such folder.
    std::vector<std::string> listing(const std::vector<std::string>& parts) const;

private:
    bool makeUserFolders(const std::vector<std::string>& parts) const;
    std::string refuseWrite(const std::string& host, bool own) const;

    std::string shared_;
    std::string user_;
    // Each refusal is told once a run.
    mutable bool toldNotOwn_ = false;
    mutable bool toldLinkOut_ = false;
};

}  // namespace win16
