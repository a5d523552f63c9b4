#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace nimbrel {

// Writes data.ini snapshots on a thread of its own, so a flush to disk never holds up the
// UI thread. Snapshots are taken on the UI thread; only the newest one waiting is written,
// in order, each atomically.
class SettingsWriter
{
public:
    using FailureHandler = std::function<void(const std::string& path, const std::string& message)>;

    explicit SettingsWriter(FailureHandler onFailure);
    ~SettingsWriter(); // writes what is waiting, then stops

    void Write(std::string path, std::string bytes);
    // Returns once nothing waits and nothing is being written.
    void Flush();

private:
    void Run();

    FailureHandler m_onFailure;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<std::pair<std::string, std::string>> m_pending;
    bool m_writing = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace nimbrel
