#include "window_kit/app_state.h"
#include "window_kit/message_box.h"
#include "app/download/bundled_service.h"
#include "app/download/downloads.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "base/clock.h"
#include "city_windows/find_city_window.h"
#include "forecast_window/forecast_window.h"
#include "tests/support/test_program.h"
#include "tests/support/x_session.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <atomic>
#include <ctime>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

using namespace nimbrel;
using namespace nimbrel::test;
using nlohmann::json;

namespace {

XSession* session = nullptr;

// Open-Meteo on loopback, shaped as its public API documents it: one place in the
// geocoding answers, and a forecast for whatever variables the request names, the same
// every hour, so the test knows what the window and the tray must show.
class FakeOpenMeteo
{
public:
    static constexpr double kCurrent = 21.0; // °C
    static constexpr double kHigh = 24.0;
    static constexpr double kLow = 13.0;

    FakeOpenMeteo()
    {
        m_server.Get("/v1/search", [this](const httplib::Request& req, httplib::Response& res) {
            ++m_searches;
            json results = json::array();
            if (req.get_param_value("name").rfind("Testv", 0) == 0)
                results.push_back(Place());
            res.set_content(json{{"results", results}, {"generationtime_ms", 0.4}}.dump(),
                            "application/json");
        });
        m_server.Get("/v1/get", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_param_value("id") != "2950999") {
                res.status = 404;
                res.set_content(R"({"error":true,"reason":"Not found"})", "application/json");
                return;
            }
            res.set_content(Place().dump(), "application/json");
        });
        m_server.Get("/v1/forecast", [this](const httplib::Request& req, httplib::Response& res) {
            ++m_forecasts;
            res.set_content(Forecast(req).dump(), "application/json");
        });
        m_server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.status == 404)
                res.set_content(R"({"error":true,"reason":"Not found"})", "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port > 0)
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~FakeOpenMeteo() { Stop(); }

    void Stop()
    {
        if (m_thread.joinable()) {
            m_server.stop();
            m_thread.join();
        }
    }

    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    bool Ok() const { return m_port > 0; }
    int Forecasts() const { return m_forecasts; }
    int Searches() const { return m_searches; }

private:
    static json Place()
    {
        return {{"id", 2950999},        {"name", "Testville"},     {"latitude", 52.5244},
                {"longitude", 13.4105}, {"elevation", 74.0},       {"feature_code", "PPLA"},
                {"country_code", "DE"}, {"timezone", "GMT"},       {"population", 120000},
                {"country", "Germany"}, {"admin1", "Brandenburg"}, {"country_id", 2921044}};
    }

    static std::vector<std::string> Names(const httplib::Request& req, const char* key)
    {
        std::vector<std::string> names;
        std::string list = req.get_param_value(key);
        std::size_t start = 0;
        while (start < list.size()) {
            std::size_t end = list.find(',', start);
            if (end == std::string::npos)
                end = list.size();
            if (end > start)
                names.push_back(list.substr(start, end - start));
            start = end + 1;
        }
        return names;
    }

    // One value of a variable by what its name says; `part` is "current", "hourly" or the
    // daily variable's own name, `hour` the local hour.
    static json Value(const std::string& name, int hour, bool fahrenheit, const std::string& wind,
                      const std::string& date)
    {
        auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
        auto temperature = [&](double c) { return fahrenheit ? c * 9 / 5 + 32 : c; };
        if (has("sunrise"))
            return date + "T07:30";
        if (has("sunset"))
            return date + "T16:30";
        if (has("temperature") || has("dew_point")) {
            if (has("_max"))
                return temperature(kHigh);
            if (has("_min"))
                return temperature(kLow);
            return temperature(kCurrent);
        }
        if (has("weather_code") || name == "weathercode")
            return hour >= 7 && hour < 19 ? 2 : 1;
        if (has("is_day"))
            return hour >= 7 && hour < 19 ? 1 : 0;
        if (has("wind_direction") || has("winddirection"))
            return 225;
        if (has("wind_speed") || has("windspeed") || has("wind_gusts") || has("windgusts")) {
            const double kmh = 18.0;
            return wind == "mph"  ? kmh / 1.609344
                   : wind == "ms" ? kmh / 3.6
                   : wind == "kn" ? kmh / 1.852
                                  : kmh;
        }
        if (has("precipitation_probability"))
            return 30;
        if (has("humidity"))
            return 60;
        if (has("cloud"))
            return 40;
        if (has("pressure"))
            return 1013.2;
        if (has("visibility"))
            return 24140.0;
        if (has("uv_index"))
            return 3.1;
        if (has("duration"))
            return 32400.0;
        return 0.0;
    }

    static std::string Unit(const std::string& name, bool fahrenheit, const std::string& wind)
    {
        auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
        if (name == "time" || has("sunrise") || has("sunset"))
            return "iso8601";
        if (has("temperature") || has("dew_point"))
            return fahrenheit ? "°F" : "°C";
        if (has("wind_direction"))
            return "°";
        if (has("wind"))
            return wind == "mph" ? "mp/h" : wind == "ms" ? "m/s" : wind == "kn" ? "kn" : "km/h";
        if (has("code"))
            return "wmo code";
        if (has("probability") || has("humidity") || has("cloud"))
            return "%";
        return "";
    }

    static json Forecast(const httplib::Request& req)
    {
        const bool fahrenheit = req.get_param_value("temperature_unit") == "fahrenheit";
        const std::string wind = req.get_param_value("wind_speed_unit");
        int days = 7;
        if (req.has_param("forecast_days"))
            days =
                std::max(1, std::min(16, std::atoi(req.get_param_value("forecast_days").c_str())));
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        auto dateOf = [&](int dayOffset) {
            std::tm t = utc;
            t.tm_hour = 12;
            t.tm_mday += dayOffset;
            const std::time_t shifted = timegm(&t);
            gmtime_r(&shifted, &t);
            char text[16];
            std::strftime(text, sizeof text, "%Y-%m-%d", &t);
            return std::string(text);
        };
        json answer = {{"latitude", 52.52},        {"longitude", 13.419998},
                       {"generationtime_ms", 0.3}, {"utc_offset_seconds", 0},
                       {"timezone", "GMT"},        {"timezone_abbreviation", "GMT"},
                       {"elevation", 38.0}};
        if (req.has_param("current")) {
            char time[32];
            std::strftime(time, sizeof time, "%Y-%m-%dT%H:", &utc);
            json units = {{"time", "iso8601"}, {"interval", "seconds"}};
            json current = {{"time", std::string(time) + (utc.tm_min < 30 ? "00" : "30")},
                            {"interval", 900}};
            for (const std::string& name : Names(req, "current")) {
                current[name] = Value(name, utc.tm_hour, fahrenheit, wind, dateOf(0));
                units[name] = Unit(name, fahrenheit, wind);
            }
            answer["current"] = current;
            answer["current_units"] = units;
        }
        if (req.has_param("hourly")) {
            json units = {{"time", "iso8601"}};
            json hourly = {{"time", json::array()}};
            const std::vector<std::string> names = Names(req, "hourly");
            for (const std::string& name : names) {
                hourly[name] = json::array();
                units[name] = Unit(name, fahrenheit, wind);
            }
            for (int d = 0; d < days; ++d) {
                for (int h = 0; h < 24; ++h) {
                    char time[8];
                    std::snprintf(time, sizeof time, "T%02d:00", h);
                    hourly["time"].push_back(dateOf(d) + time);
                    for (const std::string& name : names) {
                        json value = Value(name, h, fahrenheit, wind, dateOf(d));
                        // Each day part's warmest hour is 15 h, each night's coldest 4 h.
                        if (name == "temperature_2m" && (h == 15 || h == 4)) {
                            const double c = h == 15 ? kHigh : kLow;
                            value = fahrenheit ? c * 9 / 5 + 32 : c;
                        }
                        hourly[name].push_back(value);
                    }
                }
            }
            answer["hourly"] = hourly;
            answer["hourly_units"] = units;
        }
        if (req.has_param("daily")) {
            json units = {{"time", "iso8601"}};
            json daily = {{"time", json::array()}};
            const std::vector<std::string> names = Names(req, "daily");
            for (const std::string& name : names) {
                daily[name] = json::array();
                units[name] = Unit(name, fahrenheit, wind);
            }
            for (int d = 0; d < days; ++d) {
                daily["time"].push_back(dateOf(d));
                for (const std::string& name : names)
                    daily[name].push_back(Value(name, 12, fahrenheit, wind, dateOf(d)));
            }
            answer["daily"] = daily;
            answer["daily_units"] = units;
        }
        return answer;
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
    std::atomic<int> m_forecasts{0};
    std::atomic<int> m_searches{0};
};

bool ServiceHasLiveMode()
{
    QProcess help;
    help.start(QStringLiteral(NIMBREL_WEATHER_SERVICE), {QStringLiteral("--help")});
    help.waitForFinished(10000);
    return help.readAllStandardOutput().contains("--source");
}

// The program's windows in this process on a private display, its own weather service
// started as the program starts it, in live mode against a fake Open-Meteo on loopback.
class LiveX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session->Ok()) << "Xvfb did not start";
        if (!ServiceHasLiveMode())
            GTEST_SKIP() << "the weather service has no live mode (--source) yet";
        ASSERT_TRUE(m_upstream.Ok());
        m_program = m_run.FilePath(QStringLiteral("program"));
        ASSERT_TRUE(QDir().mkpath(m_program));
        ASSERT_TRUE(QFile::link(QStringLiteral(NIMBREL_WEATHER_SERVICE),
                                m_program + QStringLiteral("/nimbrel-weather-service")));
        for (const QString& sub : {QStringLiteral("Lang"), QStringLiteral("Pictures")})
            QFile::link(QStringLiteral(NIMBREL_PROGRAM_DIR "/") + sub, m_program + '/' + sub);
        ASSERT_TRUE(m_run.WriteFile(
            QStringLiteral("program/data.ini"),
            "[Settings]\r\nFirstRun=0\r\nLastSite=1\r\nLastCity=-1\r\nMetric=1\r\n"));
        qunsetenv("NIMBREL_WEATHER_SOURCE");
        // The service's socket goes in a runtime folder of this test's own.
        const QString runtime = m_run.FilePath(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile(runtime).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        m_run.StartIn(m_program, [this] { StartService(QStringLiteral("cache")); });
        SetMessageBoxAnswerForTests([](const ShownMessage&) { return QMessageBox::Ok; });
    }

    void TearDown() override
    {
        m_run.Stop();
        m_service.reset();
        ResetTestHooks();
        qunsetenv("NIMBREL_WEATHER_SERVICE_ARGS");
        if (m_savedRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    }

    // The service as the program starts it, its upstreams on the fake, its cache of its own.
    void StartService(const QString& cache)
    {
        qputenv("NIMBREL_WEATHER_SERVICE_ARGS",
                QStringLiteral("--forecast-url %1 --geocoding-url %1 --met-url %1 --cache-dir %2")
                    .arg(m_upstream.Url(), m_run.Folder() + '/' + cache)
                    .toLocal8Bit());
        m_service.reset();
        m_service = std::make_unique<BundledService>(m_program);
        m_service->Wake();
    }

    static bool ClickAt(const QWidget* widget, QPoint local)
    {
        return session->MovePointer(widget->mapToGlobal(local)) && session->Click();
    }
    static bool ClickOn(const QWidget* widget) { return ClickAt(widget, widget->rect().center()); }
    // The X server shows the window where it was moved: clicks by position reach it.
    static bool Placed(const QWidget* window)
    {
        return XSession::WaitFor([&] {
            for (const QString& id : session->FindWindows(window->windowTitle(), true)) {
                const std::optional<QRect> at = session->WindowGeometry(id);
                if (at && at->topLeft() == window->geometry().topLeft())
                    return true;
            }
            return false;
        });
    }

    QByteArray ErrorLog() const
    {
        QFile f(m_program + QStringLiteral("/Error.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TestProgram m_run;
    FakeOpenMeteo m_upstream;
    QString m_program;
    std::unique_ptr<BundledService> m_service;
    QByteArray m_savedRuntime;
};

} // namespace

TEST_F(LiveX11Test, ACitySearchedAndAddedShowsItsLiveForecastAndKeepsItWhenTheSourceIsGone)
{
    TfmMain* main = Windows().fmMain;
    TfmFindCity* find = Windows().fmFindCity;
    TfmHint* hint = Windows().fmHint;
    ASSERT_TRUE(XSession::WaitFor(
        [&] { return m_service->CurrentState() != BundledService::State::Starting; }));
    ASSERT_EQ(m_service->CurrentState(), BundledService::State::Ready) << ErrorLog().constData();

    // The city list, its Add button, the search.
    main->aSettingsExecute();
    main->move(40, 40);
    ASSERT_TRUE(XSession::WaitFor([&] { return main->isVisible(); }));
    ASSERT_TRUE(Placed(main));
    ASSERT_TRUE(ClickOn(main->Face->btAdd));
    ASSERT_TRUE(XSession::WaitFor([&] { return find->isVisible(); }));
    find->move(500, 120);
    ASSERT_TRUE(Placed(find));
    ASSERT_TRUE(ClickOn(find->edCity));
    ASSERT_TRUE(XSession::WaitFor([&] { return find->edCity->hasFocus(); }));
    int code = -1;
    session->Run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("Testville")},
                 &code);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(XSession::WaitFor([&] { return find->edCity->text() == "Testville"; }));
    session->Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")},
                 &code);
    ASSERT_TRUE(XSession::WaitFor([&] { return find->lbFindedCities->isVisible(); }, 15000))
        << find->lbStatus->text().toStdString() << "\n"
        << ErrorLog().constData();
    EXPECT_GE(m_upstream.Searches(), 1);
    const QList<QTreeWidgetItem*> rows =
        find->lvCities->findItems(QStringLiteral("Testville"), Qt::MatchStartsWith, 0);
    ASSERT_EQ(rows.size(), 1);
    ASSERT_TRUE(
        ClickAt(find->lvCities->viewport(), find->lvCities->visualItemRect(rows[0]).center()));
    ASSERT_TRUE(XSession::WaitFor([&] { return rows.first()->isSelected(); }));
    ASSERT_TRUE(ClickOn(find->btAdd));
    ASSERT_TRUE(XSession::WaitFor([&] { return !find->isVisible(); }));
    ASSERT_EQ(App().CityInfos.Count(), 1u);
    TCityInfo& city = App().CityInfos[0];
    EXPECT_EQ(city.City, "Testville");

    // Its forecast and its temperature on the tray icon, from the upstream's numbers.
    ASSERT_TRUE(XSession::WaitFor([&] { return city.XMLNow != 0 && !city.InProgress; }, 20000))
        << ErrorLog().constData();
    EXPECT_GE(m_upstream.Forecasts(), 1);
    EXPECT_EQ(hint->SelectedCity(), &city);
    EXPECT_EQ(App().CurrentTemp, QStringLiteral("21"));
    // Today's high is its day part's warmest hour, the low the following night's coldest; the
    // place's clock is UTC, and past 14 h today's high is history, which W says as "N/A".
    const QString today = hint->Label(QStringLiteral("lbT1"))->text();
    const std::time_t wall = std::time(nullptr);
    std::tm wallUtc{};
    gmtime_r(&wall, &wallUtc);
    EXPECT_TRUE(today.contains(QStringLiteral("/13")) &&
                (wallUtc.tm_hour >= 14 || today.contains(QStringLiteral("24"))))
        << today.toStdString();
    EXPECT_TRUE(main->icTemp->isVisible());
    main->hide();
    hint->WmUser();
    ASSERT_TRUE(XSession::WaitFor([&] { return hint->isVisible(); }));
    // For the screenshot: the window has reached the screen once its middle is no longer
    // the black of the empty display.
    XSession::WaitFor([&] {
        return session->Screenshot().pixelColor(hint->geometry().center()) != QColor(Qt::black);
    });
    QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
    EXPECT_TRUE(
        session->SaveScreenshot(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/live_forecast.png")));
    const std::string forecast = city.XML;
    const QString high = hint->Label(QStringLiteral("lbT1"))->text();

    // The source goes away. An hour later the service (started again with nothing kept, so
    // none of its caches answers) has no forecast: the program keeps the one it has and
    // logs why.
    m_upstream.Stop();
    StartService(QStringLiteral("cache-after"));
    ASSERT_TRUE(XSession::WaitFor(
        [&] { return m_service->CurrentState() == BundledService::State::Ready; }));
    SetNowForTests(Now() + 1.0 / 24);
    const QByteArray logBefore = ErrorLog();
    main->aRefreshAllExecute();
    ASSERT_TRUE(XSession::WaitFor([&] { return ErrorLog().size() > logBefore.size(); }, 20000));
    ASSERT_TRUE(XSession::WaitFor([&] { return !city.InProgress; }, 20000));
    const QByteArray added = ErrorLog().mid(logBefore.size());
    EXPECT_TRUE(added.contains("503")) << added.constData();
    EXPECT_EQ(city.XML, forecast);
    EXPECT_EQ(hint->Label(QStringLiteral("lbT1"))->text(), high);
    EXPECT_EQ(App().CurrentTemp, QStringLiteral("21"));
    EXPECT_TRUE(
        session->SaveScreenshot(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/live_source_gone.png")));
}

int main(int argc, char** argv)
{
    return RunTestsInXSession(argc, argv, session);
}
