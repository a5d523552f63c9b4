#include "base/error_log.h"

#include "base/clock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel {

std::string ErrorLogLine(double now, const std::string& message)
{
    const LocalTime t = ToLocal(now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d - ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    std::string line = stamp;
    line.reserve(line.size() + message.size() + 2);
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
            line += ' ';
            ++i;
        } else {
            line += message[i];
        }
    }
    line += "\r\n";
    return line;
}

bool WriteErrorLog(const std::string& folder, const std::string& message)
{
    const std::string line = ErrorLogLine(Now(), message);
    const std::string path = folder + "Error.log";
    // Never destroyed: a download thread may log while the program ends.
    static auto* writing = new std::mutex;
    std::lock_guard lock(*writing);
    struct stat st
    {
    };
    // A log that grows all day with failing cities is cut: the older half goes to
    // Error.log.1, replacing the one before.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kErrorLogLimit)
        ::rename(path.c_str(), (path + ".1").c_str());
    // Not blocking: a FIFO in its place must not hold the program.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    bool written = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    for (std::size_t done = 0; written && done < line.size();) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
            done += static_cast<std::size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    return written && closed;
}

} // namespace nimbrel
