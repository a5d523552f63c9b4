#include "app/downloads.h"

#include "app/app_state.h"
#include "app/clock.h"
#include "app/error_log.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "forecast_window/forecast_window.h"

#include <cmath>

namespace nimbrel {

namespace {
int running = 0;

const RequestProfile& ProfileFor(ServiceProfile profile)
{
    const AppState& app = App();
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
    in.XoapPartnerSuffix = app.XoapPartnerSuffix;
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
        --running;
        DownloadDone(thread);
        thread->deleteLater();
    });
    thread->start();
}
} // namespace

void TClientThread::run()
{
    if (Failed)
        return;
    HttpRequestSpec request;
    request.Url = Url;
    request.HeaderLines = Headers;
    HttpResult result = HttpGet(request);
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
    // A daily document younger than 24 minutes is not fetched again; with the clock set
    // back before XMLNow this holds until the clock passes XMLNow again plus 24 minutes.
    if (Now() - city.XMLNow < 1.0 / 60.0)
        return;
    Start(city, DownloadKind::Daily);
}

void DownloadCurrent()
{
    TfmHint* hint = Windows().fmHint;
    TCityInfo* city = hint ? hint->SelectedCity() : nullptr;
    if (!city || city->InProgress)
        return;
    Start(*city, DownloadKind::Current);
}

void DownloadHourly(TCityInfo& city, const QString& day, const QString& hour)
{
    if (city.InProgress)
        return;
    Start(city, DownloadKind::Hourly, day, hour);
}

void DownloadDone(TClientThread* thread)
{
    AppState& app = App();
    TCityInfo* city = app.CityInfos.FindBySerial(thread->ForCity);
    if (thread->Failed) {
        WriteErrorLog(app.LogPath8(), "Thread exception: " + thread->FailureText);
        if (city)
            city->InProgress = false;
        return;
    }
    // The city was deleted while its download ran: nothing to store, show or save.
    if (!city)
        return;

    const bool complete =
        thread->EndMarker.empty() || thread->Response.find(thread->EndMarker) != std::string::npos;
    const bool daily = !thread->IsCurrent && !thread->IsHourly;
    bool stored = false;
    if (daily && complete) {
        city->XML = thread->Response;
        city->XMLNow = Now();
        if (TfmMain* main = Windows().fmMain)
            main->ForecastReceived = true;
        stored = true;
    } else if (thread->IsHourly && complete) {
        city->HourlyRaw = thread->Response;
        city->HourlyDay = thread->Day.toStdString();
        city->HourlyFromHour = thread->Hour.toStdString();
        city->HourlyNow = thread->RequestTime;
        stored = true;
    }

    TfmHint* hint = Windows().fmHint;
    if ((stored || thread->IsCurrent) && hint && hint->SelectedCity() == city) {
        if (daily)
            hint->ShowDaily(*city, city->XML);
        if (daily || thread->IsCurrent)
            hint->ShowCurrentTemperature(*city, thread->Response);
        if (thread->IsHourly)
            hint->ShowHourly(*city, city->HourlyRaw);
    }
    city->InProgress = false;
    SaveSettingsSoon();
    thread->Response.clear();
}

} // namespace nimbrel
