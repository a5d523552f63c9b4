// Refresh rounds of warnings and rain soon for N cities (default 50: US, European, Norwegian
// and other places of the gazetteer) through the weather service in live mode, its upstream a
// fake on loopback answering after a latency. Reports the upstream requests of each round per
// source (one per country feed, not per city, for MeteoAlarm), the rounds' wall time and the
// service's resident memory before the first round and after the rounds.

#include "tests/weather_service/fake_upstream.h"
#include "weather_service/gazetteer.h"
#include "weather_service/warnings_demo.h"
#include "weather_service/warnings_model.h"

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <future>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace nimbrel::service;
using namespace nimbrel::service::testing;

namespace {

long memoryKib(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

// A national feed of `entries` current warnings, each with an outline somewhere in a band of
// the country and texts of a realistic length in two languages.
std::string feed(int entries)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed "
                      "xmlns=\"http://www.w3.org/2005/Atom\" "
                      "xmlns:cap=\"urn:oasis:names:tc:emergency:cap:1.2\"><title>feed</title>\n";
    const std::string text(600, 'x');
    for (int i = 0; i < entries; ++i) {
        const double lat = 40 + (i % 20), lon = -5 + (i % 30);
        char polygon[160];
        std::snprintf(polygon, sizeof polygon, "%.2f,%.2f %.2f,%.2f %.2f,%.2f %.2f,%.2f %.2f,%.2f",
                      lat, lon, lat, lon + 0.3, lat + 0.3, lon + 0.3, lat + 0.3, lon, lat, lon);
        xml += "<entry><cap:identifier>id-" + std::to_string(i) +
               "</cap:identifier><cap:sent>2026-12-13T06:00:00+01:00</cap:sent>"
               "<cap:status>Actual</cap:status><cap:msgType>Alert</cap:msgType>"
               "<cap:event>wind</cap:event><cap:severity>Moderate</cap:severity>"
               "<cap:onset>2026-12-13T06:00:00+01:00</cap:onset>"
               "<cap:expires>2030-12-13T06:00:00+01:00</cap:expires>"
               "<cap:headline>Wind warning</cap:headline><cap:description>" +
               text + "</cap:description><cap:area><cap:areaDesc>Area " + std::to_string(i) +
               "</cap:areaDesc><cap:polygon>" + polygon + "</cap:polygon></cap:area></entry>\n";
    }
    return xml + "</feed>\n";
}

std::string emptyCollection()
{
    return R"({"type": "FeatureCollection", "features": []})";
}

// Open-Meteo's 15-minute steps around the real clock, in UTC.
std::string minutely()
{
    const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    nlohmann::json times = nlohmann::json::array(), values = nlohmann::json::array();
    for (int i = 0; i < 14; ++i) {
        times.push_back(formatUtc(now - now % 900 + (i - 2) * 900).substr(0, 16));
        values.push_back(i > 6 ? 0.3 : 0.0);
    }
    return nlohmann::json{{"utc_offset_seconds", 0},
                          {"minutely_15", {{"time", times}, {"precipitation", values}}}}
        .dump();
}

} // namespace

