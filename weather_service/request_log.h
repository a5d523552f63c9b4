#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbrel::service {

// A request line and its header lines exactly as they arrived, in their order.
struct RequestHead
{
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Reads the bytes of a request up to the blank line. Header values lose the blanks around
// them; a continuation line joins the value before it with one blank.
std::optional<RequestHead> parseRequestHead(std::string_view raw);

// One JSON object on one line: time, method, target, version, headers as [name, value] pairs,
// and the address kind ("kind") or null.
std::string requestLogLine(const RequestHead& head, std::string_view time, std::string_view kind);

// Keeps the lines since start or the last clear, and appends each to the log file if there is one.
class RequestLog
{
public:
    explicit RequestLog(std::string path = {});

    void append(const std::string& line);
    std::vector<std::string> lines() const;
    // Forgets the lines and empties the file.
    void clear();

private:
    mutable std::mutex m_mutex;
    std::string m_path;
    std::vector<std::string> m_lines;
};

} // namespace nimbrel::service
