// The tags library: what a media widget shows of a sound file besides its
// state, read with TagLib (ID3v1, ID3v2.2 to 2.4 and APE in MPEG audio, RIFF
// INFO and ID3v2 in WAV), and its embedded cover. A library of its own,
// loaded the first time a widget asks, so that a play nobody watches maps
// neither TagLib nor the shared C++ runtime TagLib needs.
#include "tags/tags_abi.h"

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
#include <string>

namespace {

struct Found {
    std::string title, artist, album;
    int trackNumber = 0;
    std::string artPath;
};

std::string utf8(const TagLib::String& s)
{
    return s.to8Bit(true);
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

// What the tag holds; an empty field leaves what an earlier tag gave.
void takeTag(const TagLib::Tag* tag, Found& out)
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

void copyOut(char* to, size_t size, const std::string& from)
{
    std::snprintf(to, size, "%s", from.c_str());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int win16ReadTags(const char* hostPath,
                                                                   const char* coverDir,
                                                                   Win16Tags* out)
{
    std::memset(out, 0, sizeof *out);
    Found found;
    TagLib::FileStream stream(hostPath, true);
    if (!stream.isOpen())
        return 0;
    // The kind by the file's first bytes, not by its extension.
    const TagLib::ByteVector head = stream.readBlock(12);
    stream.seek(0);
    TagLib::ByteVector picture;
    bool read = false;
    if (head.startsWith("RIFF") && head.containsAt("WAVE", 8)) {
        TagLib::RIFF::WAV::File wav(&stream, false);
        if ((read = wav.isValid())) {
            // RIFF INFO, and an ID3v2 chunk over it where both are.
            if (wav.hasInfoTag())
                takeTag(wav.InfoTag(), found);
            if (wav.hasID3v2Tag()) {
                takeTag(wav.ID3v2Tag(), found);
                picture = id3Picture(wav.ID3v2Tag());
            }
        }
    } else {
        TagLib::MPEG::File mpeg(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if ((read = mpeg.isValid())) {
            takeTag(mpeg.tag(), found);
            picture = id3Picture(mpeg.hasID3v2Tag() ? mpeg.ID3v2Tag() : nullptr);
            if (picture.isEmpty() && mpeg.hasAPETag())
                picture = apePicture(mpeg.APETag());
        }
    }
    if (!picture.isEmpty())
        found.artPath = storeCover(picture, coverDir);
    copyOut(out->title, sizeof out->title, found.title);
    copyOut(out->artist, sizeof out->artist, found.artist);
    copyOut(out->album, sizeof out->album, found.album);
    out->trackNumber = found.trackNumber;
    // A cover path that does not fit is no cover.
    if (found.artPath.size() < sizeof out->art)
        copyOut(out->art, sizeof out->art, found.artPath);
    return read ? 1 : 0;
}
