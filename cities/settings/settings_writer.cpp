#include "cities/settings/settings_writer.h"

#include "base/atomic_file.h"

namespace nimbrel {

SettingsWriter::SettingsWriter(FailureHandler onFailure)
    : m_onFailure(std::move(onFailure)), m_thread([this] { Run(); })
{
}

SettingsWriter::~SettingsWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SettingsWriter::Write(std::string path, std::string bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.emplace(std::move(path), std::move(bytes));
    }
    m_wake.notify_one();
}

void SettingsWriter::Flush()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_pending && !m_writing; });
}

void SettingsWriter::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_stop; });
        if (!m_pending) {
            if (m_stop)
                return;
            continue;
        }
        auto [path, bytes] = std::move(*m_pending);
        m_pending.reset();
        m_writing = true;
        lock.unlock();
        // The user's alone: it may hold the scrambled proxy password.
        const FileResult result = WriteFileAtomically(path, bytes, 0600, 0700);
        if (!result && m_onFailure)
            m_onFailure(path, "Settings not saved: " + result.Message);
        lock.lock();
        m_writing = false;
        if (!m_pending)
            m_idle.notify_all();
    }
}

} // namespace nimbrel
