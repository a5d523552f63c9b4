#include "app/desktop/wake_watch.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QTimer>
#include <chrono>

namespace nimbrel {

namespace {
qint64 SystemWallMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// CLOCK_MONOTONIC stands still while the system sleeps, so a suspend shows as a jump too.
qint64 SystemMonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

TWakeWatch::TWakeWatch(QObject* parent, ClockMs wallMs, ClockMs monotonicMs)
    : QObject(parent), m_wallMs(wallMs ? std::move(wallMs) : SystemWallMs),
      m_monotonicMs(monotonicMs ? std::move(monotonicMs) : SystemMonotonicMs)
{
    setObjectName(QStringLiteral("WakeWatch"));
    Remember();
    m_check = new QTimer(this);
    m_check->setObjectName(QStringLiteral("tmWakeCheck"));
    m_check->setTimerType(Qt::VeryCoarseTimer);
    m_check->setInterval(kCheckIntervalMs);
    connect(m_check, &QTimer::timeout, this, &TWakeWatch::CheckClocks);
    m_check->start();

    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        m_onSystemBus = bus.connect(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
            this, SLOT(PrepareForSleep(bool)));
}

void TWakeWatch::Remember()
{
    m_lastWall = m_wallMs();
    m_lastMonotonic = m_monotonicMs();
}

void TWakeWatch::PrepareForSleep(bool goingToSleep)
{
    if (goingToSleep)
        return;
    // The clock check would see the sleep as well; the resume has been answered already.
    Remember();
    emit Woken();
}

void TWakeWatch::CheckClocks()
{
    const qint64 wall = m_wallMs() - m_lastWall;
    const qint64 monotonic = m_monotonicMs() - m_lastMonotonic;
    Remember();
    if (wall - monotonic > kJumpMs || monotonic - wall > kJumpMs)
        emit Woken();
}

} // namespace nimbrel
