#pragma once

#include "forecast/warnings.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QTimer;

namespace nimbrel {

struct TCityInfo;
struct HttpResult;

// Official warnings for every forecast city and rain soon for the chosen one, asked of the
// weather service beside the forecasts. It tells what is new (TellWanted), keeps what it told
// in the settings so that a restart tells nothing twice, and says when the warnings of some
// city changed (WarningsChanged) for the strip and the icon's mark. It calls no window.
class TWarningWatch : public QObject
{
    Q_OBJECT
public:
    // `chosenCity` gives the city chosen in the forecast window, nullptr when none.
    TWarningWatch(QObject* parent, std::function<TCityInfo*()> chosenCity);

    // Reads what was told from the settings and asks for the first time.
    void Start();
    // A refresh round: warnings for every forecast city, rain soon for the chosen one.
    void FetchRound();
    void FetchRain();
    // The settings changed (on/off, lowest level, rain soon): takes them in.
    void SettingsChanged();
    // Drops what has ended; run each minute by its own timer.
    void ExpireNow();

    const std::vector<Warning>& For(const TCityInfo* city) const;
    const std::vector<WarningSource>& SourcesFor(const TCityInfo* city) const;
    // The level whose colour the tray icon's mark takes: 0 when there is no mark.
    int MarkLevel() const;
    // Requests running; tests wait on it.
    int Running() const { return m_running; }

    // The key a city's warnings are kept under: its service and its link.
    static std::string KeyOf(const TCityInfo& city);

signals:
    void WarningsChanged();
    // urgency: 0 low, 1 normal, 2 critical.
    void TellWanted(const QString& summary, const QString& body, int urgency);

private:
    void FetchWarnings(const TCityInfo& city);
    void Get(const std::string& url, std::function<void(const HttpResult&)> done);
    void WarningsDone(const std::string& key, const HttpResult& result);
    void RainDone(const std::string& key, const HttpResult& result);
    void Log(const std::string& key, const std::string& what);
    void KeepTold();
    QString CityName(const std::string& key) const;

    std::function<TCityInfo*()> m_chosenCity;
    WarningBook m_book;
    RainTeller m_rain;
    std::map<std::string, std::vector<WarningSource>> m_sources;
    QSet<QString> m_busy;
    QTimer* m_expiry = nullptr;
    QTimer* m_rainTimer = nullptr;
    QTimer* m_warningTimer = nullptr;
    double m_lastRound = 0;
    int m_running = 0;
    int m_round = 0;
    std::map<std::string, int> m_loggedRound;
};

} // namespace nimbrel
