// Open files of the layer: 16-bit DOS file handles over host descriptors.
// Safe to call from a driver's own threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/handle_table.h"

namespace win16 {

// DOS error codes, as OpenFile reports them in nErrCode.
enum DosError : uint16_t {
    kErrNone = 0,
    kErrFileNotFound = 2,
    kErrPathNotFound = 3,
    kErrTooManyFiles = 4,
    kErrAccessDenied = 5,
};

class FileTable {
public:
    enum Access { kRead, kWrite, kReadWrite };

    // Opens (or, with `create`, creates and empties) a host file; the handle
    // (1..32767), or 0 with `err` set. A directory is refused. The open never
    // waits: a FIFO or a device is read without blocking, so a read gives
    // what it holds now (a FIFO without a writer reads as empty).
    int16_t open(const std::string& host, Access access, bool create, uint16_t& err);
    bool close(int16_t h);
    // -1 on failure, else the byte count. A write of 0 bytes cuts the file
    // at the current position, as the platform does.
    int64_t read(int16_t h, void* buf, uint64_t count);
    int64_t write(int16_t h, const void* buf, uint64_t count);
    int64_t seek(int16_t h, int64_t offset, int origin);
    bool valid(int16_t h) const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return h > 0 && files_.get(uint16_t(h)) != nullptr;
    }

    // The host path of the last file opened for reading (the file a media
    // widget names, when the program opened one to play it).
    std::string lastRead() const;

    static uint16_t errorFromErrno(int e);

private:
    struct File {
        int fd;
        ~File();
    };
    // One transfer at a time: a handle's position is shared, as on DOS.
    mutable std::mutex mutex_;
    HandleTable<File> files_{handle_range::kFile};
    std::string lastRead_;
};

}  // namespace win16
