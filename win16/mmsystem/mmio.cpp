// Multimedia file I/O over the kernel's DOS files: the same names, the same
// handles' rules, a count or -1 for every transfer.
#include <mmsystem.h>

#include <memory>

#include "core/handle_table.h"
#include "kernel/context.h"

namespace win16 {

// mmio handles map to the kernel's file handles.
class MmioTable {
public:
    // The table is allocated once and never deleted, so a call made while static objects are being
    // destroyed still finds it.
    static MmioTable& instance()
    {
        static MmioTable* t = new MmioTable;
        return *t;
    }
    uint16_t add(int16_t file) { return files_.add(std::make_unique<int16_t>(file)); }
    // Returns 0 for an unknown handle; the calls below take 0 as "no file", just as mmioOpen does
    // with the result of the kernel's open.
    int16_t file(uint16_t h) const
    {
        int16_t* f = files_.get(h);
        return f ? *f : 0;
    }
    void remove(uint16_t h) { files_.remove(h); }

private:
    HandleTable<int16_t> files_{handle_range::kMmio};
};

}  // namespace win16

using win16::FileTable;
using win16::kernel;
using win16::MmioTable;

namespace {
constexpr UINT kMmsyserrInvalHandle = MMSYSERR_INVALHANDLE;
}

W16API HMMIO WINAPI mmioOpen(LPSTR name, MMIOINFO* info, DWORD flags)
{
    auto& k = kernel();
    // The low two bits of flags select the access; any value other than write or read-write opens
    // for reading.
    FileTable::Access access = (flags & 3) == MMIO_WRITE       ? FileTable::kWrite
                               : (flags & 3) == MMIO_READWRITE ? FileTable::kReadWrite
                                                               : FileTable::kRead;
    uint16_t err = 0;
    bool create = (flags & MMIO_CREATE) != 0;
    using Use = win16::Overlay::Use;
    // Creation decides before the access mode does, so MMIO_CREATE with read access still asks for
    // the path of a file to be created.
    Use use = create ? Use::kCreate : access == FileTable::kRead ? Use::kRead : Use::kModify;
    int16_t f = k.files.open(k.dos.toHostLenient(name ? name : "", use), access, create, err);
    HMMIO h = f ? MmioTable::instance().add(f) : 0;
    // Without a handle the caller could never close the file, so it is closed here. err is then
    // still 0 unless open set it, and the caller sees MMIOERR_CANNOTOPEN.
    if (f && !h)
        k.files.close(f);
    if (info)
        info->wErrorRet = h ? 0 : (err == win16::kErrFileNotFound ? MMIOERR_FILENOTFOUND : MMIOERR_CANNOTOPEN);
    if (info && h)
        info->hmmio = h;
    return h;
}

W16API LONG WINAPI mmioRead(HMMIO h, char* buf, LONG count)
{
    int16_t f = MmioTable::instance().file(h);
    // A negative count must stop here: converted to uint64_t, -1 would become the largest possible
    // length.
    if (!f || count < 0)
        return -1;
    int64_t n = kernel().files.read(f, buf, uint64_t(count));
    return n < 0 ? -1 : LONG(n);
}

W16API LONG WINAPI mmioWrite(HMMIO h, const char* buf, LONG count)
{
    int16_t f = MmioTable::instance().file(h);
    if (!f || count < 0)
        return -1;
    if (count == 0)
        return 0;  // unlike _lwrite, an empty write leaves the file as it is
    int64_t n = kernel().files.write(f, buf, uint64_t(count));
    return n < 0 ? -1 : LONG(n);
}

W16API LONG WINAPI mmioSeek(HMMIO h, LONG offset, int origin)
{
    int16_t f = MmioTable::instance().file(h);
    if (!f)
        return -1;
    int64_t pos = kernel().files.seek(f, offset, origin);
    // A position past INT32_MAX does not fit the result: 2147483648 is reported as -1.
    return pos < 0 || pos > INT32_MAX ? -1 : LONG(pos);
}

W16API UINT WINAPI mmioClose(HMMIO h, UINT)
{
    auto& t = MmioTable::instance();
    int16_t f = t.file(h);
    if (!f)
        return kMmsyserrInvalHandle;
    // The handle goes before the kernel's close, so it is invalid afterwards even if that close
    // fails; f was copied out first because the entry holding it is removed.
    t.remove(h);
    return kernel().files.close(f) ? 0 : MMIOERR_CANNOTCLOSE;
}
