#include "app/refresh_timers.h"

#include "window_kit/app_state.h"
#include "app/download/downloads.h"

#include <QTimer>

namespace nimbrel {

namespace {

constexpr int kMinute = 60000;

} // namespace

TRefreshTimers::TRefreshTimers(QObject* parent, std::function<TCityInfo*()> selectedCity,
                               std::function<bool()> tempRefreshOn)
    : QObject(parent), m_selectedCity(std::move(selectedCity)),
      m_tempRefreshOn(std::move(tempRefreshOn))
{
    setObjectName(QStringLiteral("RefreshTimers"));
    auto makeTimer = [this](const char* name, int interval) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(interval);
        return t;
    };
    tmRefresh = makeTimer("tmRefresh", 30 * kMinute);
    tmStart = makeTimer("tmStart", 20000);
    tmRefreshTemp = makeTimer("tmRefreshTemp", 30 * kMinute);
    connect(tmRefresh, &QTimer::timeout, this, &TRefreshTimers::RefreshAll);
    connect(tmStart, &QTimer::timeout, this, &TRefreshTimers::tmStartTimer);
    connect(tmRefreshTemp, &QTimer::timeout, this, &TRefreshTimers::tmRefreshTempTimer);
}

void TRefreshTimers::SetUpFromSettings()
{
    const Settings& s = App().Values;
    tmRefresh->setInterval(s.RefreshPeriod * kMinute);
    tmRefresh->stop();
    tmRefreshTemp->setInterval(s.RefreshTempPeriod * kMinute);
    tmRefreshTemp->stop();
    tmStart->stop();
    ForecastReceived = false;
    StartRefresh = s.RefreshOnStart;
}

void TRefreshTimers::StartRunning()
{
    tmRefresh->start();
    // Not left to chance: the temperature refresh runs while its command is checked.
    if (m_tempRefreshOn())
        tmRefreshTemp->start();
}

void TRefreshTimers::StartUpRefresh()
{
    if (!App().Values.RefreshOnStart)
        return;
    if (TCityInfo* city = m_selectedCity()) {
        DownloadForecast(*city);
        tmStart->start();
    }
}

void TRefreshTimers::RefreshAfterWake()
{
    // Back from sleep the forecast is as old as the sleep was long: refresh as at start,
    // retrying until the network is back.
    BeginRefreshRound();
    ForecastReceived = false;
    StartRefresh = App().Values.RefreshOnStart;
    StartUpRefresh();
    emit RoundStarted();
}

void TRefreshTimers::RefreshAll()
{
    BeginRefreshRound();
    const std::size_t count = App().CityInfos.Count();
    for (std::size_t i = 0; i < count; ++i)
        DownloadForecast(App().CityInfos[i]);
    emit RoundStarted();
}

void TRefreshTimers::RetryUntilForecast()
{
    ForecastReceived = false;
    StartRefresh = true;
    tmStart->start();
}

void TRefreshTimers::tmStartTimer()
{
    TCityInfo* city = m_selectedCity();
    if (!StartRefresh || ForecastReceived || !city) {
        tmStart->stop();
        return;
    }
    tmStart->stop();
    DownloadForecast(*city);
    if (StartRefresh && !ForecastReceived && m_selectedCity())
        tmStart->start();
}

void TRefreshTimers::tmRefreshTempTimer()
{
    if (m_tempRefreshOn() && App().Values.RefreshTempPeriod != App().Values.RefreshPeriod)
        DownloadCurrent(m_selectedCity());
}

void TRefreshTimers::SetRefreshPeriod(int minutes)
{
    App().Values.RefreshPeriod = minutes;
    if (tmRefresh->interval() != minutes * kMinute) {
        const bool active = tmRefresh->isActive();
        tmRefresh->setInterval(minutes * kMinute);
        if (active)
            tmRefresh->start();
    }
}

void TRefreshTimers::SetRefreshOnStart(bool on)
{
    App().Values.RefreshOnStart = on;
    if (tmStart->isActive() && !on)
        tmStart->stop();
}

void TRefreshTimers::SetTempRefresh(bool on)
{
    App().Values.RefreshTempPeriod = on ? 30 : 10080;
    if (tmRefreshTemp->interval() != App().Values.RefreshTempPeriod * kMinute)
        tmRefreshTemp->setInterval(App().Values.RefreshTempPeriod * kMinute);
    if (!on)
        tmRefreshTemp->stop();
    else if (!tmRefreshTemp->isActive())
        tmRefreshTemp->start();
}

} // namespace nimbrel
