#include "base/error_log.h"

#include "base/clock.h"

#include <cstdio>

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
    std::FILE* f = std::fopen((folder + "Error.log").c_str(), "ab");
    if (!f)
        return false;
    const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    const bool flushed = std::fflush(f) == 0;
    const bool closed = std::fclose(f) == 0;
    return written && flushed && closed;
}

} // namespace nimbrel
