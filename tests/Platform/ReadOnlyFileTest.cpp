/*
 * Tests of ReadOnlyFile, which opens a path for reading and reports whether it opened, the errno
 * of a failure and whether that failure means the file is missing. It also gives the file's status
 * (a regular flag and a size) and reads byte ranges at an offset, clipped at the end of the file.
 */
#include "Platform/FileSystem/ReadOnlyFile.h"

#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

TEST(ReadOnlyFile, ReadsRangesOfARegularFileAndStopsAtItsEnd)
{
    TempDir dir;
    dir.Write("ten.bin", "0123456789");
    ReadOnlyFile file(dir.Path() / "ten.bin");
    ASSERT_TRUE(file.IsOpen());
    const auto status = file.Status();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->regular);
    EXPECT_EQ(status->size, 10);

    uint8_t out[16] = {};
    // ReadAt takes the buffer, a count and an offset: 3 bytes from offset 2 of "0123456789" are
    // "234".
    EXPECT_EQ(file.ReadAt(out, 3, 2), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "234");
    EXPECT_EQ(file.ReadAt(out, 16, 6), 4u); // a range past the end brings what there is
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "6789");
    // Offset 10 equals the file's size, so nothing is read and 0 is returned.
    EXPECT_EQ(file.ReadAt(out, 4, 10), 0u);
}

TEST(ReadOnlyFile, AMissingFileIsToldApartFromOtherFailuresAndReadsNothing)
{
    TempDir dir;
    ReadOnlyFile missing(dir.Path() / "none.bin");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_TRUE(missing.Missing());
    EXPECT_EQ(missing.Error(), ENOENT);
    EXPECT_FALSE(missing.Status());
    uint8_t out[4] = {};
    EXPECT_EQ(missing.ReadAt(out, 4, 0), 0u);

    dir.Write("plain.txt", "x");
    // A path that runs through a regular file fails with ENOTDIR, and Missing() stays false for
    // it, so a bad path is told apart from an absent file.
    ReadOnlyFile underAFile(dir.Path() / "plain.txt" / "inner");
    EXPECT_FALSE(underAFile.IsOpen());
    EXPECT_FALSE(underAFile.Missing());
    EXPECT_EQ(underAFile.Error(), ENOTDIR);
}

TEST(ReadOnlyFile, FoldersAndPipesOpenWithoutWaitingAndAreNoRegularFiles)
{
    TempDir dir;
    dir.Write("sub/inner.txt", "x");
    ASSERT_EQ(::mkfifo((dir.Path() / "pipe").c_str(), 0600), 0);
    // A FIFO with no writer would block an ordinary open for reading, so this loop finishing shows
    // that the open returns at once.
    for (const char* name : {"sub", "pipe"}) {
        ReadOnlyFile file(dir.Path() / name);
        ASSERT_TRUE(file.IsOpen()) << name;
        const auto status = file.Status();
        ASSERT_TRUE(status) << name;
        EXPECT_FALSE(status->regular) << name;
    }
}

} // namespace
