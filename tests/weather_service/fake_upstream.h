#pragma once

// A stand-in for the public weather and geocoding services on loopback, with answers written
// from their documented formats: Open-Meteo's forecast, search and get, MET Norway's
// Locationforecast, and the warning and rain sources' addresses (the tests give their answers).
// Counts requests and the most it served at once.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace nimbrel::service::testing {

struct FakeReply
{
    FakeReply(int status_, std::string body_, int delayMs_ = 0)
        : status(status_), body(std::move(body_)), delayMs(delayMs_)
    {
    }
    int status = 200;
    std::string body;
    int delayMs = 0; // before the answer
    std::string type = "application/json";
    std::map<std::string, std::string> headers;
};

// Hour i (0..239, from local midnight of `today`) of a fixture place: simple rules, so a test
// can work out every value by hand.
//   temperature  base + 0.5 * (hour of day)       apparent  temperature - 2
//   humidity     60 + hour of day                 precipitation probability  10 * day
//   wind         10 + hour of day km/h, from (15 * i) mod 360 degrees, gusts 1.5 times that
//   weather code dayCodes[day] from 7 to 18 h, nightCode otherwise; precipitation 0.4 mm
//                where the code is 51 or more
//   is_day       1 from 7 to 18 h (always 0 in polar night)
struct FixturePlace
{
    long long id = 0; // geocoding id
    std::string name;
    std::string admin1;
    std::string admin2;
    std::string country;
    std::string countryCode;
    double latitude = 0;
    double longitude = 0;
    int utcOffsetSeconds = 0;
    std::string timezone;
    std::string today; // local date of the answer's first hour, "YYYY-MM-DD"
    double base = 10;
    int dayCodes[10] = {2, 61, 3, 0, 71, 95, 45, 1, 80, 2};
    int nightCode = 0;
    bool polarNight = false;
    double currentTemp = 0;  // the "current" block's temperature
    std::string currentTime; // "YYYY-MM-DDThh:mm", local
    // Values to leave out: (variable name, hour index) pairs; the index of a daily variable is
    // the day.
    std::set<std::pair<std::string, int>> nulls;
    // Temperatures in place of the rule: hour index -> °C.
    std::map<int, double> temperatures;
    // Variables (or the whole "daily" or "current" block) the answer does not carry at all.
    std::set<std::string> leftOut;
};

inline std::string addDays(const std::string& date, int n)
{
    int y, m, d;
    std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d);
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d + n;
    t.tm_hour = 12;
    timegm(&t);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

inline nlohmann::json openMeteoForecast(const FixturePlace& p)
{
    using nlohmann::json;
    const auto value = [&](const char* name, int i, json v) {
        return p.nulls.count({name, i}) ? json(nullptr) : v;
    };
    json hourly = {{"time", json::array()}};
    const char* names[] = {"temperature_2m",       "relative_humidity_2m",
                           "apparent_temperature", "precipitation_probability",
                           "precipitation",        "weather_code",
                           "wind_speed_10m",       "wind_direction_10m",
                           "wind_gusts_10m",       "is_day"};
    for (const char* n : names)
        hourly[n] = json::array();
    for (int i = 0; i < 240; ++i) {
        const int day = i / 24, h = i % 24;
        char time[32];
        std::snprintf(time, sizeof time, "%sT%02d:00", addDays(p.today, day).c_str(), h);
        hourly["time"].push_back(time);
        const bool light = h >= 7 && h < 19;
        const int code = light ? p.dayCodes[day] : p.nightCode;
        const auto fixed = p.temperatures.find(i);
        const double temp = fixed != p.temperatures.end() ? fixed->second : p.base + 0.5 * h;
        hourly["temperature_2m"].push_back(value("temperature_2m", i, temp));
        hourly["relative_humidity_2m"].push_back(value("relative_humidity_2m", i, 60 + h));
        hourly["apparent_temperature"].push_back(value("apparent_temperature", i, temp - 2));
        hourly["precipitation_probability"].push_back(
            value("precipitation_probability", i, 10 * day));
        hourly["precipitation"].push_back(value("precipitation", i, code >= 51 ? 0.4 : 0.0));
        hourly["weather_code"].push_back(value("weather_code", i, code));
        hourly["wind_speed_10m"].push_back(value("wind_speed_10m", i, 10.0 + h));
        hourly["wind_direction_10m"].push_back(value("wind_direction_10m", i, (15 * i) % 360));
        hourly["wind_gusts_10m"].push_back(value("wind_gusts_10m", i, 1.5 * (10 + h)));
        hourly["is_day"].push_back(value("is_day", i, light && !p.polarNight ? 1 : 0));
    }
    json daily = {{"time", json::array()}};
    for (const char* n :
         {"temperature_2m_max", "temperature_2m_min", "sunrise", "sunset", "uv_index_max"})
        daily[n] = json::array();
    for (int d = 0; d < 10; ++d) {
        const std::string date = addDays(p.today, d);
        daily["time"].push_back(date);
        daily["temperature_2m_max"].push_back(value("temperature_2m_max", d, p.base + 11.5));
        daily["temperature_2m_min"].push_back(value("temperature_2m_min", d, p.base));
        // In polar night the sun neither rises nor sets.
        daily["sunrise"].push_back(p.polarNight ? json(nullptr) : json(date + "T07:05"));
        daily["sunset"].push_back(p.polarNight ? json(nullptr) : json(date + "T18:55"));
        daily["uv_index_max"].push_back(p.polarNight ? 0.0 : 3.0);
    }
    json current = {{"time", p.currentTime},
                    {"interval", 900},
                    {"temperature_2m", p.currentTemp},
                    {"relative_humidity_2m", 81},
                    {"apparent_temperature", p.currentTemp - 3},
                    {"is_day", p.polarNight ? 0 : 1},
                    {"weather_code", 3},
                    {"cloud_cover", 100},
                    {"pressure_msl", 1012.4},
                    {"wind_speed_10m", 18.0},
                    {"wind_direction_10m", 200},
                    {"wind_gusts_10m", 30.0},
                    {"precipitation", 1.4}};
    for (const std::string& name : p.leftOut) {
        hourly.erase(name);
        current.erase(name);
    }
    char tzAbbreviation[16];
    std::snprintf(tzAbbreviation, sizeof tzAbbreviation, "GMT%+d", p.utcOffsetSeconds / 3600);
    json answer = {{"latitude", p.latitude},
                   {"longitude", p.longitude},
                   {"generationtime_ms", 0.5},
                   {"utc_offset_seconds", p.utcOffsetSeconds},
                   {"timezone", p.timezone},
                   {"timezone_abbreviation", tzAbbreviation},
                   {"elevation", 10.0},
                   {"current_units", {{"time", "iso8601"}, {"temperature_2m", "°C"}}},
                   {"current", current},
                   {"hourly_units", {{"time", "iso8601"}, {"temperature_2m", "°C"}}},
                   {"hourly", hourly},
                   {"daily_units", {{"time", "iso8601"}, {"temperature_2m_max", "°C"}}},
                   {"daily", daily}};
    for (const char* block : {"daily", "current"}) {
        if (p.leftOut.count(block))
            answer.erase(block);
    }
    return answer;
}

