// Private profile (INI) files with the platform's rules: sections and keys
// matched without regard to case, blanks around keys and values trimmed,
// every line the caller did not change kept as it was.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace win16 {

class Profile {
public:
    static Profile parse(const std::string& text);

    std::optional<std::string> get(const std::string& section, const std::string& key) const;
    std::vector<std::string> keys(const std::string& section) const;
    std::vector<std::string> sections() const;

    // Creates the section and the key as needed; replaces a value in place.
    void set(const std::string& section, const std::string& key, const std::string& value);
    void removeKey(const std::string& section, const std::string& key);
    void removeSection(const std::string& section);

    std::string text() const;

private:
    struct Line {
        std::string raw;
        enum Kind { kOther, kSection, kKey } kind = kOther;
        std::string name;   // section name or key, trimmed
        std::string value;  // trimmed
    };
    static Line classify(const std::string& raw);
    // [header, end) of the first section of that name; header == npos if none.
    std::pair<size_t, size_t> find(const std::string& section) const;

    std::vector<Line> lines_;
    std::string eol_ = "\n";
    bool finalEol_ = true;
};

// The most of a profile file that is read: /dev/zero or an endless FIFO
// must not fill the memory.
constexpr size_t kMaxProfileBytes = 1 << 20;

// A profile file as it was read.
struct ProfileFile {
    enum State {
        kMissing,     // no such file: an empty profile, which a write creates
        kRead,
        kCut,         // longer than kMaxProfileBytes: the first part is parsed
        kUnreadable,  // it exists but cannot be read: an empty profile
    } state = kMissing;
    int error = 0;  // errno of an unreadable file
    Profile profile;
};

// Reads a host file without blocking on its opening (a FIFO gives what it
// holds now, nothing when nobody writes it), at most kMaxProfileBytes.
ProfileFile readProfileFile(const std::string& host);

// Parsed profile files by host path. A copy of a regular file is used while
// the file keeps the device, inode, size and times it had, so the many calls
// on one settings file cost one parse; anything else is read at every call.
class ProfileCache {
public:
    // The file as it is now.
    std::shared_ptr<const ProfileFile> get(const std::string& host);
    // After a write that replaced `host` with `written`: that is its content.
    void stored(const std::string& host, const Profile& written);
    void drop(const std::string& host);
    // True the first time for this `what` about `host`: a message on
    // standard error is given once per file and run, not at every call.
    bool firstTime(const std::string& host, const std::string& what);
    unsigned long reads() const;  // files read and parsed so far

private:
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        long long mtime = 0, ctime = 0;  // nanoseconds
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> stampOf(const std::string& host);

    mutable std::mutex mutex_;
    std::map<std::string, std::pair<Stamp, std::shared_ptr<const ProfileFile>>> copies_;
    std::set<std::string> told_;
    unsigned long reads_ = 0;
};

// Keeps a program's run of settings writes whole against other programs
// writing the same files: an exclusive lock (flock) of the folder of the
// file written, taken before a write reads the file and held until the
// program next waits for a message, flushes with WritePrivateProfileString
// (NULL, NULL, NULL, file), or ends. The file itself cannot carry the lock:
// every write replaces it with a new one. A read takes the folder's shared
// lock, so it sees another program's run of writes whole or not at all.
// A lock held by another program for longer than kWaitMs is given up on,
// once told, and the call goes on without it.
class ProfileLocks {
public:
    static constexpr int kWaitMs = 2000;

    ~ProfileLocks();
    // The exclusive lock of the folder that holds (or will hold) `host`.
    void holdForWrite(const std::string& host);
    // Releases every lock this process holds.
    void releaseAll();

    // The shared lock for one read, unless this process writes there.
    class Reading {
    public:
        Reading(ProfileLocks& locks, const std::string& host);
        ~Reading();
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

    private:
        int fd_ = -1;
    };

private:
    // The folder a lock of `host` is taken on, and its descriptor (-1 when
    // no folder on the way can be opened).
    static std::pair<std::string, int> openFolder(const std::string& host);
    // Waits up to kWaitMs for the lock `how`.
    bool take(int fd, int how, const std::string& folder);

    std::mutex mutex_;
    std::map<std::string, int> held_;  // folder -> descriptor locked exclusively
    std::set<std::string> givenUp_;    // folders whose lock another program kept too long
};

// Releases the profile locks of this process: the program waits for input.
void releaseProfileLocks();

// The GetPrivateProfileString result for a NULL key or section: names
// NUL-separated and double-NUL ended, cut to fit; returns the count without
// the final NUL, as the platform does.
int copyNameList(const std::vector<std::string>& names, char* buf, int size);

}  // namespace win16