int main(int argc, char** argv)
{
    const int cityCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int latencyMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 100;
    const int feedEntries = argc > 3 ? std::max(0, std::atoi(argv[3])) : 300;

    // A refresh's mix: a third American, half European (five of them Norwegian), the rest
    // elsewhere.
    std::vector<const GazetteerCity*> chosen;
    const auto take = [&](auto wanted, int count) {
        for (const GazetteerCity& c : Gazetteer::builtIn().cities()) {
            if (count <= 0 || static_cast<int>(chosen.size()) >= cityCount)
                break;
            if (wanted(countryCodeOf(c.country))) {
                chosen.push_back(&c);
                --count;
            }
        }
    };
    const int american = cityCount / 3, norwegian = std::min(4, cityCount / 10);
    take([](const std::string& cc) { return cc == "US"; }, american);
    take([](const std::string& cc) { return cc == "NO"; }, norwegian);
    take([](const std::string& cc) { return cc != "NO" && !meteoalarmFeedName(cc).empty(); },
         cityCount / 2 - norwegian);
    take([](const std::string& cc) { return warningSourcesFor(cc).empty(); }, cityCount);

    const std::string feedBody = feed(feedEntries);
    FakeUpstream upstream;
    upstream.nws = [&](const httplib::Request&) {
        return FakeReply(200, emptyCollection(), latencyMs);
    };
    upstream.metalerts = upstream.nws;
    upstream.meteoalarm = [&](const httplib::Request&) {
        FakeReply r(200, feedBody, latencyMs);
        r.type = "application/atom+xml";
        return r;
    };
    upstream.forecast = [&](const httplib::Request&) {
        return FakeReply(200, minutely(), latencyMs);
    };
    upstream.nowcast = [&](const httplib::Request&) {
        return FakeReply(
            200,
            R"({"type":"Feature","properties":{"meta":{"updated_at":"2026-12-13T10:00:00Z",)"
            R"("radar_coverage":"no coverage"},"timeseries":[]}})",
            latencyMs);
    };

    const std::string portFile =
        "/tmp/nimbrel-bench-warnings-" + std::to_string(::getpid()) + ".port";
    const std::string url = upstream.url();
    std::vector<std::string> args = {NIMBREL_WEATHER_SERVICE,
                                     "--port",
                                     "0",
                                     "--port-file",
                                     portFile,
                                     "--source",
                                     "live",
                                     "--cache-dir",
                                     "/nonexistent-nimbrel-bench",
                                     "--forecast-url",
                                     url,
                                     "--geocoding-url",
                                     url,
                                     "--met-url",
                                     url,
                                     "--nws-url",
                                     url,
                                     "--meteoalarm-url",
                                     url,
                                     "--metalerts-url",
                                     url};
    std::vector<char*> argvService;
    for (std::string& a : args)
        argvService.push_back(a.data());
    argvService.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argvService[0], nullptr, nullptr, argvService.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", NIMBREL_WEATHER_SERVICE);
        return 1;
    }
    int port = 0;
    for (int i = 0; i < 200 && port == 0; ++i) {
        std::ifstream(portFile) >> port;
        if (port == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::remove(portFile.c_str());
    if (port == 0) {
        std::fprintf(stderr, "the weather service did not start\n");
        kill(pid, SIGTERM);
        return 1;
    }
    const long idleRss = memoryKib(pid, "VmRSS");

    int failures = 0;
    const auto round = [&](int number) {
        upstream.reset();
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::future<int>> answers;
        for (const GazetteerCity* c : chosen) {
            for (const char* path : {"/nimbrel/warnings?link=", "/nimbrel/soon?link="}) {
                answers.push_back(std::async(std::launch::async, [&, c, path] {
                    httplib::Client client("127.0.0.1", port);
                    client.set_read_timeout(60);
                    const auto res = client.Get(path + c->wId);
                    if (!res || res->status != 200)
                        std::fprintf(stderr, "%s%s: %d %s", path, c->wId.c_str(),
                                     res ? res->status : 0, res ? res->body.c_str() : "\n");
                    return res ? res->status : 0;
                }));
            }
        }
        for (auto& a : answers)
            failures += a.get() != 200;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        int feeds = 0;
        for (const char* country : {"germany",
                                    "france",
                                    "united-kingdom",
                                    "italy",
                                    "spain",
                                    "poland",
                                    "sweden",
                                    "austria",
                                    "switzerland",
                                    "netherlands",
                                    "norway",
                                    "finland",
                                    "denmark",
                                    "ireland",
                                    "portugal",
                                    "greece",
                                    "croatia",
                                    "czechia",
                                    "romania",
                                    "bulgaria",
                                    "belgium",
                                    "hungary",
                                    "slovakia",
                                    "slovenia",
                                    "serbia",
                                    "ukraine",
                                    "israel",
                                    "iceland",
                                    "latvia",
                                    "lithuania",
                                    "estonia",
                                    "luxembourg",
                                    "malta",
                                    "cyprus",
                                    "moldova",
                                    "montenegro",
                                    "bosnia-herzegovina",
                                    "republic-of-north-macedonia"})
            feeds += upstream.count(std::string("/feeds/meteoalarm-legacy-atom-") + country);
        std::printf("round %d: %.0f ms; upstream requests: NWS %d, MeteoAlarm feeds %d, MetAlerts "
                    "%d, Nowcast %d, Open-Meteo 15-minute %d (total %d)\n",
                    number, ms, upstream.count("/alerts/active"), feeds,
                    upstream.count("/weatherapi/metalerts/2.0/current.json"),
                    upstream.count("/weatherapi/nowcast/2.0/complete"),
                    upstream.count("/v1/forecast"),
                    upstream.count("/alerts/active") + feeds +
                        upstream.count("/weatherapi/metalerts/2.0/current.json") +
                        upstream.count("/weatherapi/nowcast/2.0/complete") +
                        upstream.count("/v1/forecast"));
    };
    int us = 0, europe = 0, other = 0;
    for (const GazetteerCity* c : chosen) {
        const std::string cc = countryCodeOf(c->country);
        us += cc == "US";
        europe += !meteoalarmFeedName(cc).empty();
        other += warningSourcesFor(cc).empty();
    }
    std::printf("%zu cities (%d US, %d Europe, %d elsewhere), upstream latency %d ms, %d "
                "warnings per national feed (%zu KiB)\n",
                chosen.size(), us, europe, other, latencyMs, feedEntries, feedBody.size() / 1024);
    round(1);
    round(2); // within the sources' lifetime: all shared
    std::printf("service RSS: %ld KiB before, %ld KiB after, %ld KiB peak; %d answers not 200\n",
                idleRss, memoryKib(pid, "VmRSS"), memoryKib(pid, "VmHWM"), failures);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return failures == 0 ? 0 : 1;
}
