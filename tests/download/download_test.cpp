#include "window_kit/app_state.h"
#include "window_kit/message_box.h"
#include "app/desktop/wake_watch.h"
#include "app/download/downloads.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "base/clock.h"
#include "forecast_window/forecast_window.h"
#include "forecast_window/hour_pick.h"
#include "tests/support/http_get_program.h"
#include "tests/support/program_start.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/service_hosts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_program.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace nimbrel;
using nimbrel::test::RawHttpServer;
using nimbrel::test::StartDownload;
using nimbrel::test::TestProgram;
using nimbrel::test::UseOneHostForAllServices;
using nimbrel::test::WaitForDownloads;

namespace {

const double kNow = DateTimeFromLocal(2026, 12, 12, 15, 30, 0);

std::string Fixture(const char* name)
{
    QFile f(QStringLiteral(NIMBREL_FIXTURES_DIR "/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// An answer with status 200 that is no forecast: a portal page whose comment holds every
// end marker the services use.
const std::string kPortal =
    "<html><head><title>Sign in</title></head><body>Please sign in to use the network."
    "<!-- </weather> </forecast> OAS_AD(adPosRight) </cc> --></body></html>";

class DownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetNowForTests(kNow);
        ASSERT_TRUE(m_program.WriteSettings("[Settings]\r\nFirstRun=0\r\nMetric=1\r\n"));
        m_program.Start(
            [this] { UseOneHostForAllServices(App().Values.Services, m_server.HostPort()); });
        // The short sample documents are no full forecasts: the window's reader error box
        // is answered here instead of waiting for a person.
        SetMessageBoxAnswerForTests([](const ShownMessage&) { return QMessageBox::Ok; });
    }

    TCityInfo& AddCity(const char* site, const char* link, const char* name = "Town")
    {
        return test::AddCity(App().CityInfos, site, link, name);
    }

    QByteArray FileText(const char* name) { return m_program.FileText(QString::fromLatin1(name)); }

    bool RemoveIni() { return QFile::remove(m_program.FilePath(QStringLiteral("data.ini"))); }

    void Select(TCityInfo& city)
    {
        App().Values.LastCity = static_cast<int>(App().CityInfos.IndexOf(&city));
        Windows().fmHint->FillCityCombo();
    }

    TestProgram m_program;
    std::string m_body = Fixture("xoap_daily_metric.xml");
    RawHttpServer m_server{[this](const std::string&) { return RawHttpServer::Ok(m_body); }};
};

} // namespace

TEST_F(DownloadTest, EachSiteAndKindSendsItsRequestLineAndProfile)
{
    struct Case
    {
        const char* site;
        DownloadKind kind;
        const char* requestLine;
        const char* firstHeader;
    };
    const Case cases[] = {
        {"W", DownloadKind::Daily,
         "GET /weather/local/L1?cc=*&dayf=9&unit=m&prod=xoap&par=5550123487&key=a7f0c5e81d92b6e4 "
         "HTTP/1.1",
         "User-Agent: WebCopy"},
        {"W", DownloadKind::Current,
         "GET /weather/local/L1?cc=*&unit=m&prod=xoap&par=5550123487&key=a7f0c5e81d92b6e4 HTTP/1.1",
         "User-Agent: WebCopy"},
        {"W", DownloadKind::Hourly,
         "GET /weather/local/L1?hbhf=48&unit=m&prod=xoap&par=5550123487&key=a7f0c5e81d92b6e4 "
         "HTTP/1.1",
         "User-Agent: WebCopy"},
        {"A", DownloadKind::Daily,
         "GET /adcbin/forecastfox/weather_data.asp?location=L1&metric=1&partner=forecastfox"
         "&forcerecache=6179 HTTP/1.1",
         "Accept: text/xml,"},
        {"A", DownloadKind::Hourly,
         "GET /world-forecast-hourly.asp?partner=accuweather&myadc=0&traveler=0&locCode=L1"
         "&hbhday=2&hbhhour=23&metric=1 HTTP/1.1",
         "Accept: text/xml,"},
        {"G", DownloadKind::Daily, "GET /mtowns/L1.htm HTTP/1.1", "Accept: text/html;q=0.9"},
    };
    std::size_t seen = 0;
    for (const Case& c : cases) {
        App().CityInfos.Clear();
        TCityInfo& city = AddCity(c.site, "L1");
        Select(city);
        StartDownload(city, c.kind, QStringLiteral("2"), QStringLiteral("23"));
        WaitForDownloads();
        const auto requests = m_server.Requests();
        ASSERT_EQ(requests.size(), ++seen) << c.requestLine;
        const std::string& head = requests.back();
        EXPECT_EQ(head.substr(0, head.find("\r\n")), c.requestLine);
        const std::size_t second = head.find("\r\n", head.find("\r\n") + 2) + 2;
        EXPECT_EQ(head.compare(second, std::strlen(c.firstHeader), c.firstHeader), 0) << head;
    }
}

TEST_F(DownloadTest, CompleteDailyDocumentIsStoredAndSaved)
{
    m_body = Fixture("xoap_daily_metric.xml");
    ASSERT_FALSE(m_body.empty());
    TCityInfo& city = AddCity("W", "USNY0996");
    ASSERT_TRUE(RemoveIni());
    DownloadForecast(city);
    EXPECT_TRUE(city.InProgress);
    WaitForDownloads();
    EXPECT_FALSE(city.InProgress);
    EXPECT_EQ(city.XML, m_body);
    EXPECT_DOUBLE_EQ(city.XMLNow, kNow);
    EXPECT_TRUE(Windows().fmMain->Timers->ForecastReceived);
    EXPECT_TRUE(FileText("data.ini").contains("<dnam>Moscow, Russia</dnam>"));
    EXPECT_TRUE(FileText("Error.log").isEmpty());
}

TEST_F(DownloadTest, AnAnswerThatIsNoForecastKeepsTheCacheAndIsLogged)
{
    struct Case
    {
        const char* site;
        DownloadKind kind;
        const char* reason;
    };
    const Case cases[] = {
        {"W", DownloadKind::Daily, "Not a forecast"},
        {"A", DownloadKind::Daily, "Not a forecast"},
        {"W", DownloadKind::Hourly, "Not a forecast"},
        {"A", DownloadKind::Hourly, "Not a forecast"},
        {"W", DownloadKind::Current, "Not a forecast"},
        {"A", DownloadKind::Current, "Not a forecast"},
    };
    const double cachedAt = kNow - 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.site) + " " + std::to_string(int(c.kind)));
        App().CityInfos.Clear();
        QFile::remove(m_program.Folder() + QStringLiteral("/Error.log"));
        Windows().fmMain->Timers->ForecastReceived = false;
        TCityInfo& city = AddCity(c.site, "L1", "Portal Town");
        Select(city);
        // After choosing: showing a cache runs the readers, which rewrite it.
        city.XML = "cached";
        city.XMLNow = cachedAt;
        city.HourlyRaw = "cached hours";
        city.HourlyNow = cachedAt;
        App().CurrentTemp = QStringLiteral("7");
        QSignalSpy redraws(Windows().fmHint, &TfmHint::CurrentTempChanged);
        m_body = kPortal;
        StartDownload(city, c.kind, QStringLiteral("0"), QStringLiteral("16"));
        WaitForDownloads();
        EXPECT_FALSE(city.InProgress);
        EXPECT_EQ(city.XML, "cached");
        EXPECT_DOUBLE_EQ(city.XMLNow, cachedAt) << "no 24-minute block";
        EXPECT_EQ(city.HourlyRaw, "cached hours");
        EXPECT_DOUBLE_EQ(city.HourlyNow, cachedAt);
        EXPECT_FALSE(Windows().fmMain->Timers->ForecastReceived);
        EXPECT_EQ(App().CurrentTemp, QStringLiteral("7"));
        EXPECT_EQ(redraws.count(), 0);
        const QByteArray log = FileText("Error.log");
        EXPECT_EQ(log.count("\r\n"), 1) << log.constData();
        EXPECT_TRUE(log.contains(c.reason)) << log.constData();
        EXPECT_TRUE(log.contains("city \"Portal Town, Land\"")) << log.constData();
        EXPECT_TRUE(log.contains("; address http://" + m_server.HostPort() + "/"))
            << log.constData();
    }
}

