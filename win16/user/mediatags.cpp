#include "user/mediatags.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <memory>

#include "tags/tags_abi.h"

namespace win16::user {

namespace {

// The host name without its folder and extension ("My Song" of
// "/music/My Song.mp2"); a leading dot is part of the name.
std::string plainName(const std::string& hostPath)
{
    std::string name = hostPath.substr(hostPath.find_last_of('/') + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

// A cover.jpg or folder.jpg in the file's folder.
std::string coverBeside(const std::string& hostPath)
{
    const std::string dir = hostPath.substr(0, hostPath.find_last_of('/') + 1);
    for (const char* name : {"cover.jpg", "Cover.jpg", "COVER.JPG", "folder.jpg", "Folder.jpg", "FOLDER.JPG"}) {
        struct stat st;
        if (::stat((dir + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return dir + name;
    }
    return {};
}

// The tags library's entry, loaded once from beside the library that holds
// this code (libwin16.so, in the installed folder), never from elsewhere;
// nullptr where it is not there.
Win16ReadTagsFn tagReader()
{
    static const Win16ReadTagsFn fn = [] {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&plainName), &info) || !info.dli_fname)
            return Win16ReadTagsFn(nullptr);
        std::string path = info.dli_fname;
        path.erase(path.find_last_of('/') + 1);
        void* lib = dlopen((path + WIN16_TAGS_LIBRARY).c_str(), RTLD_NOW | RTLD_LOCAL);
        return lib ? reinterpret_cast<Win16ReadTagsFn>(dlsym(lib, WIN16_TAGS_ENTRY)) : nullptr;
    }();
    return fn;
}

}  // namespace

MediaTags readMediaTags(const std::string& hostPath, const std::string& coverDir)
{
    MediaTags out;
    out.title = plainName(hostPath);
    // Only a plain file: opening a FIFO would wait for its writer.
    struct stat st;
    Win16ReadTagsFn read = tagReader();
    if (read && ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        auto tags = std::make_unique<Win16Tags>();  // some 6 KB: kept off the stack
        read(hostPath.c_str(), coverDir.c_str(), tags.get());
        if (tags->title[0])
            out.title = tags->title;
        out.artist = tags->artist;
        out.album = tags->album;
        out.trackNumber = tags->trackNumber;
        out.artPath = tags->art;
    }
    if (out.artPath.empty())
        out.artPath = coverBeside(hostPath);
    return out;
}

}  // namespace win16::user
