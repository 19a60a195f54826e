// A WAV file written through libsndfile. The DOS path is turned into the
// host path once and the file is then held by its own descriptor, so that
// what was checked is what is written.
//
// A target is vetted before anything is written to it:
// - the sound being played (same device and inode) is refused;
// - a folder, FIFO, socket or block device is refused; a character device
//   (/dev/null, /dev/full) is written in place;
// - an existing regular file is replaced only when it is empty or a WAV of
//   uncompressed sound, as this writer makes them ("RIFF", "WAVE", a first
//   "fmt " chunk of PCM, float or the extensible form); anything else is
//   refused, and the caller may ask before a WAV is replaced.
// Nothing is ever renamed: a regular file is truncated and written in place.
//
// Every write is checked. After a failed one the writer stops, removes the
// unfinished file (only a regular file that the name itself is: the file
// behind a symbolic link is emptied instead, a device is left alone) and
// keeps the reason for the caller's message.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "output.h"

struct sf_private_tag;

namespace msnd {

// The file a path leads to, by device and inode.
struct FileId {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
};
FileId fileIdOf(const char* dosPath);

enum class Existing {
    kReplaceWav,  // a WAV there is replaced without asking
    kAskForWav,   // a WAV there is left alone: open() says kExists
};

class WavWriter {
public:
    enum Result { kOpened, kRefused, kExists };

    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // kRefused: problem() tells the user which file and why.
    Result open(const char* path, const OutputFormat& fmt, const FileId& source, Existing existing);
    void write(const void* data, long frames);
    // Completes the header; the destructor does it too. A failure shows in
    // failed() and problem(), and the unfinished file is removed.
    void close();

    bool failed() const { return failed_; }
    const std::string& problem() const { return problem_; }
    // The file written to, once opened.
    const FileId& written() const { return id_; }

    // Failed writes report through these; public for the I/O callbacks.
    struct Io {
        int fd = -1;
        int error = 0;  // errno of the first failed call
    };

private:
    // Opens the vetted target into *fd (kOpened), or says why not.
    Result openTarget(const char* host, const FileId& source, Existing existing, int* fd);
    // problem_ = `format` with the DOS path (and `detail`, if it has a
    // second %s).
    Result refuse(const char* format, const char* detail = nullptr);
    void fail(int error);
    void removeUnfinished();

    sf_private_tag* sf_ = nullptr;
    Io io_;
    int frameBytes_ = 0;
    bool failed_ = false;
    bool regular_ = false;
    std::string host_;
    std::string dosPath_;
    std::string problem_;
    FileId id_;
};

}  // namespace msnd
