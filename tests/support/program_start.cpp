#include "tests/support/program_start.h"

#include "window_kit/app_state.h"
#include "app/shared_state_start.h"
#include "app/download/downloads.h"
#include "app/download/request_profiles.h"
#include "app/windows.h"
#include "base/http_get.h"
#include "base/value_escaping.h"
#include "cities/settings/settings.h"
#include "forecast_window/forecast_window.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace nimbrel::test {

bool StartSharedStateIn(const QString& dir, const std::string& settingsText)
{
    QFile ini(dir + QStringLiteral("/data.ini"));
    if (!ini.open(QIODevice::WriteOnly) ||
        ini.write(settingsText.data(), static_cast<qint64>(settingsText.size())) !=
            static_cast<qint64>(settingsText.size()))
        return false;
    ini.close();
    QDir(dir).mkpath(QStringLiteral("Lang"));
    QFile lang(dir + QStringLiteral("/Lang/english.lng"));
    if (!lang.open(QIODevice::WriteOnly))
        return false;
    lang.close();
    InitSharedState(dir, dir + QStringLiteral("/nimbrel"));
    return true;
}

void StartDownload(TCityInfo& city, DownloadKind kind, const QString& day, const QString& hour)
{
    switch (kind) {
    case DownloadKind::Daily:
        DownloadForecast(city);
        break;
    case DownloadKind::Current:
        DownloadCurrent(Windows().fmHint ? Windows().fmHint->SelectedCity() : nullptr);
        break;
    case DownloadKind::Hourly:
        DownloadHourly(city, day, hour);
        break;
    }
}

void FetchNewYorkDaily(const ServiceHosts& hosts, FetchedDocument& fetched)
{
    DownloadAddressInput in;
    in.Site = "W";
    in.Link = "USNY0017";
    in.Metric = "1";
    in.XoapPartnerSuffix = MakeXoapPartnerSuffix(hosts.XoapPartnerId, hosts.XoapKey);
    const auto target = BuildDownloadTarget(in, hosts);
    ASSERT_TRUE(target);
    HttpRequestSpec request;
    request.Url = target->Url;
    const HttpResult daily = HttpGet(request);
    ASSERT_FALSE(daily.Failed) << daily.FailureText;
    fetched.Body = daily.Body;
    fetched.EndMarker = target->EndMarker;
}

namespace {

std::string Section(const std::string& name, const std::vector<std::string>& lines)
{
    std::string text = "[" + name + "]\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text + "\r\n";
}

} // namespace

std::string NewYorkIni(const std::vector<std::string>& settingsLines, const ServiceHosts& hosts,
                       const std::string& dailyXml)
{
    std::string ini = Section("Settings", settingsLines);
    ini += Section("Services",
                   {"HostAFeed=" + hosts.HostAFeed, "HostAWeb=" + hosts.HostAWeb,
                    "HostWFeed=" + hosts.HostWFeed, "HostG=" + hosts.HostG,
                    "HostASearch=" + hosts.HostASearch, "HostWSearch=" + hosts.HostWSearch});
    // The demo's New York has warnings all day; tests of other things see the window and
    // the icon without them, and the warning tests write their own settings.
    ini += Section("Warnings", {"Warnings=0"});
    ini += Section("CityInfos", {"Count=1"});
    ini += Section("CityInfo0", {"City=New York", "Boundary=NY", "Link=USNY0017", "Site=W",
                                 "XML=" + EscapeValue(dailyXml)});
    return ini;
}

} // namespace nimbrel::test
