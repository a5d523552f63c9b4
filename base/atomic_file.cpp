#include "base/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel {

namespace {

std::string ErrorText(const std::string& what, const std::string& path, int error)
{
    return what + " \"" + path + "\": " + std::strerror(error);
}

class FdCloser
{
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The file a path names after following symbolic links, so a save replaces the link's
// target and the link stays. A link to a missing file names that file; a loop, or a chain
// too long, gives the path itself, whose save then replaces the link.
std::string FinalTarget(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info
        {
        };
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return path;
        target.resize(static_cast<std::size_t>(n));
        if (target.front() != '/') {
            const std::size_t slash = current.find_last_of('/');
            if (slash != std::string::npos)
                target = current.substr(0, slash + 1) + target;
        }
        current = std::move(target);
    }
    return path;
}

} // namespace

FileResult ReadWholeFile(const std::string& path, std::string& bytes, bool& missing)
{
    bytes.clear();
    missing = false;
    // Not blocking: opening a FIFO would wait for a writer, for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            missing = true;
            return {};
        }
        return FileResult::Failure(ErrorText("Cannot open", path, errno));
    }
    FdCloser closer(fd);
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return FileResult::Failure(ErrorText("Cannot examine", path, errno));
    if (!S_ISREG(info.st_mode))
        return FileResult::Failure("Cannot read \"" + path + "\": not a regular file");
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The size is a hint only; the loop reads to the end whatever it turns out to be.
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            bytes.clear();
            return FileResult::Failure(ErrorText("Cannot read", path, error));
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    bytes.resize(used);
    return {};
}

FileResult WriteFileAtomically(const std::string& givenPath, std::string_view bytes,
                               unsigned newFileMode, unsigned keptModeMask)
{
    // The temporary file goes beside the target, so the rename stays on one file system.
    const std::string path = FinalTarget(givenPath);
    // A device, a FIFO or a folder in the file's place is refused, never replaced: a link to
    // /dev/zero would otherwise have a file made beside the device and renamed over it.
    struct stat target
    {
    };
    if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        return FileResult::Failure("Cannot save \"" + path + "\": not a regular file");
    std::string tempPath = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(tempPath.data(), O_CLOEXEC);
    if (fd < 0)
        return FileResult::Failure(
            ErrorText("Cannot create a temporary file to save", path, errno));
    FdCloser closer(fd);

    auto fail = [&](const std::string& what) {
        const int error = errno;
        ::close(closer.Release());
        ::unlink(tempPath.c_str());
        return FileResult::Failure(ErrorText(what, path, error));
    };

    struct stat existing
    {
    };
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                            ? (existing.st_mode & 07777 & keptModeMask)
                            : static_cast<mode_t>(newFileMode);
    if (::fchmod(fd, mode) != 0)
        return fail("Cannot set the permissions of the temporary file for");
    if (!WriteAll(fd, bytes))
        return fail("Cannot write the temporary file for");
    if (::fsync(fd) != 0)
        return fail("Cannot flush the temporary file for");
    if (::close(closer.Release()) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        return FileResult::Failure(ErrorText("Cannot close the temporary file for", path, error));
    }
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        return FileResult::Failure(ErrorText("Cannot replace", path, error));
    }
    // The folder is not flushed: after a power cut the rename may be lost, which leaves the
    // previous whole file, and flushing the folder would double the cost of every save.
    return {};
}

} // namespace nimbrel
