// The tags and covers a media widget shows of a sound file, from files
// written here byte by byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support.h"
#include "user/mediatags.h"

using namespace w16test;
namespace u = win16::user;

namespace {

// Most significant byte first: 300 gives 00 00 01 2C. The braced list makes a string of exactly
// four characters, zeros included.
std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
// RIFF stores its sizes least significant byte first, the reverse of ID3.
std::string le32(uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

std::string id3v23Frame(const std::string& id, const std::string& body)
{
    // The size leaves out the frame's own ten-byte header. In version 2.3 it is a plain 32-bit
    // number, unlike the tag's size below; the two zeros are the flags.
    return id + be32(uint32_t(body.size())) + std::string(2, '\0') + body;
}

// An ID3v2.3 tag with a title and a front cover, before a few bytes of
// MPEG audio.
std::string taggedMpeg(const std::string& title, const std::string& picture)
{
    // Each body starts with a text encoding byte. In the picture frame the zero after the image
    // type ends the MIME string, and the one after \x03 is an empty description; the picture is
    // all that follows.
    std::string frames = id3v23Frame("TIT2", std::string(1, '\0') + title) +
                         id3v23Frame("APIC", std::string(1, '\0') + "image/png" + std::string(1, '\0') + "\x03" +
                                                 std::string(1, '\0') + picture);
    const uint32_t n = uint32_t(frames.size());
    // The tag's size carries seven bits in each byte, so the top bit stays clear: 200 becomes 00
    // 00 01 48, that is 1 * 128 + 72.
    std::string size = {char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F), char(n & 0x7F)};
    return "ID3" + std::string("\x03\x00\x00", 3) + size + frames + std::string("\xFF\xFD\x90\x04", 4) +
           std::string(400, '\0');
}

std::string infoItem(const std::string& id, std::string text)
{
    text.push_back('\0');
    // RIFF data is kept at even lengths. "Die Gruppe" has 10 characters, 11 with its zero and 12
    // with the padding, and here the size counts the padding too.
    if (text.size() % 2)
        text.push_back('\0');
    return id + le32(uint32_t(text.size())) + text;
}

// A WAV of four silent bytes with a RIFF INFO list.
std::string wavWithInfo()
{
    const std::string fmt = "fmt " + le32(16) + std::string("\x01\x00\x02\x00", 4) + le32(44100) +
                            le32(44100 * 4) + std::string("\x04\x00\x10\x00", 4);
    const std::string data = "data" + le32(4) + std::string(4, '\0');
    const std::string items = "INFO" + infoItem("INAM", "Im Wellenkamm") + infoItem("IART", "Die Gruppe") +
                              infoItem("IPRD", "Das Album") + infoItem("IPRT", "3");
    // The size includes the word INFO: 4 + 22 + 20 + 18 + 10 = 74, each item counting its
    // eight-byte header.
    const std::string list = "LIST" + le32(uint32_t(items.size())) + items;
    const std::string body = "WAVE" + fmt + data + list;
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

void write(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before a test reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The signature is enough to pass as a PNG. The rest cannot be decoded, so the test relies on the
// picture being copied byte for byte.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "not really a picture, but its first bytes";

}  // namespace

TEST(MediaTags, Id3TitleAndEmbeddedCoverWrittenOncePerPicture)
{
    Session run;
    const std::string covers = run.dir() + "/covers";
    write(run.dir() + "/a.mp2", taggedMpeg("Erster Titel", kPng));
    write(run.dir() + "/b.mp2", taggedMpeg("Zweiter Titel", kPng));

    u::MediaTags a = u::readMediaTags(run.dir() + "/a.mp2", covers);
    EXPECT_EQ(a.title, "Erster Titel");
    ASSERT_FALSE(a.artPath.empty());
    EXPECT_EQ(a.artPath.rfind(covers + "/", 0), 0u) << a.artPath;
    EXPECT_EQ(read(a.artPath), kPng);
    struct stat first, again;
    ASSERT_EQ(stat(a.artPath.c_str(), &first), 0);
    // The mask removes the file type bits; only the owner may read or write the cover.
    EXPECT_EQ(first.st_mode & 0777, 0600u);

    // The same picture in another file: the same cover file, not written again.
    u::MediaTags b = u::readMediaTags(run.dir() + "/b.mp2", covers);
    EXPECT_EQ(b.title, "Zweiter Titel");
    EXPECT_EQ(b.artPath, a.artPath);
    ASSERT_EQ(stat(b.artPath.c_str(), &again), 0);
    // A cover replaced by a new file would show in the inode number, one rewritten in place in the
    // modification time.
    EXPECT_EQ(again.st_ino, first.st_ino);
    EXPECT_EQ(again.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
}

// The content decides the format: the name says MPEG, yet the RIFF list is read.
TEST(MediaTags, RiffInfoOfAWavEvenUnderAnotherExtension)
{
    Session run;
    write(run.dir() + "/song.mp2", wavWithInfo());
    u::MediaTags t = u::readMediaTags(run.dir() + "/song.mp2", run.dir() + "/covers");
    EXPECT_EQ(t.title, "Im Wellenkamm");
    EXPECT_EQ(t.artist, "Die Gruppe");
    EXPECT_EQ(t.album, "Das Album");
    EXPECT_EQ(t.trackNumber, 3);
    EXPECT_EQ(t.artPath, "");
}

// The title falls back to the file name less its last extension only, so inner dots stay, and a
// leading dot does not begin an extension.
TEST(MediaTags, WithoutTagsTheHostNameAndACoverBeside)
{
    Session run;
    const std::string name = run.dir() + "/Ünïcode: ein.langer.Name.mp2";
    write(name, std::string("\xFF\xFD\x90\x04", 4) + std::string(400, '\0'));
    u::MediaTags t = u::readMediaTags(name, run.dir() + "/covers");
    EXPECT_EQ(t.title, "Ünïcode: ein.langer.Name");
    EXPECT_EQ(t.artist, "");
    EXPECT_EQ(t.artPath, "");

    // The picture appears between two calls for the same file, so the earlier empty result must
    // not be remembered. Its own path is returned, not that of a copy in covers.
    write(run.dir() + "/folder.jpg", "\xFF\xD8 a picture");
    EXPECT_EQ(u::readMediaTags(name, run.dir() + "/covers").artPath, run.dir() + "/folder.jpg");
    // A file that cannot be read still has its name; a FIFO is not opened
    // (that would wait for a writer).
    EXPECT_EQ(u::readMediaTags(run.dir() + "/.hidden", "").title, ".hidden");
    ASSERT_EQ(mkfifo((run.dir() + "/pipe.mp2").c_str(), 0600), 0);
    EXPECT_EQ(u::readMediaTags(run.dir() + "/pipe.mp2", "").title, "pipe");
}
