#include "app/app_state.h"
#include "app/clock.h"
#include "app/downloads.h"
#include "app/main_form.h"
#include "app/message_box.h"
#include "app/windows.h"
#include "forecast_window/forecast_window.h"
#include "tests/support/program_start.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/service_hosts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace nimbrel;
using nimbrel::test::RawHttpServer;
using nimbrel::test::StartSharedStateIn;
using nimbrel::test::UseOneHostForAllServices;

namespace {

const double kNow = DateTimeFromLocal(2026, 12, 12, 15, 30, 0);

class DownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetNowForTests(kNow);
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(StartSharedStateIn(m_dir.path(), "[Settings]\r\nFirstRun=0\r\nMetric=1\r\n"));
        UseOneHostForAllServices(App().Values.Services, m_server.HostPort());
        CreateWindows();
        Windows().fmMain->FormCreate();
        // The short sample documents are no full forecasts: the window's reader error box
        // is answered here instead of waiting for a person.
        SetMessageBoxAnswerForTests([](const ShownMessage&) { return QMessageBox::Ok; });
    }

    void TearDown() override
    {
        WaitForDownloads();
        DestroyWindows();
        App().Cities.Clear();
        App().CityInfos.Clear();
        SetNowForTests(std::nullopt);
        SetMessageBoxAnswerForTests(std::nullopt);
    }

    TCityInfo& AddCity(const char* site, const char* link, const char* name = "Town")
    {
        TCityInfo& city = App().CityInfos.AppendNew();
        city.Site = site;
        city.Link = link;
        city.City = name;
        city.Boundary = "Land";
        return city;
    }

    static void WaitForDownloads()
    {
        QElapsedTimer t;
        t.start();
        while (RunningDownloads() > 0 && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        FlushSettingsWrites();
    }

    QByteArray FileText(const char* name)
    {
        QFile f(m_dir.path() + '/' + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    bool RemoveIni() { return QFile::remove(m_dir.path() + QStringLiteral("/data.ini")); }

    void Select(TCityInfo& city)
    {
        App().Values.LastCity = static_cast<int>(App().CityInfos.IndexOf(&city));
        Windows().fmHint->FillCityCombo();
    }

    QTemporaryDir m_dir;
    std::string m_body = "<weather ver=\"2.0\"><cc><tmp>-3</tmp></cc></weather>";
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
        switch (c.kind) {
        case DownloadKind::Daily:
            DownloadForecast(city);
            break;
        case DownloadKind::Current:
            DownloadCurrent();
            break;
        case DownloadKind::Hourly:
            DownloadHourly(city, QStringLiteral("2"), QStringLiteral("23"));
            break;
        }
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
    m_body = "<weather>\r\n<a>x=y</a>\r\n</weather>";
    TCityInfo& city = AddCity("W", "USNY0996");
    ASSERT_TRUE(RemoveIni());
    DownloadForecast(city);
    EXPECT_TRUE(city.InProgress);
    WaitForDownloads();
    EXPECT_FALSE(city.InProgress);
    EXPECT_EQ(city.XML, m_body);
    EXPECT_DOUBLE_EQ(city.XMLNow, kNow);
    EXPECT_TRUE(Windows().fmMain->ForecastReceived);
    EXPECT_TRUE(FileText("data.ini").contains("#61y</a>#13#10</weather>"));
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
        {23.0 / 1440, false}, {24.0 / 1440, true},
        {2.0, true},          {-1.0, false}, // clock set back before XMLNow
        {-1.0 / 1440, false},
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

TEST_F(DownloadTest, IncompleteDocumentStoresNothingButSaves)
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
    EXPECT_FALSE(Windows().fmMain->ForecastReceived);
    EXPECT_FALSE(FileText("data.ini").isEmpty());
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
    EXPECT_TRUE(log.startsWith("2026-12-12 15:30:00 - Thread exception: HTTP/1.1 500 Internal "
                               "Server Error\r\n"))
        << log.constData();
    EXPECT_EQ(log.count("\r\n"), 1);

    // The city is free for the next request.
    m_server.SetResponder([](const std::string&) { return RawHttpServer::Ok("</weather>"); });
    DownloadForecast(city);
    WaitForDownloads();
    EXPECT_EQ(city.XML, "</weather>");
}

TEST_F(DownloadTest, UnknownSiteFailsLikeATransportFailure)
{
    TCityInfo& city = AddCity("X", "1");
    DownloadForecast(city);
    WaitForDownloads();
    EXPECT_FALSE(city.InProgress);
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_TRUE(FileText("Error.log").contains("Thread exception: Unknown site code \"X\""));
}

TEST_F(DownloadTest, HourlyStoresDayHourAndRequestTime)
{
    m_body = "<weather><hbhf/></weather>";
    TCityInfo& w = AddCity("W", "W1");
    DownloadHourly(w, QStringLiteral("1"), QStringLiteral("9"));
    WaitForDownloads();
    EXPECT_EQ(w.HourlyRaw, "<weather><hbhf/></weather>");
    EXPECT_EQ(w.HourlyDay, "1");
    EXPECT_EQ(w.HourlyFromHour, "9");
    EXPECT_DOUBLE_EQ(w.HourlyNow, kNow);

    m_body = "<table>OAS_AD(adPosRight)";
    TCityInfo& a = AddCity("A", "A1");
    DownloadHourly(a, QStringLiteral("0"), QStringLiteral("17"));
    WaitForDownloads();
    EXPECT_EQ(a.HourlyRaw, "<table>OAS_AD(adPosRight)");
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
