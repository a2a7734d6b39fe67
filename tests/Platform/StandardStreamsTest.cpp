// A write to a standard stream takes what the stream takes at once and never waits for a reader that has stopped.

#include "Platform/Process/StandardStreams.h"

#include "TestSupport/StalledPipe.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

const std::string kMegabyte(1 << 20, 'x');

TEST(StandardStreams, AStreamNobodyReadsTakesNothingAndTheWriteReturns)
{
    StalledPipe pipe;
    ASSERT_TRUE(pipe.IsOpen());
    size_t taken = 1;
    EXPECT_TRUE(pipe.EndsWithin([&] { taken = WriteWithoutWaiting(pipe.WriteEnd(), kMegabyte); }));
    EXPECT_EQ(taken, 0u);

    // A socket nobody reads, filled first, likewise.
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    while (send(ends[0], kMegabyte.data(), kMegabyte.size(), MSG_DONTWAIT) > 0) {
    }
    taken = 1;
    EXPECT_TRUE(pipe.EndsWithin([&] { taken = WriteWithoutWaiting(ends[0], kMegabyte); }));
    EXPECT_EQ(taken, 0u);
    close(ends[0]);
    close(ends[1]);
}

TEST(StandardStreams, AStreamTakesWhatItHasRoomForInOrder)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const int room = fcntl(ends[1], F_GETPIPE_SZ);
    ASSERT_GT(room, 0);
    EXPECT_EQ(WriteWithoutWaiting(ends[1], "line\n"), 5u);
    const size_t taken = WriteWithoutWaiting(ends[1], kMegabyte);
    EXPECT_GT(taken, 0u);
    EXPECT_LE(taken, size_t(room));
    std::string read(taken + 5, '\0');
    size_t got = 0;
    while (got < read.size()) {
        const ssize_t n = ::read(ends[0], read.data() + got, read.size() - got);
        ASSERT_GT(n, 0);
        got += size_t(n);
    }
    EXPECT_EQ(read, "line\n" + kMegabyte.substr(0, taken));
    close(ends[0]);
    close(ends[1]);
}

TEST(StandardStreams, AStreamWhoseReaderHasGoneTakesNothingAndRaisesNoSignal)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);
    EXPECT_EQ(WriteWithoutWaiting(ends[1], "lost\n"), 0u); // SIGPIPE at its default would end the test program
    close(ends[1]);
    EXPECT_EQ(WriteWithoutWaiting(ends[1], "lost\n"), 0u) << "a closed descriptor";
}

} // namespace
