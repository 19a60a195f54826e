/*
 * Checks the layer's file calls against real files in a temporary folder that is mapped as drive
 * C:. Most tests act through a DOS or host path and then look at the result on the host side, so
 * both the returned values and the bytes on disk are tested. The handle table and the write loop
 * are also tested directly, without the drive map. Pipes, FIFOs and /dev/full supply the short,
 * blocked and failing transfers that ordinary files do not give.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mmsystem.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/fd_write.h"
#include "helpers.h"

namespace {

// The order of the members matters: map is built from t's path, and it is destroyed first, which
// restores the working directory and drives before the folder is removed. Z: is the host's root,
// through which a test can reach /dev.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override { t.write("Music/Song.mp2", "0123456789"); }
    TempDir t;
    DriveMap map{"C=" + t.path() + ";Z=/"};
};

TEST_F(FileTest, OpenFileExistFillsTheFullDosPathAndCloses)
{
    OFSTRUCT of;
    HFILE h = OpenFile("c:\\music\\song.mp2", &of, OF_EXIST | OF_VERIFY);
    ASSERT_GE(h, 0);
    EXPECT_STREQ(of.szPathName, "C:\\MUSIC\\SONG.MP2");
    EXPECT_EQ(of.nErrCode, 0);
    // OF_EXIST returns a number that is not negative, but there is nothing behind it to close.
    EXPECT_EQ(_lclose(h), HFILE_ERROR) << "OF_EXIST leaves no file open";
}

TEST_F(FileTest, FailuresReportTheDosErrorCode)
{
    struct Case {
        const char* name;
        UINT mode;
        UINT err;
    } cases[] = {
        {"C:\\MUSIC\\NONE.MP2", OF_EXIST | OF_VERIFY, 2},
        {"C:\\MUSIC\\NONE.MP2", OF_READ, 2},
        {"C:\\NODIR\\NONE.MP2", OF_READ, 3},  // a missing folder
        {"C:\\MUSIC\\SONG.MP2\\X", OF_READ, 3},  // a file used as a folder
        {"C:\\MUSIC", OF_READ, 5},                // a directory is not a file
        {"C:\\MUSIC", OF_EXIST, 5},
        {"C:\\MUSIC\\NONE.MP2", OF_DELETE, 2},
    };
    // A new OFSTRUCT for each case keeps an error code from carrying over to the next.
    for (const auto& c : cases) {
        OFSTRUCT of;
        EXPECT_EQ(OpenFile(c.name, &of, c.mode), HFILE_ERROR) << c.name;
        EXPECT_EQ(of.nErrCode, c.err) << c.name;
    }
    EXPECT_EQ(_lopen("C:\\MUSIC", OF_READ), HFILE_ERROR);
    EXPECT_EQ(_lopen("C:\\MUSIC\\NONE.MP2", OF_READ), HFILE_ERROR);
}

TEST_F(FileTest, ReadWriteSeekAndTruncate)
{
    OFSTRUCT of;
    HFILE h = OpenFile("C:\\NEW.DAT", &of, OF_CREATE | OF_READWRITE);
    ASSERT_GT(h, 0);
    EXPECT_STREQ(of.szPathName, "C:\\NEW.DAT");
    EXPECT_EQ(_lwrite(h, "hello world", 11), 11u);
    EXPECT_EQ(_llseek(h, 0, 0), 0);
    char buf[16] = {};
    EXPECT_EQ(_lread(h, buf, 5), 5u);
    EXPECT_STREQ(buf, "hello");
    // The origins are 0 for the start, 1 for the current position and 2 for the end. The read left
    // the position at 5, so one more is 6.
    EXPECT_EQ(_llseek(h, 1, 1), 6);
    EXPECT_EQ(_hread(h, buf, 100), 5) << "a short read at the end";
    // The file is 11 bytes long, so 5 back from the end is 6 again.
    EXPECT_EQ(_llseek(h, -5, 2), 6);
    // A position before the start is refused, and so is an origin above 2.
    EXPECT_EQ(_llseek(h, -100, 1), HFILE_ERROR);
    EXPECT_EQ(_llseek(h, 0, 3), HFILE_ERROR);
    EXPECT_EQ(_llseek(h, 5, 0), 5);
    EXPECT_EQ(_lwrite(h, "", 0), 0u) << "an empty write cuts the file here";
    // The file was cut to "hello" at position 5, so this byte lands right after it and makes
    // "hello!".
    EXPECT_EQ(_hwrite(h, "!", 1), 1);
    EXPECT_EQ(_lclose(h), 0);
    EXPECT_EQ(_lclose(h), HFILE_ERROR);
    EXPECT_EQ(_lread(h, buf, 1), UINT(HFILE_ERROR)) << "a closed handle";
    EXPECT_EQ(t.read("NEW.DAT"), "hello!");

    // _lcreat empties an existing file; OF_DELETE removes it.
    h = _lcreat("c:\\new.dat", 0);
    ASSERT_GT(h, 0);
    _lclose(h);
    EXPECT_EQ(t.read("NEW.DAT"), "");
    EXPECT_EQ(OpenFile("C:\\NEW.DAT", &of, OF_DELETE), 1);
    EXPECT_FALSE(std::filesystem::exists(t.at("NEW.DAT")));
}

TEST_F(FileTest, ParseOnlyNamesTheFileAndReopenUsesTheName)
{
    OFSTRUCT of;
    // OF_PARSE only works out the path: the ".." cancels MUSIC, and no file is made.
    EXPECT_EQ(OpenFile("c:\\music\\..\\later.txt", &of, OF_PARSE), 0);
    EXPECT_STREQ(of.szPathName, "C:\\LATER.TXT");
    EXPECT_FALSE(std::filesystem::exists(t.at("later.txt")));

    // This call fills of.szPathName, which the reopen below uses in place of a name.
    ASSERT_GE(OpenFile("C:\\MUSIC\\SONG.MP2", &of, OF_EXIST), 0);
    HFILE h = OpenFile(nullptr, &of, OF_REOPEN | OF_READ);
    ASSERT_GT(h, 0);
    char buf[4] = {};
    EXPECT_EQ(_lread(h, buf, 3), 3u);
    EXPECT_STREQ(buf, "012");
    _lclose(h);
}

TEST_F(FileTest, DriversMayNameHostPaths)
{
    HFILE h = _lopen(t.at("Music/Song.mp2").c_str(), OF_READ);
    ASSERT_GT(h, 0);
    _lclose(h);
}

// A FIFO opens at once whoever holds its other end: read, it gives what it
// holds now; for writing without a reader it is refused. The alarm turns a
// blocked open into a failed test.
TEST_F(FileTest, AFifoNeverBlocksTheOpenOrTheRead)
{
    ASSERT_EQ(::mkfifo(t.at("PIPE").c_str(), 0600), 0);
    ::alarm(10);
    HFILE h = _lopen("C:\\PIPE", OF_READ);
    ASSERT_GT(h, 0) << "no writer";
    char buf[8];
    EXPECT_EQ(_lread(h, buf, sizeof buf), 0u);
    _lclose(h);

    OFSTRUCT of;
    h = OpenFile("C:\\PIPE", &of, OF_READ);
    ASSERT_GT(h, 0);
    // A non-blocking open for writing succeeds only while a reader exists; here h is that reader.
    int writer = ::open(t.at("PIPE").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "abc", 3), 3);
    EXPECT_EQ(_hread(h, buf, sizeof buf), 3) << "what the writer put in, then no wait";
    EXPECT_EQ(_lread(h, buf, sizeof buf), 0u) << "a writer that is still there but silent";
    ::close(writer);
    _lclose(h);

    // Both ends were closed above, so the FIFO has no reader at this point.
    EXPECT_EQ(OpenFile("C:\\PIPE", &of, OF_WRITE), HFILE_ERROR) << "no reader";
    EXPECT_EQ(of.nErrCode, 5);

    // With its reader there, a write is whole, however much more than the
    // FIFO holds at once.
    int reader = ::open(t.at("PIPE").c_str(), O_RDONLY | O_NONBLOCK);
    // The reader opens without blocking because no writer exists yet. The flag is cleared
    // afterwards so that its reads wait for data instead of failing.
    ASSERT_GE(reader, 0);
    h = OpenFile("C:\\PIPE", &of, OF_WRITE);
    ASSERT_GT(h, 0);
    ::fcntl(reader, F_SETFL, 0);
    size_t got = 0;
    // The megabyte is more than the FIFO holds, so the write can finish only while this thread
    // empties it.
    std::thread drain([&] {
        char chunk[4096];
        for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) > 0;)
            got += size_t(n);
    });
    std::string megabyte(1 << 20, 'm');
    EXPECT_EQ(_hwrite(h, megabyte.data(), LONG(megabyte.size())), LONG(megabyte.size()));
    // Closing the writing end gives the thread its end of file. Joining before this would wait for
    // ever.
    _lclose(h);
    drain.join();
    ::close(reader);
    EXPECT_EQ(got, megabyte.size());
    ::alarm(0);
}

TEST(FileTable, HandlesStayPositiveSixteenBitNumbers)
{
    TempDir t;
    t.write("f", "x");
    win16::FileTable files;
    uint16_t err = 0;
    int16_t lowest = INT16_MAX, highest = 0;
    // More opens than the range of file handles holds: the table goes round.
    for (int i = 0; i < 40000; ++i) {
        // Each handle is closed at once, so a table that reused the lowest free number would never
        // get past 1. Reaching the last number of the range shows that the numbers move on and
        // then wrap.
        int16_t h = files.open(t.at("f"), win16::FileTable::kRead, false, err);
        ASSERT_GT(h, 0) << "open " << i;
        lowest = std::min(lowest, h);
        highest = std::max(highest, h);
        ASSERT_TRUE(files.close(h));
    }
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(highest, int16_t(win16::handle_range::kFile.last));
    EXPECT_FALSE(files.close(-1));
    EXPECT_FALSE(files.close(0));
}

TEST_F(FileTest, MmioTransfersAndCounts)
{
    MMIOINFO info = {};
    char name[] = "C:\\OUT.WAV";
    HMMIO h = mmioOpen(name, &info, MMIO_CREATE | MMIO_READWRITE);
    ASSERT_NE(h, 0);
    EXPECT_EQ(mmioWrite(h, "RIFF", 4), 4);
    EXPECT_EQ(mmioWrite(h, "", 0), 0);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_SET), 0);
    char buf[8] = {};
    // Asks for 8 bytes where the file has 4; the zeroed buffer ends the string.
    EXPECT_EQ(mmioRead(h, buf, 8), 4);
    EXPECT_STREQ(buf, "RIFF");
    EXPECT_EQ(mmioSeek(h, -1, SEEK_SET), -1);
    EXPECT_EQ(mmioClose(h, 0), 0u);
    EXPECT_EQ(mmioClose(h, 0), UINT(MMSYSERR_INVALHANDLE));
    EXPECT_EQ(mmioWrite(h, "x", 1), -1) << "a closed handle";
    EXPECT_EQ(t.read("OUT.WAV"), "RIFF");

    char missing[] = "C:\\NONE.WAV";
    EXPECT_EQ(mmioOpen(missing, &info, MMIO_READ), 0);
    EXPECT_EQ(info.wErrorRet, MMIOERR_FILENOTFOUND);
}

TEST_F(FileTest, MmioWriteOnAFullDiskFails)
{
    // Z: is the host's root, so this reaches /dev/full, where a write fails for lack of space.
    char full[] = "Z:\\DEV\\FULL";
    HMMIO h = mmioOpen(full, nullptr, MMIO_WRITE);
    ASSERT_NE(h, 0);
    EXPECT_EQ(mmioWrite(h, "data", 4), -1);
    mmioClose(h, 0);
}

}  // namespace

// A write the system cuts short is carried on; one that fails says how far it got.
TEST(WriteAll, ShortWritesAreCarriedOnAndAFailureTellsHowFar)
{
    const std::string data(1 << 20, 'x');  // far more than a pipe holds
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    std::string got;
    // Without a reader the blocking write below would stop once the pipe is full.
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(p[0], buf, sizeof buf)) > 0)
            got.append(buf, size_t(n));
    });
    EXPECT_EQ(win16::writeAll(p[1], data.data(), data.size()), data.size());
    ::close(p[1]);
    // The writing end is closed first, so the reader sees the end and got can be compared without
    // a race.
    reader.join();
    ::close(p[0]);
    EXPECT_EQ(got, data);

    ASSERT_EQ(::pipe2(p, O_NONBLOCK), 0);
    // Both ends are open but nobody reads, so the write fills the pipe and then gets EAGAIN. The
    // count returned is what went in before that.
    size_t part = win16::writeAll(p[1], data.data(), data.size());
    EXPECT_GT(part, 0u);
    EXPECT_LT(part, data.size()) << "a full pipe stops the write";
    EXPECT_EQ(errno, EAGAIN);
    ::close(p[0]);
    ::close(p[1]);

    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    // A host without /dev/full skips this part.
    if (full >= 0) {
        EXPECT_EQ(win16::writeAll(full, data.data(), 10), 0u);
        EXPECT_EQ(errno, ENOSPC);
        ::close(full);
    }
}
