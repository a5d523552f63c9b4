#include "answer_cache.h"

#include "base/atomic_file.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace nimbrel::service {

namespace {

// File layout: the address, the moment it was fetched (seconds since the epoch), the
// Last-Modified and Expires values, each on a line of its own, then the body as received.
std::string fnv1a(const std::string& text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

bool oneLine(const std::string& text)
{
    return text.find_first_of("\r\n") == std::string::npos;
}

} // namespace

AnswerCache::AnswerCache(std::string folder, std::chrono::seconds lifetime,
                         std::function<std::chrono::system_clock::time_point()> now)
    : m_folder(std::move(folder)), m_lifetime(lifetime), m_now(std::move(now))
{
}

std::string AnswerCache::pathFor(const std::string& url) const
{
    return m_folder + "/" + fnv1a(url) + ".answer";
}

std::optional<AnswerCache::Answer> AnswerCache::find(const std::string& url) const
{
    if (m_folder.empty())
        return std::nullopt;
    std::ifstream file(pathFor(url), std::ios::binary);
    std::string kept, seconds;
    Answer answer;
    if (!std::getline(file, kept) || kept != url || !std::getline(file, seconds) ||
        !std::getline(file, answer.lastModified) || !std::getline(file, answer.expires))
        return std::nullopt;
    long long fetched = 0;
    try {
        fetched = std::stoll(seconds);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto age = m_now() - std::chrono::system_clock::time_point(std::chrono::seconds(fetched));
    // A clock set back makes an answer from the future: not trusted either.
    if (age < std::chrono::seconds(0) || age >= m_lifetime)
        return std::nullopt;
    answer.age = std::chrono::duration_cast<std::chrono::seconds>(age);
    answer.body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return answer;
}

void AnswerCache::store(const std::string& url, const Answer& answer)
{
    if (m_folder.empty() || !oneLine(url) || !oneLine(answer.lastModified) ||
        !oneLine(answer.expires))
        return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_folder).parent_path(), ec);
    if (::mkdir(m_folder.c_str(), 0700) != 0 && errno != EEXIST)
        return;
    removeExpired();
    const long long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(m_now().time_since_epoch()).count();
    const std::string text = url + "\n" + std::to_string(seconds) + "\n" + answer.lastModified +
                             "\n" + answer.expires + "\n" + answer.body;
    // A file that cannot be written only costs a request after a restart.
    nimbrel::WriteFileAtomically(pathFor(url), text, 0600, 0600);
}

void AnswerCache::removeExpired()
{
    namespace fs = std::filesystem;
    const auto steadyNow = std::chrono::steady_clock::now().time_since_epoch().count();
    auto last = m_lastSweep.load();
    const auto minute = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::minutes(1))
                            .count();
    // One writer of a round sweeps; the others skip, as does everyone for the next minute.
    if (last != 0 && steadyNow - last < minute)
        return;
    if (!m_lastSweep.compare_exchange_strong(last, steadyNow))
        return;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& entry : fs::directory_iterator(m_folder, ec)) {
        std::error_code e;
        const auto written = entry.last_write_time(e);
        if (!e && now - written > m_lifetime + std::chrono::minutes(1))
            fs::remove(entry.path(), e);
    }
}

} // namespace nimbrel::service
