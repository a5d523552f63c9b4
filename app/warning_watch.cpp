#include "app/warning_watch.h"

#include "app/download/bundled_service.h"
#include "app/download/download_address.h"
#include "base/clock.h"
#include "base/error_log.h"
#include "base/http_get.h"
#include "forecast_window/warning_window.h"
#include "lang/program_texts.h"
#include "window_kit/app_state.h"

#include <QThread>
#include <QTimer>
#include <memory>

namespace nimbrel {

namespace {

constexpr int kMinute = 60 * 1000;
// Warnings are asked at least this often, whatever the refresh period (on request is a
// week), since they matter most when nobody asks.
constexpr int kWarningMinutes = 30;
// Rain soon looks two hours ahead in steps of 5 or 15 minutes; asked this often, a start
// is told about as early as the answer knows it.
constexpr int kRainMinutes = 10;

std::int64_t NowSeconds()
{
    return UtcSecondsFromLocal(Now());
}

int Urgency(int level)
{
    return level >= 4 ? 2 : level >= 2 ? 1 : 0;
}

std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

const std::vector<WarningSource> kNoSources;
const std::vector<Warning> kNoWarnings;

} // namespace

TWarningWatch::TWarningWatch(QObject* parent, std::function<TCityInfo*()> chosenCity)
    : QObject(parent), m_chosenCity(std::move(chosenCity))
{
    m_expiry = new QTimer(this);
    m_expiry->setInterval(kMinute);
    connect(m_expiry, &QTimer::timeout, this, &TWarningWatch::ExpireNow);
    m_warningTimer = new QTimer(this);
    m_warningTimer->setInterval(kWarningMinutes * kMinute);
    connect(m_warningTimer, &QTimer::timeout, this, [this] {
        // A refresh round may have asked a moment ago.
        if (Now() - m_lastRound >= (kWarningMinutes - 5) / 1440.0)
            FetchRound();
    });
    m_rainTimer = new QTimer(this);
    m_rainTimer->setInterval(kRainMinutes * kMinute);
    connect(m_rainTimer, &QTimer::timeout, this, &TWarningWatch::FetchRain);
}

std::string TWarningWatch::KeyOf(const TCityInfo& city)
{
    return city.Site + " " + city.Link;
}

void TWarningWatch::Start()
{
    const WarningSettings& s = App().Values.Warnings;
    m_book.LoadTold(s.Told);
    m_rain.Load(s.RainTold);
    m_expiry->start();
    m_warningTimer->start();
    SettingsChanged();
}

void TWarningWatch::SettingsChanged()
{
    const WarningSettings& s = App().Values.Warnings;
    if (s.RainSoon && !m_rainTimer->isActive()) {
        m_rainTimer->start();
        FetchRain();
    } else if (!s.RainSoon) {
        m_rainTimer->stop();
    }
    if (!s.On) {
        for (std::size_t i = 0; i < App().CityInfos.Count(); ++i)
            m_book.Forget(KeyOf(App().CityInfos[i]));
        m_sources.clear();
    }
    emit WarningsChanged();
    // A lower level or warnings switched on: what applies now is asked anew.
    if (s.On)
        FetchRound();
}

void TWarningWatch::FetchRound()
{
    ++m_round;
    m_lastRound = Now();
    if (App().Values.Warnings.On)
        for (std::size_t i = 0; i < App().CityInfos.Count(); ++i)
            FetchWarnings(App().CityInfos[i]);
    FetchRain();
}

void TWarningWatch::Get(const std::string& url, std::function<void(const HttpResult&)> done)
{
    auto result = std::make_shared<HttpResult>();
    auto route = std::make_shared<ServiceRoute>();
    QThread* thread = QThread::create([url, result, route] {
        HttpRequestSpec request;
        request.Url = url;
        request.HeaderLines = {"Accept: application/json"};
        // An answer of ours is a few kilobytes; anything near this is not one.
        request.MaxBodyBytes = 1024 * 1024;
        *result = GetAlongRoute(*route, std::move(request));
    });
    ++m_running;
    connect(thread, &QThread::finished, this, [this, thread, result, done] {
        thread->wait();
        thread->deleteLater();
        --m_running;
        done(*result);
    });
    // A request for the program's own weather service starts it when it is not running.
    RouteToService(thread, url, [thread, route](const ServiceRoute& settled) {
        *route = settled;
        thread->start();
    });
}

void TWarningWatch::FetchWarnings(const TCityInfo& city)
{
    const std::string key = KeyOf(city);
    if (m_busy.contains(QString::fromStdString("w " + key)))
        return;
    const std::string language = Lang("sWarnLanguage", "ru");
    const std::optional<std::string> url =
        WarningsAddress(city.Site, city.Link, language, App().Values.Services);
    if (!url)
        return; // a site without an address has no forecasts either, and says so there
    m_busy.insert(QString::fromStdString("w " + key));
    Get(*url, [this, key](const HttpResult& result) {
        m_busy.remove(QString::fromStdString("w " + key));
        WarningsDone(key, result);
    });
}

void TWarningWatch::FetchRain()
{
    if (!App().Values.Warnings.RainSoon)
        return;
    const TCityInfo* city = m_chosenCity();
    if (!city)
        return;
    const std::string key = KeyOf(*city);
    if (m_busy.contains(QString::fromStdString("r " + key)))
        return;
    const std::optional<std::string> url =
        RainSoonAddress(city->Site, city->Link, App().Values.Services);
    if (!url)
        return;
    m_busy.insert(QString::fromStdString("r " + key));
    Get(*url, [this, key](const HttpResult& result) {
        m_busy.remove(QString::fromStdString("r " + key));
        RainDone(key, result);
    });
}

void TWarningWatch::Log(const std::string& key, const std::string& what)
{
    // One line per city, kind and round, so a service that is down cannot fill the log.
    int& last = m_loggedRound[what.substr(0, 4) + key];
    if (last == m_round)
        return;
    last = m_round;
    WriteErrorLog(App().LogPath8(),
                  OneLine(what + "; city " + CityName(key).toStdString() + " (" + key + ")"));
}

QString TWarningWatch::CityName(const std::string& key) const
{
    for (std::size_t i = 0; i < App().CityInfos.Count(); ++i)
        if (KeyOf(App().CityInfos[i]) == key)
            return QString::fromLocal8Bit(App().CityInfos[i].City.c_str());
    return {};
}

void TWarningWatch::WarningsDone(const std::string& key, const HttpResult& result)
{
    const WarningSettings& s = App().Values.Warnings;
    if (!s.On)
        return;
    // No answer is "unknown": what is known stays, and nothing is told.
    if (result.Failed) {
        Log(key, "Warnings unknown: " + result.FailureText);
        return;
    }
    std::string error;
    const std::optional<WarningsAnswer> answer = ParseWarnings(result.Body, error);
    if (!answer) {
        Log(key, "Warnings unknown, the answer does not read (" + error + ")");
        return;
    }
    if (!error.empty())
        Log(key, "Warnings answer " + error);
    for (const WarningSource& source : answer->Sources)
        if (source.State == "failed")
            Log(key, "Warning source " + source.Id + " failed: " + source.Reason);
    const QString city = CityName(key);
    if (city.isEmpty())
        return; // the city was deleted meanwhile
    m_sources[key] = answer->Sources;
    const std::vector<Warning> shownBefore = m_book.For(key);
    const std::vector<WarningNotice> notices =
        m_book.Take(key, *answer, NowSeconds(), s.LowestLevel);
    for (const WarningNotice& n : notices) {
        const QString news =
            n.News == WarningNews::Raised
                ? QString::fromStdString(Lang("sWarnRaised", "Усилено")) + QStringLiteral(": ")
            : n.News == WarningNews::Updated
                ? QString::fromStdString(Lang("sWarnUpdated", "Обновлено")) + QStringLiteral(": ")
                : QString();
        const QString event =
            QString::fromStdString(n.What.Event.empty() ? n.What.Headline : n.What.Event);
        QString body = QString::fromStdString(n.What.Headline);
        if (!n.What.EndsText.empty())
            body += QStringLiteral("\n") + QString::fromStdString(Lang("sWarnUntil", "до")) +
                    QStringLiteral(" ") + PlaceTimeText(n.What.EndsText);
        emit TellWanted(news + event + QStringLiteral(" \u2014 ") + city, body,
                        Urgency(n.What.Level));
    }
    KeepTold();
    // Every city answers each round: the window and the icon are drawn again only for news.
    if (m_book.For(key) != shownBefore)
        emit WarningsChanged();
}

void TWarningWatch::RainDone(const std::string& key, const HttpResult& result)
{
    const WarningSettings& s = App().Values.Warnings;
    const TCityInfo* chosen = m_chosenCity();
    if (!s.RainSoon || !chosen || KeyOf(*chosen) != key)
        return;
    if (result.Failed) {
        Log(key, "Rain soon unknown: " + result.FailureText);
        return;
    }
    std::string error;
    const std::optional<RainSoonAnswer> answer = ParseRainSoon(result.Body, error);
    if (!answer) {
        Log(key, "Rain soon unknown, the answer does not read (" + error + ")");
        return;
    }
    const std::optional<RainNotice> notice =
        m_rain.Take(key, *answer, NowSeconds(), s.RainAheadMinutes);
    if (notice) {
        QString body;
        switch (notice->News) {
        case RainNews::From:
            body = QString::fromStdString(Lang("sRainFrom", "Дождь с %1 (через %2 мин)"))
                       .arg(QString::fromStdString(notice->Clock))
                       .arg(notice->Minutes);
            break;
        case RainNews::Until:
            body = QString::fromStdString(Lang("sRainUntil", "Дождь до %1"))
                       .arg(QString::fromStdString(notice->Clock));
            break;
        case RainNews::Now:
            body = QString::fromStdString(Lang("sRainNow", "Идёт дождь"));
            break;
        }
        emit TellWanted(CityName(key), body, 0);
    }
    KeepTold();
}

void TWarningWatch::ExpireNow()
{
    const std::size_t told = m_book.ToldRecords().size();
    if (m_book.Expire(NowSeconds()))
        emit WarningsChanged();
    if (m_book.ToldRecords().size() != told)
        KeepTold();
}

void TWarningWatch::KeepTold()
{
    WarningSettings& s = App().Values.Warnings;
    std::vector<std::string> told = m_book.SaveTold();
    std::string rain = m_rain.Save();
    if (told == s.Told && rain == s.RainTold)
        return;
    s.Told = std::move(told);
    s.RainTold = std::move(rain);
    SaveSettingsSoon();
}

const std::vector<Warning>& TWarningWatch::For(const TCityInfo* city) const
{
    if (!city || !App().Values.Warnings.On)
        return kNoWarnings;
    return m_book.For(KeyOf(*city));
}

const std::vector<WarningSource>& TWarningWatch::SourcesFor(const TCityInfo* city) const
{
    if (!city)
        return kNoSources;
    const auto it = m_sources.find(KeyOf(*city));
    return it == m_sources.end() ? kNoSources : it->second;
}

int TWarningWatch::MarkLevel() const
{
    if (!App().Values.Warnings.IconMark)
        return 0;
    const std::vector<Warning>& list = For(m_chosenCity());
    return list.empty() ? 0 : list.front().Level;
}

} // namespace nimbrel
