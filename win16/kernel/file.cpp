// DOS file calls over host descriptors. Every name goes through the DOS
// namespace first, so "C:\MUSIC\SONG.MP2", "song.mp2" and host paths given
// to drivers all reach the same file.
#include "kernel/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <windows.h>

#include "core/fd_write.h"
#include "kernel/context.h"

namespace win16 {

// A File owns its descriptor: once open() has stored it in one, no other code closes it, so
// dropping the File is what ends the host's side of a handle.
FileTable::File::~File() { ::close(fd); }

// Errors without a case of their own, EISDIR and EACCES among them, come out as access denied.
// ENOENT alone cannot tell a missing file from a missing folder, so open() looks into that itself.
uint16_t FileTable::errorFromErrno(int e)
{
    switch (e) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EMFILE:
    case ENFILE: return kErrTooManyFiles;
    default: return kErrAccessDenied;
    }
}

int16_t FileTable::open(const std::string& host, Access access, bool create, uint16_t& err)
{
    err = kErrNone;
    if (host.empty()) {
        err = kErrPathNotFound;
        return 0;
    }
    // Never wait on opening: a FIFO without a writer, or a device, opens at
    // once and is read as what it holds now.
    int flags = O_CLOEXEC | O_NONBLOCK;
    flags |= access == kRead ? O_RDONLY : access == kWrite ? O_WRONLY : O_RDWR;
    if (create) {
        flags |= O_CREAT | O_TRUNC;
        // OpenFile with OF_CREATE and no access bits arrives here as kRead. A new, empty file is
        // of use only if it can be written, so the descriptor is opened for both.
        if (access == kRead)
            flags = (flags & ~O_ACCMODE) | O_RDWR;
    }
    int fd = ::open(host.c_str(), flags, 0666);
    if (fd < 0) {
        // A directory opened for writing reports EISDIR: access denied. A
        // missing folder on the way is "path not found", as DOS says it.
        err = errorFromErrno(errno);
        // ENOENT covers the file and its folders alike, so the parent is looked up: for
        // "/a/b/c.txt" the last slash is at 4 and "/a/b" is tested. A name directly under "/"
        // keeps "file not found", since its parent is the root.
        if (err == kErrFileNotFound) {
            size_t slash = host.rfind('/');
            struct stat dir;
            if (slash != std::string::npos && slash > 0 && ::stat(host.substr(0, slash).c_str(), &dir) != 0)
                err = kErrPathNotFound;
        }
        return 0;
    }
    struct stat st;
    // A read-only open of a directory succeeds on the host, so it has to be caught here. Asking
    // the descriptor, not the path, describes the very thing that was opened.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        err = kErrAccessDenied;
        return 0;
    }
    // Once open, a file and a write-only handle (a FIFO with its reader, a
    // device) transfer as usual; reads of anything else stay non-blocking.
    if (S_ISREG(st.st_mode) || access == kWrite)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto f = std::make_unique<File>();
    f->fd = fd;
    // The lock is taken only now, so a slow open does not hold up transfers on other handles.
    std::lock_guard<std::mutex> guard(mutex_);
    uint16_t h = files_.add(std::move(f));
    if (!h)
        err = kErrTooManyFiles;
    else if (access == kRead && S_ISREG(st.st_mode))
        lastRead_ = host;
    return int16_t(h);
}

std::string FileTable::lastRead() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return lastRead_;
}

bool FileTable::close(int16_t h)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // The sign is tested before the cast: HFILE_ERROR (-1) would otherwise turn into handle 65535.
    return h > 0 && files_.remove(uint16_t(h)) != nullptr;
}

int64_t FileTable::read(int16_t h, void* buf, uint64_t count)
{
    // Held for the whole transfer, which also keeps close() on another thread from destroying the
    // File while it is in use.
    std::lock_guard<std::mutex> guard(mutex_);
    File* f = h > 0 ? files_.get(uint16_t(h)) : nullptr;
    if (!f || (!buf && count))
        return -1;
    uint64_t done = 0;
    // One host read may give less than was asked, so it goes on until the count is met, the file
    // ends or nothing more is ready. If 60 of 100 bytes came in before an error, 60 is returned;
    // only an error with nothing read gives -1.
    while (done < count) {
        ssize_t n = ::read(f->fd, static_cast<char*>(buf) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;  // a FIFO or device with nothing more to give now
        if (n < 0)
            return done ? int64_t(done) : -1;
        if (n == 0)
            break;
        done += uint64_t(n);
    }
    return int64_t(done);
}

int64_t FileTable::write(int16_t h, const void* buf, uint64_t count)
{
    std::lock_guard<std::mutex> guard(mutex_);
    File* f = h > 0 ? files_.get(uint16_t(h)) : nullptr;
    if (!f || (!buf && count))
        return -1;
    // A null buffer is accepted here, as no bytes are taken from it. What has no position, such as
    // a FIFO, fails in lseek and gives -1.
    if (count == 0) {
        off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
        return pos >= 0 && ::ftruncate(f->fd, pos) == 0 ? 0 : -1;
    }
    // The count is above 0 here, so nothing written means failure; a partial write reports the
    // bytes that went out.
    size_t done = writeAll(f->fd, buf, count);
    return done ? int64_t(done) : -1;
}

int64_t FileTable::seek(int16_t h, int64_t offset, int origin)
{
    std::lock_guard<std::mutex> guard(mutex_);
    File* f = h > 0 ? files_.get(uint16_t(h)) : nullptr;
    // `origin` indexes the table below, so it must be 0, 1 or 2.
    if (!f || origin < 0 || origin > 2)
        return -1;
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    off_t pos = ::lseek(f->fd, offset, whence[origin]);
    return pos < 0 ? -1 : int64_t(pos);
}

}  // namespace win16

