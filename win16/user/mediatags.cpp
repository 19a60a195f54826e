#include "user/mediatags.h"

#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/wavfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace win16::user {

namespace {

std::string utf8(const TagLib::String& s)
{
    return s.to8Bit(true);
}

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

// The extension of a picture by its first bytes; empty: not a picture a
// widget shows.
const char* pictureType(const TagLib::ByteVector& b)
{
    if (b.startsWith(TagLib::ByteVector("\x89PNG", 4)))
        return ".png";
    if (b.startsWith(TagLib::ByteVector("\xFF\xD8", 2)))
        return ".jpg";
    if (b.startsWith("GIF8"))
        return ".gif";
    return "";
}

// The front cover of an ID3v2 tag, else its first picture.
TagLib::ByteVector id3Picture(TagLib::ID3v2::Tag* tag)
{
    if (!tag)
        return {};
    TagLib::ByteVector first;
    for (TagLib::ID3v2::Frame* f : tag->frameList("APIC")) {
        auto* pic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f);
        if (!pic)
            continue;
        if (pic->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            return pic->picture();
        if (first.isEmpty())
            first = pic->picture();
    }
    return first;
}

// An APE cover item holds a file name, a NUL and the picture.
TagLib::ByteVector apePicture(TagLib::APE::Tag* tag)
{
    if (!tag)
        return {};
    const auto& items = tag->itemListMap();
    auto it = items.find("COVER ART (FRONT)");
    if (it == items.end())
        return {};
    TagLib::ByteVector data = it->second.binaryData();
    int nul = data.find('\0');
    return nul < 0 ? TagLib::ByteVector() : data.mid(unsigned(nul) + 1);
}

uint64_t fnv1a(const TagLib::ByteVector& b)
{
    uint64_t h = 14695981039346656037ull;
    for (char c : b) {
        h ^= uint8_t(c);
        h *= 1099511628211ull;
    }
    return h;
}

// The picture as a file of `coverDir`, named by its bytes: written once, and
// found there again for every later file with the same cover.
std::string storeCover(const TagLib::ByteVector& picture, const std::string& coverDir)
{
    const char* ext = pictureType(picture);
    if (!*ext || coverDir.empty())
        return {};
    ::mkdir(coverDir.c_str(), 0700);
    char name[32];
    std::snprintf(name, sizeof name, "/%016llx", static_cast<unsigned long long>(fnv1a(picture)));
    const std::string path = coverDir + name + ext;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == off_t(picture.size()))
        return path;
    // Written under a name of its own and renamed, so that a widget never
    // reads half a picture.
    const std::string part = path + ".part" + std::to_string(::getpid());
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    bool ok = ::write(fd, picture.data(), picture.size()) == ssize_t(picture.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(part.c_str(), path.c_str()) != 0) {
        ::unlink(part.c_str());
        return {};
    }
    return path;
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

// What the tag holds; an empty field leaves what an earlier tag gave.
void takeTag(const TagLib::Tag* tag, MediaTags& out)
{
    if (!tag)
        return;
    if (!tag->title().isEmpty())
        out.title = utf8(tag->title());
    if (!tag->artist().isEmpty())
        out.artist = utf8(tag->artist());
    if (!tag->album().isEmpty())
        out.album = utf8(tag->album());
    if (tag->track())
        out.trackNumber = int(tag->track());
}

}  // namespace

MediaTags readMediaTags(const std::string& hostPath, const std::string& coverDir)
{
    MediaTags out;
    out.title = plainName(hostPath);
    // Only a plain file: opening a FIFO would wait for its writer.
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return out;
    TagLib::FileStream stream(hostPath.c_str(), true);
    if (stream.isOpen()) {
        // The kind by the file's first bytes, not by its extension.
        const TagLib::ByteVector head = stream.readBlock(12);
        stream.seek(0);
        TagLib::ByteVector picture;
        if (head.startsWith("RIFF") && head.containsAt("WAVE", 8)) {
            TagLib::RIFF::WAV::File wav(&stream, false);
            if (wav.isValid()) {
                // RIFF INFO, and an ID3v2 chunk over it where both are.
                if (wav.hasInfoTag())
                    takeTag(wav.InfoTag(), out);
                if (wav.hasID3v2Tag()) {
                    takeTag(wav.ID3v2Tag(), out);
                    picture = id3Picture(wav.ID3v2Tag());
                }
            }
        } else {
            TagLib::MPEG::File mpeg(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
            if (mpeg.isValid()) {
                takeTag(mpeg.tag(), out);
                picture = id3Picture(mpeg.hasID3v2Tag() ? mpeg.ID3v2Tag() : nullptr);
                if (picture.isEmpty() && mpeg.hasAPETag())
                    picture = apePicture(mpeg.APETag());
            }
        }
        if (!picture.isEmpty())
            out.artPath = storeCover(picture, coverDir);
    }
    if (out.artPath.empty())
        out.artPath = coverBeside(hostPath);
    return out;
}

}  // namespace win16::user
