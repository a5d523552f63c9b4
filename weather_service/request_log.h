#pragma once

#include <deque>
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

// Appends each line to the log file if there is one. With `keepLines` (the tests' control
// addresses read them) it also keeps the last kMaxLines lines since start or the last clear;
// a service that runs all day keeps none.
class RequestLog
{
public:
    static constexpr std::size_t kMaxLines = 10000;

    explicit RequestLog(std::string path = {}, bool keepLines = true);

    void append(const std::string& line);
    std::vector<std::string> lines() const;
    // Forgets the lines and empties the file.
    void clear();

private:
    mutable std::mutex m_mutex;
    std::string m_path;
    bool m_keepLines;
    std::deque<std::string> m_lines;
};

} // namespace nimbrel::service
