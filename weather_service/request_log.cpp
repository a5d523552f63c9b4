#include "request_log.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>

namespace nimbrel::service {

namespace {

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<RequestHead> parseRequestHead(std::string_view raw)
{
    RequestHead head;
    bool first = true;
    while (!raw.empty()) {
        std::size_t end = raw.find('\n');
        std::string_view line = raw.substr(0, end);
        raw.remove_prefix(end == std::string_view::npos ? raw.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            const std::size_t a = line.find(' ');
            const std::size_t b = line.rfind(' ');
            if (a == std::string_view::npos || a == b)
                return std::nullopt;
            head.method = line.substr(0, a);
            head.target = line.substr(a + 1, b - a - 1);
            head.version = line.substr(b + 1);
            first = false;
            continue;
        }
        if (line.empty())
            break;
        if ((line.front() == ' ' || line.front() == '\t') && !head.headers.empty()) {
            head.headers.back().second += ' ';
            head.headers.back().second += trimBlanks(line);
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            head.headers.emplace_back(std::string(line), std::string());
        else
            head.headers.emplace_back(std::string(line.substr(0, colon)),
                                      std::string(trimBlanks(line.substr(colon + 1))));
    }
    if (first)
        return std::nullopt;
    return head;
}

std::string requestLogLine(const RequestHead& head, std::string_view time, std::string_view kind)
{
    nlohmann::ordered_json headers = nlohmann::ordered_json::array();
    for (const auto& [name, value] : head.headers)
        headers.push_back({name, value});
    nlohmann::ordered_json line;
    line["time"] = time;
    line["method"] = head.method;
    line["target"] = head.target;
    line["version"] = head.version;
    line["headers"] = headers;
    line["kind"] = kind.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(kind);
    // Bytes that are not UTF-8 cannot stand in JSON text; they show as U+FFFD.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

RequestLog::RequestLog(std::string path, bool keepLines)
    : m_path(std::move(path)), m_keepLines(keepLines)
{
}

void RequestLog::append(const std::string& line)
{
    std::lock_guard lock(m_mutex);
    if (m_keepLines) {
        if (m_lines.size() == kMaxLines)
            m_lines.pop_front();
        m_lines.push_back(line);
    }
    if (m_path.empty())
        return;
    std::ofstream file(m_path, std::ios::app | std::ios::binary);
    file << line << '\n';
    file.flush();
}

std::vector<std::string> RequestLog::lines() const
{
    std::lock_guard lock(m_mutex);
    return {m_lines.begin(), m_lines.end()};
}

void RequestLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
    if (!m_path.empty())
        std::ofstream(m_path, std::ios::trunc | std::ios::binary);
}

} // namespace nimbrel::service
