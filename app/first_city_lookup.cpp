#include "app/first_city_lookup.h"

#include "app/download/bundled_service.h"
#include "base/error_log.h"
#include "base/http_get.h"
#include "base/text.h"
#include "window_kit/app_state.h"

#include <QPointer>
#include <QThread>
#include <QTimer>
#include <cstdlib>

namespace nimbrel {

namespace {

std::optional<ZoneSources> zoneSourcesForTests;
int retryAfterMs = 20000;

// What the worker asks, prepared on the UI thread.
struct LookupRequests
{
    HttpRequestSpec Place;
    ServiceRoute PlaceRoute;
    CitySearchClient::Job Search; // empty: no site to search
    std::string Site;
    std::string City;
};

TFirstCityLookup::Outcome Failure(const HttpResult& result)
{
    TFirstCityLookup::Outcome outcome;
    outcome.FailureText = result.FailureText;
    return outcome;
}

TFirstCityLookup::Outcome Run(const LookupRequests& requests)
{
    using Kind = TFirstCityLookup::Outcome::Kind;
    TFirstCityLookup::Outcome outcome;
    const HttpResult place = GetAlongRoute(requests.PlaceRoute, requests.Place);
    // A service without the place address answers 404: its search still may know the city.
    if (place.Failed && place.Status != 404)
        return Failure(place);
    if (!place.Failed) {
        std::vector<FoundCity> found = ReadWSearchAnswer(place.Body);
        if (!found.empty()) {
            outcome.Result = Kind::Found;
            outcome.City = std::move(found.front());
            return outcome;
        }
    }
    if (!requests.Search) {
        outcome.Result = Kind::NotFound;
        return outcome;
    }
    const CitySearchClient::Answer search = requests.Search();
    if (search.Failed) {
        outcome.FailureText = search.FailureText;
        return outcome;
    }
    std::vector<FoundCity> found = ReadSearchAnswer(requests.Site, search.Body);
    // The city of that very name first: a search by prefix lists longer names too.
    for (FoundCity& city : found) {
        if (SameIgnoringAsciiCase(city.City, requests.City)) {
            outcome.Result = Kind::Found;
            outcome.City = std::move(city);
            return outcome;
        }
    }
    if (found.empty()) {
        outcome.Result = Kind::NotFound;
        return outcome;
    }
    outcome.Result = Kind::Found;
    outcome.City = std::move(found.front());
    return outcome;
}

} // namespace

TFirstCityLookup::TFirstCityLookup(QObject* parent, const TCityListFace* face)
    : QObject(parent), m_face(face)
{
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &TFirstCityLookup::Ask);
}

ZoneSources TFirstCityLookup::SystemZoneSources()
{
    if (zoneSourcesForTests)
        return *zoneSourcesForTests;
    ZoneSources sources;
    if (const char* tz = std::getenv("TZ"))
        sources.TzVariable = tz;
    return sources;
}

void TFirstCityLookup::SetZoneSourcesForTests(std::optional<ZoneSources> sources)
{
    zoneSourcesForTests = std::move(sources);
}

void TFirstCityLookup::SetRetryAfterForTests(int ms)
{
    retryAfterMs = ms;
}

bool TFirstCityLookup::Start(const ZoneSources& sources)
{
    const std::optional<std::string> zone = SystemZone(sources);
    const std::optional<std::string> city = zone ? ZoneCityName(*zone) : std::nullopt;
    if (!city)
        return false;
    m_zone = *zone;
    m_city = *city;
    emit Looking(QString::fromStdString(m_city));
    Ask();
    return true;
}

void TFirstCityLookup::Ask()
{
    if (m_city.empty() || m_asking)
        return;
    m_asking = true;
    // The program's own service starts with its first request, and then takes its socket.
    const std::string url = ZonePlaceUrl(App().Values.Services, m_zone);
    RouteToService(this, url, [this, url](const ServiceRoute& route) {
        constexpr long kTimeoutSeconds = 20;
        LookupRequests requests;
        requests.City = m_city;
        requests.Place.Url = url;
        requests.PlaceRoute = route;
        requests.Place.Proxy = SearchProxy(App().Values);
        requests.Place.ConnectTimeoutSeconds = kTimeoutSeconds;
        requests.Place.ReadTimeoutSeconds = kTimeoutSeconds;
        // The zone's city name goes the way a search typed by the person goes.
        ProgramSearchClient search(m_face);
        requests.Site = search.ChosenSite();
        if (requests.Site.empty())
            requests.Site = "W";
        requests.Search = search.PrepareSearch(requests.Site, m_city, kTimeoutSeconds);
        auto* outcome = new Outcome;
        QThread* thread = QThread::create([requests, outcome] { *outcome = Run(requests); });
        QPointer<TFirstCityLookup> self(this);
        // No parent: a thread still asking when the program ends is left to end with it.
        connect(thread, &QThread::finished, thread, [thread, outcome, self] {
            thread->wait();
            if (self)
                self->Answered(*outcome);
            delete outcome;
            thread->deleteLater();
        });
        thread->start();
    });
}

void TFirstCityLookup::Answered(const Outcome& outcome)
{
    m_asking = false;
    switch (outcome.Result) {
    case Outcome::Kind::Found:
        m_city.clear();
        emit Found(outcome.City);
        return;
    case Outcome::Kind::NotFound:
        m_city.clear();
        emit NotFound();
        return;
    case Outcome::Kind::Unreachable:
        WriteErrorLog(App().LogPath8(), "The first city (" + m_city + ", time zone " + m_zone +
                                            ") could not be looked up yet: " + outcome.FailureText);
        m_retry->start(retryAfterMs);
        return;
    }
}

} // namespace nimbrel
