#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace nimbrel::service {

// The marks of one key's fetch: whether a request is fetching it, how many requests wait for
// that fetch, and how many fetches have ended.
struct Flight
{
    bool busy = false;
    int waiters = 0;
    long generation = 0;
};

// One upstream fetch per key at a time, its answer shared by the requests that arrive while it
// runs. Entry is the owner's per-key state with a `Flight flight` member; the owner's mutex
// guards the entries (and may guard more of the owner's state).
template <typename Entry> class SingleFlight
{
public:
    // Clears the fetch's mark, runs `keep` under the mutex to store what was fetched, and wakes
    // the waiters when it ends: on every path out of the fetch, an exception's too.
    template <typename Keep> class [[nodiscard]] Release
    {
    public:
        Release(SingleFlight& flights, Entry& entry, Keep keep)
            : m_flights(flights), m_entry(entry), m_keep(std::move(keep))
        {
        }
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;
        ~Release()
        {
            {
                std::lock_guard lock(m_flights.m_mutex);
                m_entry.flight.busy = false;
                ++m_entry.flight.generation;
                m_keep();
            }
            m_flights.m_done.notify_all();
        }

    private:
        SingleFlight& m_flights;
        Entry& m_entry;
        Keep m_keep;
    };

    SingleFlight(std::mutex& mutex, std::size_t capacity) : m_mutex(mutex), m_capacity(capacity) {}

    // Under the mutex: the entry for `key`, made when new. A full table first forgets the
    // entries nobody fetches or waits for that `stale` calls past their time.
    template <typename Stale> Entry& entry(const std::string& key, Stale stale)
    {
        if (m_entries.size() >= m_capacity && !m_entries.count(key)) {
            std::erase_if(m_entries, [&](const auto& item) {
                const Entry& e = *item.second;
                return !e.flight.busy && e.flight.waiters == 0 && stale(e);
            });
        }
        auto& slot = m_entries[key];
        if (!slot)
            slot = std::make_unique<Entry>();
        return *slot;
    }

    // With the mutex held by `lock`: waits for the entry's fetch under way to end, at most
    // `bound`, so that a fetch that never ends holds no one else. True when it ended.
    bool wait(std::unique_lock<std::mutex>& lock, Entry& entry, std::chrono::milliseconds bound)
    {
        const long generation = entry.flight.generation;
        ++entry.flight.waiters;
        const bool ended =
            m_done.wait_for(lock, bound, [&] { return entry.flight.generation != generation; });
        --entry.flight.waiters;
        return ended;
    }

    // Under the mutex: marks the entry's fetch under way; the caller then unlocks and fetches
    // while the returned guard lives.
    template <typename Keep> Release<Keep> start(Entry& entry, Keep keep)
    {
        entry.flight.busy = true;
        return Release<Keep>(*this, entry, std::move(keep));
    }

private:
    std::mutex& m_mutex;
    std::condition_variable m_done;
    std::size_t m_capacity;
    std::map<std::string, std::unique_ptr<Entry>> m_entries;
};

} // namespace nimbrel::service