// One step of a MET Norway answer ("complete" form): the instant's values and the summary of
// the period after it (1 or 6 hours, the six-hour ones with their extremes where given).
struct MetStep
{
    long long utc = 0; // seconds since 1970-01-01 00:00 UTC
    double temp = 0;
    int periodHours = 1;
    std::optional<double> periodMax, periodMin;
    std::optional<double> gustMs;
    std::string symbol = "cloudy";
};

inline std::string utcText(long long utc)
{
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

inline nlohmann::json metAnswer(const std::vector<MetStep>& steps)
{
    using nlohmann::json;
    json series = json::array();
    for (const MetStep& s : steps) {
        json details = {{"air_pressure_at_sea_level", 1003.1}, {"air_temperature", s.temp},
                        {"cloud_area_fraction", 90.0},         {"relative_humidity", 77.0},
                        {"wind_from_direction", 180.0},        {"wind_speed", 5.0}};
        if (s.gustMs)
            details["wind_speed_of_gust"] = *s.gustMs;
        json next = {{"summary", {{"symbol_code", s.symbol}}},
                     {"details", {{"precipitation_amount", 0.3}}}};
        if (s.periodMax)
            next["details"]["air_temperature_max"] = *s.periodMax;
        if (s.periodMin)
            next["details"]["air_temperature_min"] = *s.periodMin;
        json data = {{"instant", {{"details", details}}}};
        data[s.periodHours == 1 ? "next_1_hours" : "next_6_hours"] = next;
        series.push_back({{"time", utcText(s.utc)}, {"data", data}});
    }
    return {{"type", "Feature"},
            {"geometry", {{"type", "Point"}, {"coordinates", {10.75, 59.91, 10}}}},
            {"properties",
             {{"meta", {{"updated_at", "2026-01-01T00:00:00Z"}, {"units", json::object()}}},
              {"timeseries", series}}}};
}

// Hourly steps from `firstUtc` for `hourly` hours, then six-hourly ones to `hours` hours, as
// MET Norway's steps grow apart; temperature `temp(utc)`.
inline std::vector<MetStep> metSteps(long long firstUtc, int hourly, int hours,
                                     const std::function<double(long long)>& temp)
{
    std::vector<MetStep> steps;
    for (int i = 0; i < hours; i += i < hourly ? 1 : 6) {
        MetStep s;
        s.utc = firstUtc + i * 3600LL;
        s.temp = temp(s.utc);
        s.periodHours = i < hourly ? 1 : 6;
        steps.push_back(s);
    }
    return steps;
}

inline nlohmann::json geocodingResult(const FixturePlace& p)
{
    nlohmann::json r = {{"id", p.id},
                        {"name", p.name},
                        {"latitude", p.latitude},
                        {"longitude", p.longitude},
                        {"elevation", 10.0},
                        {"feature_code", "PPLA"},
                        {"country_code", p.countryCode},
                        {"timezone", p.timezone},
                        {"population", 100000}};
    if (!p.admin1.empty())
        r["admin1"] = p.admin1;
    if (!p.admin2.empty())
        r["admin2"] = p.admin2;
    if (!p.country.empty())
        r["country"] = p.country;
    return r;
}

// MET Norway's compact answer: hourly steps from `firstUtcHour` ("YYYY-MM-DDThh") for 48 hours,
// then 6-hourly; air temperature `base` + hour index / 4, wind 5 m/s from the south.
inline nlohmann::json metForecast(const std::string& firstUtcDate, int firstUtcHour, double base)
{
    using nlohmann::json;
    json series = json::array();
    for (int i = 0; i < 72; i += i < 48 ? 1 : 6) {
        const int hour = firstUtcHour + i;
        char time[32];
        std::snprintf(time, sizeof time, "%sT%02d:00:00Z", addDays(firstUtcDate, hour / 24).c_str(),
                      hour % 24);
        json data = {{"instant",
                      {{"details",
                        {{"air_pressure_at_sea_level", 1003.1},
                         {"air_temperature", base + i / 4.0},
                         {"cloud_area_fraction", 90.0},
                         {"relative_humidity", 77.0},
                         {"wind_from_direction", 180.0},
                         {"wind_speed", 5.0}}}}}};
        const json next = {{"summary", {{"symbol_code", "lightrain_night"}}},
                           {"details", {{"precipitation_amount", 0.3}}}};
        data[i < 48 ? "next_1_hours" : "next_6_hours"] = next;
        series.push_back({{"time", time}, {"data", data}});
    }
    return {{"type", "Feature"},
            {"geometry", {{"type", "Point"}, {"coordinates", {10.75, 59.91, 10}}}},
            {"properties",
             {{"meta", {{"updated_at", firstUtcDate + "T09:00:00Z"}, {"units", {}}}},
              {"timeseries", series}}}};
}

class FakeUpstream
{
public:
    using Handler = std::function<FakeReply(const httplib::Request&)>;

    FakeUpstream()
    {
        m_server.new_task_queue = [] { return new httplib::ThreadPool(64); };
        const auto route = [this](const char* path, Handler* handler) {
            m_server.Get(path,
                         [this, handler](const httplib::Request& req, httplib::Response& res) {
                             serve(*handler, req, res);
                         });
        };
        route("/v1/forecast", &forecast);
        route("/v1/search", &search);
        route("/v1/get", &get);
        route("/weatherapi/locationforecast/2.0/compact", &met);
        route("/alerts/active", &nws);
        route(R"(/feeds/[a-z-]+)", &meteoalarm);
        route("/weatherapi/metalerts/2.0/current.json", &metalerts);
        route("/weatherapi/nowcast/2.0/complete", &nowcast);
        route("/weatherapi/locationforecast/2.0/complete", &met);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }

    ~FakeUpstream()
    {
        m_server.stop();
        m_thread.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // Requests per path; the most requests in progress at once; connections opened.
    int count(const std::string& path) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_counts.find(path);
        return it == m_counts.end() ? 0 : it->second;
    }
    int mostAtOnce() const { return m_most; }
    int connections() const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_peers.size());
    }
    std::string lastHeader(const std::string& name) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_lastHeaders.find(name);
        return it == m_lastHeaders.end() ? std::string() : it->second;
    }
    void reset()
    {
        std::lock_guard lock(m_mutex);
        m_counts.clear();
        m_peers.clear();
        m_most = 0;
    }

    Handler forecast = [](const httplib::Request&) { return FakeReply(404, "{}"); };
    Handler search = [](const httplib::Request&) { return FakeReply(200, "{}"); };
    Handler get = [](const httplib::Request&) {
        return FakeReply(400, R"({"error":true,"reason":"Location ID not found"})");
    };
    Handler met = [](const httplib::Request&) { return FakeReply(500, "{}"); };
    Handler nws = [](const httplib::Request&) { return FakeReply(500, "{}"); };
    Handler meteoalarm = [](const httplib::Request&) { return FakeReply(500, "{}"); };
    Handler metalerts = [](const httplib::Request&) { return FakeReply(500, "{}"); };
    Handler nowcast = [](const httplib::Request&) { return FakeReply(500, "{}"); };

private:
    void serve(const Handler& handler, const httplib::Request& req, httplib::Response& res)
    {
        const int now = ++m_active;
        int most = m_most;
        while (now > most && !m_most.compare_exchange_weak(most, now)) {
        }
        {
            std::lock_guard lock(m_mutex);
            ++m_counts[req.path];
            m_peers.insert(req.remote_addr + ":" + std::to_string(req.remote_port));
            for (const auto& [name, value] : req.headers)
                m_lastHeaders[name] = value;
        }
        const FakeReply reply = handler(req);
        if (reply.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            res.set_header(name, value);
        res.set_content(reply.body, reply.type.c_str());
        --m_active;
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_counts;
    std::set<std::string> m_peers;
    std::map<std::string, std::string> m_lastHeaders;
    std::atomic<int> m_active{0};
    std::atomic<int> m_most{0};
};

} // namespace nimbrel::service::testing
