#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace nimbrel::service {

// Upstream answers (status 200, unconditional GETs) kept on disk for `lifetime`, one file per
// address, so that a service that ends when quiet and is started again asks no source again
// within that time. The folder is made 0700 and the files 0600: they tell where the person's
// places are. Files older than the lifetime are removed as new ones are written, by a look
// through the folder at most once a minute (a refresh round stores an answer per place).
class AnswerCache
{
public:
    struct Answer
    {
        std::string body;
        std::string lastModified;
        std::string expires;
        std::chrono::seconds age{0}; // found: how long ago it was fetched
    };

    AnswerCache(std::string folder, std::chrono::seconds lifetime,
                std::function<std::chrono::system_clock::time_point()> now);

    std::optional<Answer> find(const std::string& url) const;
    void store(const std::string& url, const Answer& answer);

private:
    std::string pathFor(const std::string& url) const;
    void removeExpired();

    std::string m_folder;
    std::chrono::seconds m_lifetime;
    std::function<std::chrono::system_clock::time_point()> m_now;
    std::atomic<std::chrono::steady_clock::rep> m_lastSweep{0};
};

} // namespace nimbrel::service