using win16::FileTable;
using win16::kernel;

namespace {

FileTable::Access accessOf(UINT mode)
{
    // Only the low two bits choose the access; the other mode bits are ignored, and a value of 3
    // falls back to reading.
    switch (mode & 3) {
    case OF_WRITE: return FileTable::kWrite;
    case OF_READWRITE: return FileTable::kReadWrite;
    default: return FileTable::kRead;
    }
}

// What a file call does with its file, for the overlay of an installed
// program folder.
win16::Overlay::Use useOf(FileTable::Access access, bool create)
{
    using Use = win16::Overlay::Use;
    return create ? Use::kCreate : access == FileTable::kRead ? Use::kRead : Use::kModify;
}

// Does nothing without a structure, so callers pass theirs unchecked. A path too long for
// szPathName is cut to leave room for the terminating zero.
void fillOfstruct(OFSTRUCT* of, const std::string& dos, uint16_t err)
{
    if (!of)
        return;
    of->cBytes = sizeof(OFSTRUCT);
    of->fFixedDisk = 1;
    of->nErrCode = err;
    std::memset(of->reserved, 0, sizeof of->reserved);
    size_t n = std::min(dos.size(), sizeof of->szPathName - 1);
    std::memcpy(of->szPathName, dos.data(), n);
    of->szPathName[n] = '\0';
}

}  // namespace

W16API HFILE WINAPI OpenFile(LPCSTR name, OFSTRUCT* of, UINT mode)
{
    auto& k = kernel();
    // Copied before anything is filled in: with OF_REOPEN the name comes from the same structure
    // that fillOfstruct overwrites later.
    std::string given = (mode & OF_REOPEN) && of ? std::string(of->szPathName) : std::string(name ? name : "");
    std::string dos = k.dos.fullDosPath(given);
    bool opens = !(mode & (OF_PARSE | OF_DELETE));
    std::string host = k.dos.toHostLenient(given, opens ? useOf(accessOf(mode), (mode & OF_CREATE) != 0)
                                                        : win16::Overlay::Use::kRead);

    // Tested before OF_DELETE, so a call with both bits only reports the path and removes nothing.
    if (mode & OF_PARSE) {
        fillOfstruct(of, dos, 0);
        return 0;
    }
    if (mode & OF_DELETE) {
        if (!host.empty() && ::unlink(host.c_str()) == 0) {
            fillOfstruct(of, dos, 0);
            return 1;
        }
        // With an empty host path unlink never ran and errno means nothing, hence the fixed code.
        fillOfstruct(of, dos, host.empty() ? uint16_t(win16::kErrPathNotFound) : FileTable::errorFromErrno(errno));
        return HFILE_ERROR;
    }
    uint16_t err = 0;
    HFILE h = k.files.open(host, accessOf(mode), (mode & OF_CREATE) != 0, err);
    // The table signals failure with 0, the platform with HFILE_ERROR; _lopen and _lcreat
    // translate it the same way.
    if (!h) {
        fillOfstruct(of, dos, err);
        return HFILE_ERROR;
    }
    fillOfstruct(of, dos, 0);
    // The file is opened just to prove that it can be. The handle returned is already closed and
    // serves only as a sign of success.
    if (mode & OF_EXIST)
        k.files.close(h);
    return h;
}

W16API HFILE WINAPI _lopen(LPCSTR name, int mode)
{
    auto& k = kernel();
    uint16_t err = 0;
    FileTable::Access access = accessOf(UINT(mode));
    HFILE h = k.files.open(k.dos.toHostLenient(name ? name : "", useOf(access, false)), access, false, err);
    return h ? h : HFILE_ERROR;
}

// The attribute argument is ignored. An existing file is emptied, and the handle can read back
// what it writes.
W16API HFILE WINAPI _lcreat(LPCSTR name, int)
{
    auto& k = kernel();
    uint16_t err = 0;
    HFILE h = k.files.open(k.dos.toHostLenient(name ? name : "", win16::Overlay::Use::kCreate),
                           FileTable::kReadWrite, true, err);
    return h ? h : HFILE_ERROR;
}

W16API UINT WINAPI _lread(HFILE f, void* buf, UINT count)
{
    int64_t n = kernel().files.read(f, buf, count);
    // HFILE_ERROR becomes the largest UINT, so a caller must compare with it before using the
    // result as a length.
    return n < 0 ? UINT(HFILE_ERROR) : UINT(n);
}

W16API UINT WINAPI _lwrite(HFILE f, const void* buf, UINT count)
{
    int64_t n = kernel().files.write(f, buf, count);
    return n < 0 ? UINT(HFILE_ERROR) : UINT(n);
}

W16API LONG WINAPI _hread(HFILE f, void* buf, LONG count)
{
    // A negative count would become a huge unsigned one in the cast below.
    if (count < 0)
        return HFILE_ERROR;
    int64_t n = kernel().files.read(f, buf, uint64_t(count));
    return n < 0 ? HFILE_ERROR : LONG(n);
}

W16API LONG WINAPI _hwrite(HFILE f, const void* buf, LONG count)
{
    if (count < 0)
        return HFILE_ERROR;
    int64_t n = kernel().files.write(f, buf, uint64_t(count));
    return n < 0 ? HFILE_ERROR : LONG(n);
}

W16API LONG WINAPI _llseek(HFILE f, LONG offset, int origin)
{
    int64_t pos = kernel().files.seek(f, offset, origin);
    // A position past 2 GB does not fit the platform's LONG.
    return pos < 0 || pos > INT32_MAX ? HFILE_ERROR : LONG(pos);
}

W16API HFILE WINAPI _lclose(HFILE f)
{
    return kernel().files.close(f) ? 0 : HFILE_ERROR;
}
