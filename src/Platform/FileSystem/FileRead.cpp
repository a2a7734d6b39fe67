/*
 * Reads a byte range at an offset with pread, retrying interrupted calls and continuing after
 * short reads until the range is full, the file ends or an error occurs.
 */
#include "Platform/FileSystem/FileRead.h"

#include <cerrno>
#include <unistd.h>

size_t ReadFileAt(int fd, uint8_t* out, size_t size, int64_t offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}