TEST_F(DownloadTest, RealDocumentsOfEachKindAreStored)
{
    struct Case
    {
        const char* site;
        DownloadKind kind;
        const char* fixture;
    };
    const Case cases[] = {
        {"W", DownloadKind::Daily, "xoap_daily_metric.xml"},
        {"A", DownloadKind::Daily, "forecastfox_daily_metric.xml"},
        {"W", DownloadKind::Hourly, "xoap_hourly_metric.xml"},
        {"A", DownloadKind::Hourly, "accu_hourly_metric.html"},
        {"W", DownloadKind::Current, "xoap_cc.xml"},
        {"A", DownloadKind::Current, "forecastfox_daily_metric.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        App().CityInfos.Clear();
        TCityInfo& city = AddCity(c.site, "L1");
        city.XML =
            Fixture(c.site[0] == 'W' ? "xoap_daily_metric.xml" : "forecastfox_daily_metric.xml");
        Select(city);
        QSignalSpy redraws(Windows().fmHint, &TfmHint::CurrentTempChanged);
        m_body = Fixture(c.fixture);
        ASSERT_FALSE(m_body.empty());
        switch (c.kind) {
        case DownloadKind::Daily:
            city.XML.clear();
            DownloadForecast(city);
            WaitForDownloads();
            EXPECT_DOUBLE_EQ(city.XMLNow, kNow);
            break;
        case DownloadKind::Current:
            DownloadCurrent(Windows().fmHint->SelectedCity());
            WaitForDownloads();
            EXPECT_EQ(redraws.count(), 1);
            break;
        case DownloadKind::Hourly:
            DownloadHourly(city, QStringLiteral("0"), QStringLiteral("16"));
            WaitForDownloads();
            EXPECT_DOUBLE_EQ(city.HourlyNow, c.site[0] == 'W' ? kNow : std::floor(kNow));
            break;
        }
    }
    EXPECT_TRUE(FileText("Error.log").isEmpty()) << FileText("Error.log").constData();
}

TEST_F(DownloadTest, TwoQuickRequestsStartOneDownload)
{
    TCityInfo& city = AddCity("W", "USNY0996");
    DownloadForecast(city);
    DownloadForecast(city);
    DownloadHourly(city, QStringLiteral("0"), QStringLiteral("16"));
    WaitForDownloads();
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

TEST_F(DownloadTest, TwentyFourMinuteRule)
{
    struct Case
    {
        double age; // days since XMLNow
        bool downloads;
    };
    const Case cases[] = {
        {23.0 / 1440, false},
        {24.0 / 1440, true},
        {2.0, true},
        // The clock set back before XMLNow: a little is a fresh document, days are not.
        {-1.0 / 1440, false},
        {-23.0 / 1440, false},
        {-25.0 / 1440, true},
        {-1.0, true},
        {-2.0, true},
    };
    std::size_t expected = 0;
    for (const Case& c : cases) {
        TCityInfo& city = AddCity("W", "USNY0996");
        city.XMLNow = kNow - c.age;
        DownloadForecast(city);
        WaitForDownloads();
        expected += c.downloads;
        EXPECT_EQ(m_server.Requests().size(), expected) << c.age * 1440 << " minutes";
    }
}

TEST_F(DownloadTest, IncompleteDocumentStoresNothingButSavesAndIsLogged)
{
    m_body = "<weather><cc>";
    TCityInfo& city = AddCity("W", "USNY0996");
    city.XML = "old";
    ASSERT_TRUE(RemoveIni());
    DownloadForecast(city);
    WaitForDownloads();
    EXPECT_EQ(city.XML, "old");
    EXPECT_EQ(city.XMLNow, 0);
    EXPECT_FALSE(city.InProgress);
    EXPECT_FALSE(Windows().fmMain->Timers->ForecastReceived);
    EXPECT_FALSE(FileText("data.ini").isEmpty());
    const QByteArray log = FileText("Error.log");
    EXPECT_EQ(log.count("\r\n"), 1) << log.constData();
    EXPECT_TRUE(log.startsWith("2026-12-12 15:30:00 - Incomplete document (13 bytes, no "
                               "\"</weather>\"); city \"Town, Land\" (W USNY0996); address "
                               "http://"))
        << log.constData();
}

TEST_F(DownloadTest, FailureIsOneLogLineAndNothingElse)
{
    m_server.SetResponder(
        [](const std::string&) { return RawHttpServer::Status(500, "Internal Server Error"); });
    TCityInfo& city = AddCity("W", "USNY0996");
    city.XML = "old";
    ASSERT_TRUE(RemoveIni());
    DownloadForecast(city);
    WaitForDownloads();
    EXPECT_EQ(city.XML, "old");
    EXPECT_FALSE(city.InProgress);
    EXPECT_TRUE(FileText("data.ini").isEmpty()) << "a failed request does not save";
    const QByteArray log = FileText("Error.log");
    const std::string address = "http://" + m_server.HostPort() +
                                "/weather/local/USNY0996?cc=*&dayf=9&unit=m&prod=xoap"
                                "&par=5550123487&key=*";
    EXPECT_EQ(log.toStdString(), "2026-12-12 15:30:00 - Thread exception: HTTP/1.1 500 Internal "
                                 "Server Error; city \"Town, Land\" (W USNY0996); address " +
                                     address + "\r\n");

    // The city is free for the next request.
    const std::string forecast = Fixture("xoap_daily_metric.xml");
    m_server.SetResponder([&](const std::string&) { return RawHttpServer::Ok(forecast); });
    DownloadForecast(city);
    WaitForDownloads();
    EXPECT_EQ(city.XML, forecast);
}

// No download can keep a city "in progress" for good: a server that trickles a byte a
// second, or a helper that hangs, ends that download with one line in Error.log, and the
// city is refreshed at its next turn.
TEST_F(DownloadTest, ADownloadThatNeverEndsIsCutAndTheCityRefreshesNextTime)
{
    const std::string forecast = Fixture("xoap_daily_metric.xml");
    const nimbrel::test::TempFolder folder;
    const std::string hung = folder.File("hung-helper");
    {
        std::ofstream out(hung);
        out << "#!/bin/sh\nprintf '100:abc'\nexec sleep 60\n";
    }
    ::chmod(hung.c_str(), 0755);
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        const char* logged;
    };
    const Case cases[] = {
        {"a trickling server",
         [&] {
             m_server.SetTrickle(std::chrono::milliseconds(1000));
             m_server.SetResponder([&](const std::string&) { return RawHttpServer::Ok(forecast); });
         },
         "Thread exception: Operation timed out"},
        {"a hung helper", [&] { SetHttpGetProgram({hung}); },
         "Thread exception: The HTTP helper did not answer within 3 s; it is started again"},
    };
    SetHttpGetLimitsForTests(2, std::chrono::milliseconds(500));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        App().CityInfos.Clear();
        QFile::remove(m_program.FilePath(QStringLiteral("Error.log")));
        TCityInfo& city = AddCity("W", "USNY0996");
        city.XML = "old";
        c.arrange();
        BeginRefreshRound();
        DownloadForecast(city);
        EXPECT_TRUE(city.InProgress);
        WaitForDownloads(15000);
        EXPECT_EQ(RunningDownloads(), 0);
        EXPECT_FALSE(city.InProgress);
        EXPECT_EQ(city.XML, "old");
        const QByteArray log = FileText("Error.log");
        EXPECT_EQ(log.count("\r\n"), 1) << log.constData();
        EXPECT_TRUE(log.contains(c.logged)) << log.constData();

        // The next turn: the server answers at once, the real helper is back.
        m_server.SetTrickle(std::chrono::milliseconds(0));
        m_server.SetResponder([&](const std::string&) { return RawHttpServer::Ok(forecast); });
        nimbrel::test::UseTheBuiltHttpGetProgram();
        BeginRefreshRound();
        DownloadForecast(city);
        WaitForDownloads();
        EXPECT_FALSE(city.InProgress);
        EXPECT_EQ(city.XML, forecast);
    }
    SetHttpGetLimitsForTests(0, std::chrono::seconds(10));
}

