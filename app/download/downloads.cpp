#include "app/download/downloads.h"

#include "window_kit/app_state.h"
#include "app/download/bundled_service.h"
#include "base/clock.h"
#include "base/error_log.h"
#include "forecast/date_rules.h"
#include "forecast/forecast_readers.h"
#include "lang/lang_lookup.h"

#include <cmath>
#include <unordered_map>

namespace nimbrel {

namespace {
int running = 0;

// Failure lines are written once per city and refresh round, so a timer that retries a
// dead service cannot fill the log.
std::uint64_t refreshRound = 1;
std::unordered_map<std::uint64_t, std::uint64_t> loggedRound;

// One line whatever the parts hold.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

void LogFailure(const TClientThread& thread, const TCityInfo* city, const std::string& reason)
{
    if (city) {
        std::uint64_t& last = loggedRound[city->Serial];
        if (last == refreshRound)
            return;
        last = refreshRound;
    }
    std::string where = city ? "city \"" + city->City + ", " + city->Boundary + "\" (" +
                                   city->Site + " " + city->Link + ")"
                             : std::string("a city since deleted");
    std::string message = reason + "; " + where;
    message += thread.Url.empty() ? "; no address" : "; address " + AddressForLog(thread.Url);
    WriteErrorLog(App().LogPath8(), OneLine(std::move(message)));
}

// Whether a complete document is what its kind promises, so that an error page or a portal
// that happens to hold the end marker never replaces a good forecast. The daily document
// must read through the site's reader; hourly ones must hold the table the readers walk.
// A site without a reader (G) is taken on its end marker.
bool ReadsAsForecast(const TClientThread& thread, const TCityInfo& city, std::string& why)
{
    const std::string& doc = thread.Response;
    if (thread.IsHourly) {
        const char* table = city.Site == "W"   ? "<hour h=\""
                            : city.Site == "A" ? "HBHhourlyView"
                                               : nullptr;
        if (table && doc.find(table) == std::string::npos) {
            why = std::string("no hour table (\"") + table + "\")";
            return false;
        }
        return true;
    }
    // The current temperature of W comes in a document of its own, without days.
    if (thread.IsCurrent && city.Site == "W") {
        if (doc.find("<cc>") == std::string::npos || doc.find("</cc>") == std::string::npos) {
            why = "no current conditions (\"<cc>\")";
            return false;
        }
        return true;
    }
    TCityInfo scratch; // the readers write into the record they read for
    scratch.Site = city.Site;
    const LangLookup builtIn;
    const TDateNames names = EnglishDateNames();
    const std::optional<TDailyReading> reading =
        ReadDaily(doc, scratch, TReadContext{builtIn, names, Now()});
    if (reading && !reading->Ok()) {
        why = reading->Message;
        return false;
    }
    return true;
}

// Why a finished transfer's document cannot be used, for Error.log; empty when it can.
std::string RefusalOf(const TClientThread& thread, const TCityInfo& city)
{
    if (!thread.EndMarker.empty() && thread.Response.find(thread.EndMarker) == std::string::npos)
        return "Incomplete document (" + std::to_string(thread.Response.size()) + " bytes, no \"" +
               thread.EndMarker + "\")";
    std::string why;
    if (!ReadsAsForecast(thread, city, why))
        return "Not a forecast (" + why + ")";
    return {};
}

DownloadKind KindOf(const TClientThread& thread)
{
    if (thread.IsHourly)
        return DownloadKind::Hourly;
    return thread.IsCurrent ? DownloadKind::Current : DownloadKind::Daily;
}

// The daily and hourly documents go into the city's record, which data.ini keeps; the
// current temperature is only shown.
void StoreDocument(const TClientThread& thread, TCityInfo& city)
{
    switch (KindOf(thread)) {
    case DownloadKind::Daily:
        city.XML = thread.Response;
        city.XMLNow = Now();
        break;
    case DownloadKind::Hourly:
        city.HourlyRaw = thread.Response;
        city.HourlyDay = thread.Day.toStdString();
        city.HourlyFromHour = thread.Hour.toStdString();
        city.HourlyNow = thread.RequestTime;
        break;
    case DownloadKind::Current:
        break;
    }
}

const RequestProfile& ProfileFor(ServiceProfile profile)
{
    const DownloadProfiles& app = RequestProfiles();
    switch (profile) {
    case ServiceProfile::A:
        return app.RequestProfileA;
    case ServiceProfile::G:
        return app.RequestProfileG;
    case ServiceProfile::W:
        break;
    }
    return app.RequestProfileW;
}

void Start(TCityInfo& city, DownloadKind kind, const QString& day = QStringLiteral("0"),
           const QString& hour = QStringLiteral("0"))
{
    const AppState& app = App();
    DownloadAddressInput in;
    in.Site = city.Site;
    in.Link = city.Link;
    in.Kind = kind;
    in.Metric = app.Values.Metric;
    in.Day = day.toStdString();
    in.Hour = hour.toStdString();
    in.CurrentHour = ToLocal(Now()).hour;
    in.XoapPartnerSuffix = RequestProfiles().XoapPartnerSuffix;
    const std::optional<DownloadTarget> target = BuildDownloadTarget(in, app.Values.Services);

    city.InProgress = true;
    auto* thread = new TClientThread;
    thread->ForCity = city.Serial;
    thread->IsCurrent = kind == DownloadKind::Current;
    thread->IsHourly = kind == DownloadKind::Hourly;
    thread->Day = day;
    thread->Hour = hour;
    if (thread->IsHourly) {
        if (city.Site == "W")
            thread->RequestTime = Now();
        else if (city.Site == "A")
            thread->RequestTime = std::floor(Now());
    }
    if (target) {
        thread->Url = target->Url;
        thread->EndMarker = target->EndMarker;
        HttpRequestSpec spec;
        CopyRequestHeaders(spec, ProfileFor(target->Profile));
        thread->Headers = spec.HeaderLines;
    } else {
        // No address for this site code: the thread fails like a transport failure.
        thread->Failed = true;
        thread->FailureText = "Unknown site code \"" + city.Site + "\" of " + city.City;
    }
    ++running;
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        thread->wait();
        --running;
        DownloadDone(thread);
        thread->deleteLater();
    });
    // A download for the program's own weather service starts it when it is not running,
    // and fails with the reason when it cannot run.
    RouteToService(thread, thread->Url, [thread](const ServiceRoute& route) {
        thread->Route = route;
        thread->start();
    });
}
} // namespace

