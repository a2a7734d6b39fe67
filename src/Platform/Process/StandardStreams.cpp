#include "Platform/Process/StandardStreams.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>

namespace {

/// Between the look at the stream's room and the write, no other thread of the program may fill it.
std::mutex& WriteMutex()
{
    static std::mutex mutex;
    return mutex;
}

/// A socket takes a write that must not wait directly. -1 when the descriptor is no socket.
ssize_t SendWithoutWaiting(int descriptor, std::string_view bytes)
{
    const ssize_t sent = ::send(descriptor, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0 && errno == ENOTSOCK)
        return -1;
    return std::max<ssize_t>(sent, 0);
}

} // namespace

size_t WriteWithoutWaiting(int descriptor, std::string_view bytes)
{
    const std::lock_guard lock(WriteMutex());
    if (bytes.empty())
        return 0;
    if (const ssize_t sent = SendWithoutWaiting(descriptor, bytes); sent >= 0)
        return size_t(sent);
    // The standard streams are shared with other processes and must stay blocking for them, so the descriptor is
    // not made non-blocking. Instead each write is no larger than PIPE_BUF and comes after poll has said the stream
    // has room: a pipe then takes it whole without waiting (Linux reports a pipe writable while it has a free
    // page, and a write of at most a page fits one), a file or a terminal with room likewise.
    size_t taken = 0;
    while (taken < bytes.size()) {
        pollfd stream{descriptor, POLLOUT, 0};
        const int ready = ::poll(&stream, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (stream.revents & POLLOUT) == 0 || (stream.revents & (POLLERR | POLLNVAL)) != 0)
            break;
        const size_t chunk = std::min(bytes.size() - taken, size_t(PIPE_BUF));
        const ssize_t written = ::write(descriptor, bytes.data() + taken, chunk);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        taken += size_t(written);
    }
    return taken;
}

size_t WriteWithoutWaiting(StandardStream stream, std::string_view bytes)
{
    return WriteWithoutWaiting(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO, bytes);
}
