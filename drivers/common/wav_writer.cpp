#include "wav_writer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win16ext.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace msnd {

namespace {

using Io = WavWriter::Io;

Io& ioOf(void* user) { return *static_cast<Io*>(user); }

void noteError(Io& io, int error)
{
    if (!io.error)
        io.error = error ? error : EIO;
}

sf_count_t vioLength(void* user)
{
    struct stat st;
    return fstat(ioOf(user).fd, &st) == 0 ? sf_count_t(st.st_size) : 0;
}

sf_count_t vioSeek(sf_count_t offset, int whence, void* user)
{
    Io& io = ioOf(user);
    off_t pos = lseek(io.fd, off_t(offset), whence);
    if (pos < 0)
        noteError(io, errno);
    return pos;
}

sf_count_t vioRead(void* ptr, sf_count_t count, void* user)
{
    ssize_t got = read(ioOf(user).fd, ptr, size_t(count));
    return got < 0 ? 0 : got;
}

sf_count_t vioWrite(const void* ptr, sf_count_t count, void* user)
{
    Io& io = ioOf(user);
    if (io.error)
        return 0;  // nothing more after the first failure
    sf_count_t done = 0;
    while (done < count) {
        ssize_t n = write(io.fd, static_cast<const char*>(ptr) + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            noteError(io, n < 0 ? errno : ENOSPC);
            break;
        }
        done += n;
    }
    return done;
}

sf_count_t vioTell(void* user) { return lseek(ioOf(user).fd, 0, SEEK_CUR); }

bool sameFile(const struct stat& st, const FileId& id)
{
    return id.known && st.st_dev == id.dev && st.st_ino == id.ino;
}

// A WAV of uncompressed sound, as the writer makes them: RIFF, WAVE and a
// first "fmt " chunk of PCM, float or the extensible form. Compressed sound
// in RIFF (MPEG, ADPCM) may be the only copy of a sound and is kept.
bool isPlainWav(int fd)
{
    unsigned char head[22];
    if (pread(fd, head, sizeof head, 0) != ssize_t(sizeof head))
        return false;
    const unsigned tag = head[20] | head[21] << 8;
    return !memcmp(head, "RIFF", 4) && !memcmp(head + 8, "WAVE", 4) &&
           !memcmp(head + 12, "fmt ", 4) && (tag == 1 || tag == 3 || tag == 0xFFFE);
}

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISBLK(mode))
        return "a disk device";
    return nullptr;
}

}  // namespace

FileId fileIdOf(const char* dosPath)
{
    FileId id;
    char host[1024];
    struct stat st;
    if (dosPath && W16HostPath(dosPath, host, sizeof host) && stat(host, &st) == 0)
        id = {true, st.st_dev, st.st_ino};
    return id;
}

WavWriter::~WavWriter() { close(); }

WavWriter::Result WavWriter::refuse(const char* format, const char* detail)
{
    char text[600];
    snprintf(text, sizeof text, format, dosPath_.c_str(), detail);
    problem_ = text;
    return kRefused;
}