TEST_F(DownloadTest, UnknownSiteFailsLikeATransportFailure)
{
    TCityInfo& city = AddCity("X", "1");
    DownloadForecast(city);
    WaitForDownloads();
    EXPECT_FALSE(city.InProgress);
    EXPECT_TRUE(m_server.Requests().empty());
    const QByteArray log = FileText("Error.log");
    EXPECT_TRUE(log.contains("Thread exception: Unknown site code \"X\"")) << log.constData();
    EXPECT_TRUE(log.contains("city \"Town, Land\" (X 1); no address\r\n")) << log.constData();
}

TEST_F(DownloadTest, HourlyStoresDayHourAndRequestTime)
{
    m_body = "<weather><hbhf><hour h=\"1\" c=\"16\"></hour></hbhf></weather>";
    TCityInfo& w = AddCity("W", "W1");
    DownloadHourly(w, QStringLiteral("1"), QStringLiteral("9"));
    WaitForDownloads();
    EXPECT_EQ(w.HourlyRaw, m_body);
    EXPECT_EQ(w.HourlyDay, "1");
    EXPECT_EQ(w.HourlyFromHour, "9");
    EXPECT_DOUBLE_EQ(w.HourlyNow, kNow);

    m_body = "<div id=\"HBHhourlyView\"><table>OAS_AD(adPosRight)";
    TCityInfo& a = AddCity("A", "A1");
    DownloadHourly(a, QStringLiteral("0"), QStringLiteral("17"));
    WaitForDownloads();
    EXPECT_EQ(a.HourlyRaw, m_body);
    EXPECT_DOUBLE_EQ(a.HourlyNow, DateTimeFromLocal(2026, 12, 12));
}

