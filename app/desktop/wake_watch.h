#pragma once

#include <QObject>
#include <functional>

class QTimer;

namespace nimbrel {

// Notices when the forecasts may have gone stale without the program running: the system
// resuming from suspend (logind's PrepareForSleep(false) on the system bus) and the wall
// clock jumping against the monotonic clock by more than two minutes (a clock set by hand
// or by the network, or a suspend that logind did not announce). Without a system bus only
// the clock is watched, silently.
class TWakeWatch : public QObject
{
    Q_OBJECT
public:
    // Milliseconds of a clock; the wall clock's may jump, the monotonic one's may not.
    using ClockMs = std::function<qint64()>;

    explicit TWakeWatch(QObject* parent = nullptr, ClockMs wallMs = {}, ClockMs monotonicMs = {});

    // The clock is compared once a minute: no more wake-ups than that.
    static constexpr int kCheckIntervalMs = 60000;
    static constexpr qint64 kJumpMs = 2 * 60000;

    bool OnSystemBus() const { return m_onSystemBus; }
    QTimer* CheckTimer() const { return m_check; }

signals:
    void Woken();

public slots:
    void PrepareForSleep(bool goingToSleep);
    // Compares how far both clocks went since the last check.
    void CheckClocks();

private:
    void Remember();

    ClockMs m_wallMs;
    ClockMs m_monotonicMs;
    qint64 m_lastWall = 0;
    qint64 m_lastMonotonic = 0;
    bool m_onSystemBus = false;
    QTimer* m_check = nullptr;
};

} // namespace nimbrel
