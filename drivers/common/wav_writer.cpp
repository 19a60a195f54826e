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

WavWriter::Result WavWriter::open(const char* path, const OutputFormat& fmt, const FileId& source,
                                  Existing existing)
{
    static SF_VIRTUAL_IO vio = {vioLength, vioSeek, vioRead, vioWrite, vioTell};
    close();
    failed_ = false;
    problem_.clear();
    id_ = {};
    dosPath_ = path ? path : "";
    char text[600];
    auto refuse = [&] {
        problem_ = text;
        return kRefused;
    };
    auto cannotCreate = [&](int error) {
        snprintf(text, sizeof text, "Cannot create the WAV file %s: %s.", dosPath_.c_str(),
                 strerror(error));
        return refuse();
    };

    char host[1024];
    if (!W16HostPath(dosPath_.c_str(), host, sizeof host))
        return cannotCreate(ENOENT);
    // A new file is made only where nothing is, not even a dangling link.
    int fd = ::open(host, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    const bool created = fd >= 0;
    if (!created) {
        if (errno != EEXIST)
            return cannotCreate(errno);
        // Without blocking: a FIFO is opened only to be refused.
        fd = ::open(host, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            int error = errno;
            struct stat st;
            const char* kind = stat(host, &st) == 0 ? kindOf(st.st_mode) : nullptr;
            if (!kind)
                return cannotCreate(error);
            snprintf(text, sizeof text, "%s is %s: no WAV file is written to it.", dosPath_.c_str(),
                     kind);
            return refuse();
        }
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int error = errno;
        ::close(fd);
        return cannotCreate(error);
    }
    if (!created) {
        const char* kind = kindOf(st.st_mode);
        if (kind) {
            ::close(fd);
            snprintf(text, sizeof text, "%s is %s: no WAV file is written to it.", dosPath_.c_str(),
                     kind);
            return refuse();
        }
        if (S_ISCHR(st.st_mode)) {
            // A character device is written in place, as the device wants it.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        } else {
            if (sameFile(st, source)) {
                ::close(fd);
                snprintf(text, sizeof text,
                         "%s is the sound being played: no WAV file is written over it.",
                         dosPath_.c_str());
                return refuse();
            }
            if (st.st_size > 0) {
                const bool wav = isPlainWav(fd);
                if (!wav) {
                    ::close(fd);
                    snprintf(text, sizeof text,
                             "%s is not a WAV file of uncompressed sound: it is kept as it "
                             "is, and no WAV file is written.",
                             dosPath_.c_str());
                    return refuse();
                }
                if (existing == Existing::kAskForWav) {
                    ::close(fd);
                    return kExists;
                }
            }
            if (ftruncate(fd, 0) != 0) {
                int error = errno;
                ::close(fd);
                return cannotCreate(error);
            }
        }
    }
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