TEST_F(DownloadTest, OnlyTheChosenCityIsShown)
{
    TCityInfo& shown = AddCity("W", "S1");
    TCityInfo& other = AddCity("W", "S2");
    Select(shown);
    QSignalSpy redraws(Windows().fmHint, &TfmHint::CurrentTempChanged);
    redraws.clear();
    DownloadForecast(other);
    WaitForDownloads();
    EXPECT_EQ(other.XML, m_body);
    EXPECT_EQ(redraws.count(), 0);
    DownloadForecast(shown);
    WaitForDownloads();
    EXPECT_EQ(redraws.count(), 1);
}

// A download only reports its result; the windows hear it through the wiring alone. The
// report by itself redraws the chosen city and ends the start-up retries; with the wiring
// cut, a finished download is still stored and saved, and no window hears of it.
TEST_F(DownloadTest, AResultReachesTheWindowsOnlyThroughTheWiring)
{
    TCityInfo& city = AddCity("W", "S1");
    Select(city);
    WaitForDownloads(); // the choice may fetch the city's forecast by itself
    city.XML.clear();
    city.XMLNow = 0;
    TfmHint* hint = Windows().fmHint;
    TfmMain* main = Windows().fmMain;
    QSignalSpy redraws(hint, &TfmHint::CurrentTempChanged);
    main->Timers->ForecastReceived = false;

    emit DownloadReports().DocumentReceived(city, DownloadKind::Daily, m_body);
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_TRUE(main->Timers->ForecastReceived);

    ASSERT_TRUE(QObject::disconnect(&DownloadReports(), nullptr, hint, nullptr));
    ASSERT_TRUE(QObject::disconnect(&DownloadReports(), nullptr, main, nullptr));
    redraws.clear();
    main->Timers->ForecastReceived = false;
    city.XML.clear(); // the window's reader keeps what it read in the record
    ASSERT_TRUE(RemoveIni());
    DownloadForecast(city);
    ASSERT_TRUE(city.InProgress);
    WaitForDownloads();
    EXPECT_EQ(city.XML, m_body);
    EXPECT_TRUE(FileText("data.ini").contains("<dnam>Moscow, Russia</dnam>"));
    EXPECT_EQ(redraws.count(), 0);
    EXPECT_FALSE(main->Timers->ForecastReceived);
}

