#include "cities/atomic_file.h"

#include <cerrno>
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

} // namespace

FileResult ReadWholeFile(const std::string& path, std::string& bytes, bool& missing)
{
    bytes.clear();
    missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

FileResult WriteFileAtomically(const std::string& path, std::string_view bytes,
                               unsigned newFileMode)
{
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
                            ? (existing.st_mode & 07777)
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
