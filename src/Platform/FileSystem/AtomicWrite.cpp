#include "Platform/FileSystem/AtomicWrite.h"

#include "Platform/FileSystem/FolderListing.h"
#include "Platform/FileSystem/PathResolver.h"

#include "Base/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// A temporary file is the target's name after a dot, then this, which mkstemp fills with letters and digits.
constexpr std::string_view kTemporarySuffix = ".XXXXXX";

AtomicWriteFailure g_injected = AtomicWriteFailure::None;

/// Returns true when a test asked this step to fail, with the errno a real disk would give.
bool Injected(AtomicWriteFailure step, int error)
{
    if (g_injected != step)
        return false;
    errno = error;
    return true;
}

/// Permissions for a file that does not exist yet: what a plain create would give under the process's umask.
mode_t NewFileMode()
{
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

void SyncFolder(const std::string& folder)
{
    // Makes the rename itself durable; a folder that cannot be synced does not undo a completed save.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool WriteFileAtomic(const std::filesystem::path& target, const void* data, size_t size)
{
    const std::string targetName = target.string();
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    // A leading dot keeps the temporary out of wildcard listings of the game's own files.
    std::string temp = folder + "/." + target.filename().string() + std::string(kTemporarySuffix);

    auto fail = [&](const char* step, int error, int fd, bool made) {
        if (fd >= 0)
            ::close(fd);
        if (made)
            ::unlink(temp.c_str());
        LogError("Cannot save %s: %s failed: %s", targetName.c_str(), step, std::strerror(error));
        return false;
    };

    const int fd = Injected(AtomicWriteFailure::Create, ENOSPC) ? -1 : ::mkstemp(temp.data());
    if (fd < 0)
        return fail("creating a temporary file", errno, -1, false);

    const auto* bytes = static_cast<const char*>(data);
    if (Injected(AtomicWriteFailure::Write, EIO))
        return fail("writing", errno, fd, true);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail("writing", n < 0 ? errno : EIO, fd, true);
        done += static_cast<size_t>(n);
    }

    struct stat old {};
    const mode_t mode = ::stat(targetName.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
    if (::fchmod(fd, mode) != 0)
        return fail("setting permissions", errno, fd, true);

    if (Injected(AtomicWriteFailure::Sync, EIO) || ::fsync(fd) != 0)
        return fail("flushing", errno, fd, true);

    if (::close(fd) != 0)
        return fail("closing", errno, -1, true);
    if (Injected(AtomicWriteFailure::Close, EIO))
        return fail("closing", errno, -1, true);

    if (Injected(AtomicWriteFailure::Rename, EXDEV) || ::rename(temp.c_str(), targetName.c_str()) != 0)
        return fail("replacing the file", errno, -1, true);

    SyncFolder(folder);
    return true;
}

bool WriteGameFileAtomic(std::string_view gamePath, const void* data, size_t size)
{
    const auto target = GetPathResolver().ResolveForWrite(gamePath);
    if (!target)
        return false; // the resolver has logged the refusal
    return WriteFileAtomic(*target, data, size);
}

bool IsTemporaryFileOf(std::string_view name, std::string_view targetPattern)
{
    const size_t suffix = kTemporarySuffix.size();
    if (name.size() < 2 + suffix || name[0] != '.' || name[name.size() - suffix] != '.')
        return false;
    for (const char c : name.substr(name.size() - suffix + 1))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return MatchesWildcard(targetPattern, name.substr(1, name.size() - 1 - suffix));
}

int RemoveStaleTemporaries(std::string_view gameFolder, std::string_view targetPattern)
{
    const auto folder = GetPathResolver().Resolve(gameFolder);
    if (!folder)
        return 0;
    int removed = 0;
    std::error_code error;
    std::filesystem::directory_iterator it(*folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (!IsTemporaryFileOf(name, targetPattern) ||
            it->symlink_status(typeError).type() != std::filesystem::file_type::regular)
            continue;
        if (::unlink(it->path().c_str()) == 0) {
            GetLogFile()->Print(1, "Removed %s, left behind by a save that was cut short", it->path().c_str());
            ++removed;
        } else {
            LogError("Cannot remove %s, left behind by a save that was cut short: %s", it->path().c_str(),
                     std::strerror(errno));
        }
    }
    return removed;
}

void SetAtomicWriteFailure(AtomicWriteFailure step)
{
    g_injected = step;
}