TEST_F(DownloadTest, DeletingACityWhileItDownloadsIsSafe)
{
    m_server.SetResponder([this](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return RawHttpServer::Ok(m_body);
    });
    TCityInfo& city = AddCity("W", "GONE");
    TCityInfo& kept = AddCity("W", "KEPT");
    DownloadForecast(city);
    ASSERT_TRUE(App().CityInfos.Remove(&city));
    ASSERT_TRUE(RemoveIni());
    WaitForDownloads();
    EXPECT_EQ(App().CityInfos.Count(), 1u);
    EXPECT_TRUE(kept.XML.empty());
    EXPECT_TRUE(FileText("data.ini").isEmpty()) << "nothing stored, nothing saved";
}

TEST_F(DownloadTest, TimersWriteOneFailureLinePerCityAndRefresh)
{
    struct Case
    {
        const char* what;
        int runs;
        int lines;
    };
    const Case cases[] = {
        {"start-up retry", 4, 1},  {"temperature timer", 4, 1}, {"refresh timer", 3, 3},
        {"refresh command", 2, 2}, {"city command", 2, 2},
    };
    m_server.SetResponder(
        [](const std::string&) { return RawHttpServer::Status(503, "Service Unavailable"); });
    TfmMain* main = Windows().fmMain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        App().CityInfos.Clear();
        QFile::remove(m_program.Folder() + QStringLiteral("/Error.log"));
        TCityInfo& one = AddCity("W", "ONE", "One");
        TCityInfo& two = AddCity("W", "TWO", "Two");
        Select(one);
        const std::string what = c.what;
        BeginRefreshRound(); // as the start does
        for (int run = 0; run < c.runs; ++run) {
            if (what == "start-up retry") {
                main->Timers->StartRefresh = true;
                main->Timers->ForecastReceived = false;
                main->Timers->tmStartTimer();
            } else if (what == "temperature timer") {
                App().Values.RefreshTempPeriod = 1;
                main->aRefreshTemp->setChecked(true);
                main->Timers->tmRefreshTempTimer();
            } else if (what == "refresh timer") {
                main->Timers->RefreshAll(); // what tmRefresh runs
            } else if (what == "refresh command") {
                main->aRefreshAll->trigger();
            } else {
                main->aRefreshCurrent->trigger();
            }
            WaitForDownloads();
        }
        const QByteArray log = FileText("Error.log");
        const int cities = what == "refresh timer" || what == "refresh command" ? 2 : 1;
        EXPECT_EQ(log.count("\r\n"), c.lines * cities) << log.constData();
        EXPECT_FALSE(one.InProgress || two.InProgress);
    }
}