WavWriter::Result WavWriter::openTarget(const char* host, const FileId& source, Existing existing,
                                        int* fd)
{
    const char* const kCannotCreate = "Cannot create the WAV file %s: %s.";
    const char* const kNotThere = "%s is %s: no WAV file is written to it.";
    // A new file is made only where nothing is, not even a dangling link.
    *fd = ::open(host, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (*fd >= 0)
        return kOpened;
    if (errno != EEXIST)
        return refuse(kCannotCreate, strerror(errno));
    // Without blocking: a FIFO is opened only to be refused.
    *fd = ::open(host, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st;
    if (*fd < 0) {
        const int error = errno;
        const char* kind = stat(host, &st) == 0 ? kindOf(st.st_mode) : nullptr;
        return kind ? refuse(kNotThere, kind) : refuse(kCannotCreate, strerror(error));
    }
    Result r = kOpened;
    if (fstat(*fd, &st) != 0) {
        r = refuse(kCannotCreate, strerror(errno));
    } else if (const char* kind = kindOf(st.st_mode)) {
        r = refuse(kNotThere, kind);
    } else if (S_ISCHR(st.st_mode)) {
        // A character device is written in place, as the device wants it.
        fcntl(*fd, F_SETFL, fcntl(*fd, F_GETFL) & ~O_NONBLOCK);
        return kOpened;
    } else if (sameFile(st, source)) {
        r = refuse("%s is the sound being played: no WAV file is written over it.");
    } else if (st.st_size > 0 && !isPlainWav(*fd)) {
        r = refuse("%s is not a WAV file of uncompressed sound: it is kept as it is, and no WAV "
                   "file is written.");
    } else if (st.st_size > 0 && existing == Existing::kAskForWav) {
        r = kExists;
    } else if (ftruncate(*fd, 0) != 0) {
        r = refuse(kCannotCreate, strerror(errno));
    }
    if (r != kOpened) {
        ::close(*fd);
        *fd = -1;
    }
    return r;
}

WavWriter::Result WavWriter::open(const char* path, const OutputFormat& fmt, const FileId& source,
                                  Existing existing)
{
    static SF_VIRTUAL_IO vio = {vioLength, vioSeek, vioRead, vioWrite, vioTell};
    close();
    failed_ = false;
    problem_.clear();
    id_ = {};
    dosPath_ = path ? path : "";
    char host[1024];
    if (!W16HostPathForWrite(dosPath_.c_str(), host, sizeof host))
        return refuse("Cannot create the WAV file %s: %s.", "the path cannot be used");
    int fd = -1;
    Result r = openTarget(host, source, existing, &fd);
    struct stat st;
    if (r == kOpened && fstat(fd, &st) != 0) {
        r = refuse("Cannot create the WAV file %s: %s.", strerror(errno));
        ::close(fd);
    }
    if (r != kOpened)
        return r;
    regular_ = S_ISREG(st.st_mode);
    id_ = {true, st.st_dev, st.st_ino};
    host_ = host;
    io_ = {fd, 0};

    SF_INFO info;
    memset(&info, 0, sizeof info);
    info.samplerate = int(fmt.rate);
    info.channels = fmt.channels;
    info.format = SF_FORMAT_WAV | (fmt.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    sf_ = sf_open_virtual(&vio, SFM_WRITE, &info, &io_);
    if (!sf_ || io_.error) {
        fail(io_.error);
        close();
        return kRefused;
    }
    frameBytes_ = fmt.frameBytes();
    return kOpened;
}

void WavWriter::write(const void* data, long frames)
{
    // The frames are already in the file's own layout: 8-bit unsigned or
    // 16-bit little-endian.
    if (!sf_ || failed_)
        return;
    const sf_count_t bytes = sf_count_t(frames) * frameBytes_;
    if (sf_write_raw(sf_, data, bytes) != bytes || io_.error)
        fail(io_.error);
}

void WavWriter::fail(int error)
{
    if (failed_)
        return;
    failed_ = true;
    char text[600];
    snprintf(text, sizeof text, "Cannot write the WAV file %s: %s.%s", dosPath_.c_str(),
             strerror(error ? error : EIO), regular_ ? "\rThe unfinished file is removed." : "");
    problem_ = text;
}

void WavWriter::close()
{
    if (sf_) {
        // The header is completed here: its writes are checked too.
        int bad = sf_close(sf_);
        sf_ = nullptr;
        if (!failed_ && (io_.error || bad))
            fail(io_.error);
    }
    if (io_.fd < 0)
        return;
    if (failed_)
        removeUnfinished();
    int bad = ::close(io_.fd);
    int error = errno;
    io_.fd = -1;
    if (bad && !failed_ && error != EINTR) {
        fail(error);
        removeUnfinished();
    }
}

void WavWriter::removeUnfinished()
{
    // Only a regular file is ever touched; a device stays as it is.
    if (!regular_)
        return;
    struct stat st;
    if (lstat(host_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && sameFile(st, id_)) {
        unlink(host_.c_str());
    } else if (io_.fd >= 0) {
        // The name is a link to the file (or leads elsewhere now): the
        // file that was written to is emptied, the link left alone.
        struct stat byFd;
        if (fstat(io_.fd, &byFd) == 0 && S_ISREG(byFd.st_mode))
            (void)ftruncate(io_.fd, 0);
    }
    regular_ = false;
}

}  // namespace msnd
