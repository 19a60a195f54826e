// The DOS view's C surface: current directory, drive, and the conversions
// between DOS and host paths that drivers and tools use.
#include <windows.h>
#include <direct.h>
#include <win16ext.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "kernel/context.h"

using win16::kernel;

namespace {

bool copyOut(const std::string& s, char* out, int size)
{
    if (!out || size <= 0 || s.size() >= size_t(size))
        return false;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return true;
}

// Whether a write could reach `host`: the file is writable, or it is not
// there yet and its nearest existing folder takes new names.
bool writable(std::string host)
{
    struct stat st;
    if (host.empty() || host[0] != '/')
        return false;
    if (::stat(host.c_str(), &st) == 0)
        return ::faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS) == 0;
    do {
        host.resize(host.rfind('/'));
        if (::stat(host.empty() ? "/" : host.c_str(), &st) == 0)
            return S_ISDIR(st.st_mode) && ::faccessat(AT_FDCWD, host.empty() ? "/" : host.c_str(), W_OK | X_OK,
                                                      AT_EACCESS) == 0;
    } while (!host.empty());
    return false;
}

}  // namespace

W16API char* _getcwd(char* buf, int size)
{
    return copyOut(kernel().dos.getcwd(), buf, size) ? buf : nullptr;
}

W16API int _chdir(const char* dospath) { return dospath && kernel().dos.chdir(dospath) ? 0 : -1; }

// Write access is asked of the place a write goes: under the overlay of an
// installed folder, the user's copy (or the folder it would be made in).
W16API int _access(const char* path, int mode)
{
    auto& dos = kernel().dos;
    std::string host = dos.toHostLenient(path ? path : "");
    int how = F_OK | (mode & 4 ? R_OK : 0);
    if (host.empty() || ::faccessat(AT_FDCWD, host.c_str(), how, AT_EACCESS) != 0)
        return -1;
    if (!(mode & 2))
        return 0;
    std::string target = dos.toHostLenient(path, win16::Overlay::Use::kProbe);
    return !target.empty() && writable(target) ? 0 : -1;
}

W16API int _getdrive(void) { return kernel().dos.currentDrive(); }

W16API BOOL WINAPI W16HostPath(LPCSTR dospath, LPSTR out, int size)
{
    if (!dospath)
        return FALSE;
    std::string host = kernel().dos.toHostLenient(dospath);
    return !host.empty() && copyOut(host, out, size);
}

W16API BOOL WINAPI W16HostPathForWrite(LPCSTR dospath, LPSTR out, int size)
{
    if (!dospath)
        return FALSE;
    std::string host = kernel().dos.toHostLenient(dospath, win16::Overlay::Use::kCreate);
    return !host.empty() && copyOut(host, out, size);
}

W16API BOOL WINAPI W16DosPath(LPCSTR hostpath, LPSTR out, int size)
{
    if (!hostpath || !*hostpath)
        return FALSE;
    // A relative host path is taken from the host's current directory.
    std::string host = hostpath;
    char cwd[PATH_MAX];
    if (host[0] != '/' && ::getcwd(cwd, sizeof cwd))
        host = std::string(cwd) + "/" + host;
    auto dos = kernel().dos.toDos(host);
    return dos && copyOut(*dos, out, size);
}
