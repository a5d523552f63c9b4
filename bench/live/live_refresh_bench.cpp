// RefreshAll of N distinct cities (default 200) through the weather service in live mode, its
// upstream a fake on loopback answering each request after a latency (default 200 ms).
// Reports the wall time of the first refresh (every forecast fetched) and of a second one
// (every forecast shared from the first), the most upstream requests in progress at once, the
// upstream connections opened, and the service's resident memory (now and at its peak).
#include "window_kit/app_state.h"
#include "window_kit/fonts.h"
#include "app/download/downloads.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "tests/support/test_program.h"
#include "tests/support/weather_service_process.h"

#include "tests/weather_service/fake_upstream.h"
#include "weather_service/gazetteer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <fstream>
#include <map>

using namespace nimbrel;
using namespace nimbrel::service::testing;

namespace {

// "VmRSS" or "VmHWM" of a process, in KiB.
long memoryKib(qint64 pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

double refresh()
{
    QElapsedTimer wall;
    wall.start();
    Windows().fmMain->Timers->RefreshAll();
    while (RunningDownloads() > 0 && wall.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return wall.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cityCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int latencyMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 200;

    const auto& cities = service::Gazetteer::builtIn().cities();
    if (static_cast<std::size_t>(cityCount) > cities.size()) {
        std::fprintf(stderr, "at most %zu cities\n", cities.size());
        return 1;
    }
    // One forecast per city, made ahead so the fake's time is its latency alone.
    std::map<std::string, std::string> forecasts;
    for (int i = 0; i < cityCount; ++i) {
        const auto& c = cities[static_cast<std::size_t>(i)];
        FixturePlace p;
        p.latitude = c.latitude;
        p.longitude = c.longitude;
        p.utcOffsetSeconds = 3600;
        p.timezone = "Europe/Berlin";
        p.today = "2026-12-13";
        p.currentTemp = 4.2;
        p.currentTime = "2026-12-13T11:15";
        char key[32];
        std::snprintf(key, sizeof key, "%.4f,%.4f", c.latitude, c.longitude);
        forecasts[key] = openMeteoForecast(p).dump();
    }
    FakeUpstream upstream;
    upstream.forecast = [&forecasts, latencyMs](const httplib::Request& req) {
        const auto it = forecasts.find(req.get_param_value("latitude") + "," +
                                       req.get_param_value("longitude"));
        if (it == forecasts.end())
            return FakeReply(400, R"({"error":true,"reason":"no such place"})", latencyMs);
        return FakeReply(200, it->second, latencyMs);
    };

    test::TestProgram program;
    const QString url = QString::fromStdString(upstream.url());
    test::WeatherServiceProcess service(
        {QStringLiteral("--source"), QStringLiteral("live"), QStringLiteral("--forecast-url"),
         url, QStringLiteral("--geocoding-url"), url, QStringLiteral("--met-url"), url,
         QStringLiteral("--cache-dir"), program.Folder() + QStringLiteral("/cache")});
    if (service.HostPort().empty()) {
        std::fprintf(stderr, "the weather service did not start\n");
        return 1;
    }
    const long idleRss = memoryKib(service.ProcessId(), "VmRSS");

    std::vector<std::pair<std::string, std::string>> places;
    for (int i = 0; i < cityCount; ++i)
        places.emplace_back(cities[static_cast<std::size_t>(i)].name,
                            cities[static_cast<std::size_t>(i)].wId);
    InstallFontSubstitutes();
    if (!program.StartWithCitiesOfW(service.HostPort(), places))
        return 1;

    const double firstMs = refresh();
    int stored = 0;
    for (const auto& city : App().CityInfos)
        stored += !city->XML.empty();
    const int firstRequests = upstream.count("/v1/forecast");
    // The program fetches a daily document again after 24 minutes; the service's shared
    // forecasts live 15 minutes. A second refresh at once stands for a second desktop.
    for (const auto& city : App().CityInfos)
        city->XMLNow = 0;
    const double secondMs = refresh();

    std::printf("live refresh of %d cities, upstream latency %d ms: %d stored\n", cityCount,
                latencyMs, stored);
    std::printf("first refresh %.0f ms (%d upstream forecasts), second refresh %.0f ms (%d more)\n",
                firstMs, firstRequests, secondMs, upstream.count("/v1/forecast") - firstRequests);
    std::printf("most upstream requests at once %d, upstream connections opened %d\n",
                upstream.mostAtOnce(), upstream.connections());
    std::printf("service RSS: %ld KiB idle, %ld KiB after, %ld KiB peak\n", idleRss,
                memoryKib(service.ProcessId(), "VmRSS"), memoryKib(service.ProcessId(), "VmHWM"));
    program.Stop();
    return stored == cityCount ? 0 : 1;
}
