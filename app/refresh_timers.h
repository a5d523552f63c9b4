#pragma once

#include <QObject>
#include <functional>

class QTimer;

namespace nimbrel {

struct TCityInfo;

// The refresh timers of the city list window: tmRefresh refreshes every city each
// RefreshPeriod, tmStart retries the start-up refresh until a forecast arrives, and
// tmRefreshTemp refreshes the current temperature each RefreshTempPeriod.
class TRefreshTimers : public QObject
{
    Q_OBJECT
public:
    // `selectedCity` gives the city chosen in the forecast window, nullptr when none;
    // `tempRefreshOn` whether the temperature refresh is switched on.
    TRefreshTimers(QObject* parent, std::function<TCityInfo*()> selectedCity,
                   std::function<bool()> tempRefreshOn);

    QTimer* tmRefresh = nullptr;
    QTimer* tmStart = nullptr;
    QTimer* tmRefreshTemp = nullptr;

    // Set when a forecast of the start-up refresh arrived; StartRefresh while it is wanted.
    bool ForecastReceived = false;
    bool StartRefresh = false;

    void tmStartTimer();
    void tmRefreshTempTimer();

    // The intervals and states of the settings, all three timers stopped.
    void SetUpFromSettings();
    // tmRefresh runs; tmRefreshTemp runs while the temperature refresh is on.
    void StartRunning();

    // A changed period restarts the countdown; the same one leaves it running.
    void SetRefreshPeriod(int minutes);
    void SetRefreshOnStart(bool on);
    void SetTempRefresh(bool on);

    void RefreshAll();
    // The start-up refresh: the chosen city's daily forecast, retried by tmStart until one
    // arrives. RefreshAfterWake runs it again after a resume or a jump of the clock.
    void StartUpRefresh();
    // tmStart tries the chosen city again until a daily document has arrived, as after a
    // start-up refresh: a first city added without the network gets its forecast once the
    // network is there.
    void RetryUntilForecast();
    void RefreshAfterWake();

signals:
    // A refresh of every city began (a timer, the menu, a wake): warnings go with it.
    void RoundStarted();

private:
    std::function<TCityInfo*()> m_selectedCity;
    std::function<bool()> m_tempRefreshOn;
};

} // namespace nimbrel