void TClientThread::run()
{
    if (Failed)
        return;
    HttpRequestSpec request;
    request.Url = Url;
    request.HeaderLines = Headers;
    HttpResult result = GetAlongRoute(Route, std::move(request));
    Failed = result.Failed;
    FailureText = std::move(result.FailureText);
    Response = std::move(result.Body);
}

void CopyRequestHeaders(HttpRequestSpec& target, const RequestProfile& profile)
{
    target.HeaderLines = profile.HeaderLines();
}

int RunningDownloads()
{
    return running;
}

void DownloadForecast(TCityInfo& city)
{
    if (city.InProgress)
        return;
    // A daily document younger than 24 minutes is not fetched again. One from further in
    // the future than that was fetched before the clock went back: it is as good as stale,
    // or nothing would refresh until the clock caught up again.
    const double age = Now() - city.XMLNow;
    if (age < 1.0 / 60.0 && age > -1.0 / 60.0)
        return;
    Start(city, DownloadKind::Daily);
}

void DownloadCurrent(TCityInfo* city)
{
    if (!city || city->InProgress)
        return;
    Start(*city, DownloadKind::Current);
}

void DownloadHourly(TCityInfo& city, const QString& day, const QString& hour)
{
    if (city.InProgress)
        return;
    // Only the user's clicks ask for hours: each is a refresh of its own.
    BeginRefreshRound();
    Start(city, DownloadKind::Hourly, day, hour);
}

void BeginRefreshRound()
{
    ++refreshRound;
}

void DownloadDone(TClientThread* thread)
{
    TCityInfo* city = App().CityInfos.FindBySerial(thread->ForCity);
    if (thread->Failed) {
        LogFailure(*thread, city, "Thread exception: " + thread->FailureText);
        if (city)
            city->InProgress = false;
        return;
    }
    // The city was deleted while its download ran: nothing to store, show or save.
    if (!city)
        return;

    const std::string refusal = RefusalOf(*thread, *city);
    if (refusal.empty()) {
        StoreDocument(*thread, *city);
        emit DownloadReports().DocumentReceived(*city, KindOf(*thread), thread->Response);
    } else {
        LogFailure(*thread, city, refusal);
    }
    city->InProgress = false;
    SaveSettingsSoon();
    thread->Response.clear();
}

TDownloadReports& DownloadReports()
{
    // Never destroyed: a download that ends during the exit still finds it.
    static auto* reports = new TDownloadReports;
    return *reports;
}

DownloadProfiles& RequestProfiles()
{
    static DownloadProfiles profiles;
    return profiles;
}

} // namespace nimbrel