TEST(WakeWatchTest, ClockJumpsOfMoreThanTwoMinutesAndResumesWake)
{
    struct Case
    {
        const char* what;
        qint64 wallStep;
        qint64 monotonicStep;
        bool woken;
    };
    const qint64 minute = 60000;
    const Case cases[] = {
        {"a quiet minute", minute, minute, false},
        {"a minute late timer", 2 * minute, 2 * minute, false},
        {"set on by two minutes", 3 * minute, minute, false},
        {"set on by more", 3 * minute + 1, minute, true},
        {"set back by more", -minute - 1, minute, true},
        {"a night's sleep", 8 * 60 * minute, minute, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qint64 wall = 1'000'000'000;
        qint64 monotonic = 5000;
        TWakeWatch watch(
            nullptr, [&] { return wall; }, [&] { return monotonic; });
        EXPECT_EQ(watch.CheckTimer()->interval(), 60000);
        EXPECT_TRUE(watch.CheckTimer()->isActive());
        QSignalSpy woken(&watch, &TWakeWatch::Woken);
        wall += c.wallStep;
        monotonic += c.monotonicStep;
        watch.CheckClocks();
        EXPECT_EQ(woken.count(), c.woken ? 1 : 0);
        // Measured from the last check: the next quiet minute wakes nothing.
        wall += minute;
        monotonic += minute;
        watch.CheckClocks();
        EXPECT_EQ(woken.count(), c.woken ? 1 : 0);
    }

    qint64 wall = 0;
    qint64 monotonic = 0;
    TWakeWatch watch(
        nullptr, [&] { return wall; }, [&] { return monotonic; });
    QSignalSpy woken(&watch, &TWakeWatch::Woken);
    watch.PrepareForSleep(true);
    EXPECT_EQ(woken.count(), 0);
    wall += 3600000; // the sleep
    watch.PrepareForSleep(false);
    EXPECT_EQ(woken.count(), 1);
    watch.CheckClocks();
    EXPECT_EQ(woken.count(), 1) << "the resume is not answered twice";
}

TEST_F(DownloadTest, WakingRefreshesAsAtStartWithTheTwentyFourMinuteRule)
{
    struct Case
    {
        bool refreshOnStart;
        double age; // days since the chosen city's last document
        bool downloads;
    };
    const Case cases[] = {
        {true, 2.0 / 24, true},
        {true, 10.0 / 1440, false},
        {false, 2.0 / 24, false},
    };
    TfmMain* main = Windows().fmMain;
    ASSERT_NE(main->WakeWatch, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age * 1440);
        App().CityInfos.Clear();
        TCityInfo& city = AddCity("W", "WAKE");
        city.XMLNow = kNow - c.age;
        Select(city);
        App().Values.RefreshOnStart = c.refreshOnStart;
        main->Timers->ForecastReceived = true; // a document came before the sleep
        main->Timers->tmStart->stop();
        const std::size_t before = m_server.Requests().size();
        main->WakeWatch->PrepareForSleep(false);
        EXPECT_EQ(city.InProgress, c.downloads);
        EXPECT_EQ(main->Timers->tmStart->isActive(), c.refreshOnStart) << "retried as at start";
        WaitForDownloads();
        EXPECT_EQ(m_server.Requests().size() - before, c.downloads ? 1u : 0u);
        EXPECT_EQ(main->Timers->ForecastReceived, c.downloads);
        main->Timers->tmStart->stop();
    }
}

