/*
 * Opens files for reading without blocking, reads them by position, and counts on each thread the
 * opens tried and the bytes that arrived. ReadRegularFile strings these together: it opens the
 * path, measures the open descriptor with fstat, refuses anything that is not a regular file or is
 * over the limit, then reads the whole length from offset zero. IdentifyFile stands apart and only
 * stats the path.
 */
#include "Platform/FileSystem/ReadOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One tally per thread, so ThreadFileReads reports only the calling thread's reads and needs no
// locking.
thread_local FileReadTally t_reads;

} // namespace

FileReadTally ThreadFileReads()
{
    return t_reads;
}

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& diskPath)
    : m_fd(::open(diskPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
{
    // errno is kept at once, before any later call can overwrite it.
    if (m_fd < 0)
        m_error = errno;
    // Counted whether or not the open worked, since the tally counts opens tried.
    ++t_reads.opens;
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ReadOnlyFile::Missing() const
{
    return m_fd < 0 && m_error == ENOENT;
}

std::optional<FileStatus> ReadOnlyFile::Status()
{
    struct stat info {};
    if (m_fd < 0)
        return std::nullopt;
    if (::fstat(m_fd, &info) != 0) {
        m_error = errno;
        return std::nullopt;
    }
    return FileStatus{S_ISREG(info.st_mode), static_cast<int64_t>(info.st_size)};
}

size_t ReadOnlyFile::ReadAt(uint8_t* out, size_t size, int64_t offset) const
{
    size_t done = 0;
    while (m_fd >= 0 && done < size) {
        // An interrupted call is retried. A zero return (end of file) or any other error ends the
        // loop with what has arrived so far.
        const ssize_t n = ::pread(m_fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // Partial reads count too: the tally holds bytes that arrived, not bytes asked for.
    t_reads.bytes += done;
    return done;
}

std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& diskPath)
{
    // Only the status: opening the file would wait on a pipe and count as a read.
    struct stat info {};
    if (::stat(diskPath.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::optional<std::vector<uint8_t>> ReadRegularFile(const std::filesystem::path& diskPath, uint64_t maxBytes)
{
    ReadOnlyFile file(diskPath);
    const std::optional<FileStatus> status = file.Status();
    // The size comes from the descriptor just opened, so the path being replaced meanwhile cannot
    // change what is read.
    if (!status || !status->regular || static_cast<uint64_t>(status->size) > maxBytes)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(status->size));
    // A short read, for example from a file that shrank after fstat, gives nothing rather than a
    // partly filled buffer.
    if (file.ReadAt(bytes.data(), bytes.size(), 0) != bytes.size())
        return std::nullopt;
    return bytes;
}