// The forecast window only asks; the program's wiring turns its asking into downloads.
TEST_F(DownloadTest, TheForecastWindowsHourlyRequestsAreDownloaded)
{
    m_body = Fixture("accu_hourly_metric.html");
    TCityInfo& city = AddCity("A", "L1");
    Select(city);
    TfmHint* hint = Windows().fmHint;
    hint->ClearHours();
    auto lastQuery = [this] {
        const auto requests = m_server.Requests();
        if (requests.empty())
            return std::string();
        const std::string& head = requests.back();
        const std::size_t from = head.find("&hbhday=");
        return from == std::string::npos ? head.substr(0, head.find("\r\n"))
                                         : head.substr(from, head.find(" HTTP/") - from);
    };

    // Opening the hourly view of a city without hours: from the next hour on.
    hint->lbDayClick();
    WaitForDownloads();
    EXPECT_EQ(lastQuery(), "&hbhday=0&hbhhour=16&metric=1");

    // The day after tomorrow at 23 chosen in the first row: the last hours the service has.
    SetHourPickAnswerForTests([](TfmHourPick& pick) {
        pick.cbDay->setCurrentIndex(2);
        pick.cbTime->setCurrentIndex(23);
        return int(QDialog::Accepted);
    });
    hint->lbH1Click(hint->Label(QStringLiteral("lbH1")));
    SetHourPickAnswerForTests(std::nullopt);
    WaitForDownloads();
    EXPECT_EQ(lastQuery(), "&hbhday=2&hbhhour=17&metric=1");
    EXPECT_EQ(city.HourlyDay, "2");
    EXPECT_EQ(city.HourlyFromHour, "17");
}
