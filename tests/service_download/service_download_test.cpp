#include "window_kit/app_state.h"
#include "app/download/downloads.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "base/clock.h"
#include "base/http_get.h"
#include "forecast/date_rules.h"
#include "forecast/forecast_readers.h"
#include "forecast_window/forecast_window.h"
#include "lang/lang_lookup.h"
#include "tests/support/program_start.h"
#include "tests/support/service_hosts.h"
#include "tests/support/test_program.h"
#include "tests/support/weather_service_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace nimbrel;
using nimbrel::test::StartDownload;
using nimbrel::test::TestProgram;
using nimbrel::test::UseOneHostForAllServices;
using nimbrel::test::WaitForDownloads;

namespace {

// One weather service for the whole suite, on a free port, its clock fixed; it also
// keeps a log of the requests it received.
class Service : public nimbrel::test::WeatherServiceProcess
{
public:
    Service() : WeatherServiceProcess({QStringLiteral("--now"), QStringLiteral("2026-12-12 15:30")})
    {
    }

    std::vector<nlohmann::json> Log() const
    {
        std::vector<nlohmann::json> lines;
        const std::string text = Control("/__control/log");
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            if (!line.empty())
                lines.push_back(nlohmann::json::parse(line));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return lines;
    }
};

Service* service = nullptr;

const double kNow = DateTimeFromLocal(2026, 12, 12, 15, 30, 0);

class ServiceDownloadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { service = new Service; }
    static void TearDownTestSuite()
    {
        delete service;
        service = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(service->HostPort().empty()) << "the weather service did not start";
        service->Control("/__control/faults/clear");
        service->Control("/__control/log/clear");
        SetNowForTests(kNow);
        ASSERT_TRUE(m_program.WriteSettings("[Settings]\r\nFirstRun=0\r\nMetric=1\r\n"));
        m_program.Start(
            [] { UseOneHostForAllServices(App().Values.Services, service->HostPort()); });
    }

    void TearDown() override { Wait(); }

    // The weather service answers slower than the loopback stand-ins.
    static void Wait() { WaitForDownloads(15000); }

    TCityInfo& AddCity(const char* site, const char* link)
    {
        return test::AddCity(App().CityInfos, site, link, "Test", "");
    }

    QByteArray FileText(const char* name) { return m_program.FileText(QString::fromLatin1(name)); }

    TestProgram m_program;
};

} // namespace

TEST_F(ServiceDownloadTest, RequestLinesAndHeadersAsTheServiceReceivedThem)
{
    struct Case
    {
        const char* site;
        const char* link;
        DownloadKind kind;
        const char* target;
        std::vector<std::pair<std::string, std::string>> headers; // after Host
    };
    const std::vector<std::pair<std::string, std::string>> profileA = {
        {"Accept", "text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,"
                   "text/plain;q=0.8,image/png,*/*;q=0.5"},
        {"Accept-Charset", "iso-8859-1;q=0.7,*;q=0.1"},
        {"Accept-Language", "en;q=0.8,*;q=0.5"},
        {"Cache-Control", "no-cache"},
        {"User-Agent", "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.0.4) "
                       "Gecko/20060728 Firefox/1.5.0.6"},
        {"Keep-Alive", "300"},
        {"Cache-Control", "no-cache"},
    };
    const std::vector<std::pair<std::string, std::string>> profileW = {
        {"User-Agent", "WebCopy"}, {"Cache-Control", "no-cache"}};
    const std::vector<std::pair<std::string, std::string>> profileG = {
        {"Accept", "text/html;q=0.9,*/*;q=0.1"},
        {"Accept-Charset", "iso-8859-1,*;q=0.1"},
        {"Accept-Language", "ru;q=0.9"},
        {"Cache-Control", "no-cache"},
        {"Content-Type", "text/html"},
        {"User-Agent", "Opera/9.00 (Windows NT 5.1; U; ru)"},
    };
    const Case cases[] = {
        {"W", "USNY0017", DownloadKind::Daily,
         "/weather/local/USNY0017?cc=*&dayf=9&unit=m&prod=xoap&par=5550123487&key=a7f0c5e81d92b6e4",
         profileW},
        {"W", "USNY0017", DownloadKind::Current,
         "/weather/local/USNY0017?cc=*&unit=m&prod=xoap&par=5550123487&key=a7f0c5e81d92b6e4",
         profileW},
        // Day 1, hour 0 at 15:30: 24 + 0 - 15 + 6 = 15 hours.
        {"W", "USNY0017", DownloadKind::Hourly,
         "/weather/local/USNY0017?hbhf=15&unit=m&prod=xoap&par=5550123487&key=a7f0c5e81d92b6e4",
         profileW},
        {"A", "NAM|US|NY|NEW%20YORK", DownloadKind::Daily,
         "/adcbin/forecastfox/weather_data.asp?location=NAM|US|NY|NEW%20YORK&metric=1"
         "&partner=forecastfox&forcerecache=6179",
         profileA},
        {"A", "NAM|US|NY|NEW%20YORK", DownloadKind::Current,
         "/adcbin/forecastfox/weather_data.asp?location=NAM|US|NY|NEW%20YORK&metric=1"
         "&partner=forecastfox&forcerecache=6179",
         profileA},
        {"A", "NAM|US|NY|NEW%20YORK", DownloadKind::Hourly,
         "/world-forecast-hourly.asp?partner=accuweather&myadc=0&traveler=0"
         "&locCode=NAM|US|NY|NEW%20YORK&hbhday=1&hbhhour=0&metric=1",
         profileA},
        {"G", "20005", DownloadKind::Daily, "/mtowns/20005.htm", profileG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        service->Control("/__control/log/clear");
        App().CityInfos.Clear();
        TCityInfo& city = AddCity(c.site, c.link);
        App().Values.LastCity = 0;
        Windows().fmHint->FillCityCombo();
        StartDownload(city, c.kind, QStringLiteral("1"), QStringLiteral("0"));
        Wait();
        const auto log = service->Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0]["method"], "GET");
        EXPECT_EQ(log[0]["version"], "HTTP/1.1");
        EXPECT_EQ(log[0]["target"], c.target);
        std::vector<std::pair<std::string, std::string>> headers;
        for (const auto& h : log[0]["headers"])
            headers.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
        ASSERT_FALSE(headers.empty());
        EXPECT_EQ(headers[0].first, "Host");
        headers.erase(headers.begin());
        EXPECT_EQ(headers, c.headers);
        EXPECT_FALSE(city.InProgress);
    }
}

TEST_F(ServiceDownloadTest, StoredDocumentsAreReadByTheReaders)
{
    TCityInfo& w = AddCity("W", "USNY0017");
    TCityInfo& a = AddCity("A", "NAM|US|NY|NEW%20YORK");
    DownloadForecast(w);
    DownloadForecast(a);
    Wait();
    ASSERT_FALSE(w.XML.empty());
    ASSERT_FALSE(a.XML.empty());
    const LangLookup builtIn;
    const TDateNames names = EnglishDateNames();
    const TReadContext context{builtIn, names, kNow};
    for (TCityInfo* city : {&w, &a}) {
        const auto reading = ReadDaily(city->XML, *city, context);
        ASSERT_TRUE(reading) << city->Site;
        EXPECT_TRUE(reading->Ok()) << city->Site << ": " << reading->Message;
        const auto temp = ReadTemperature(city->XML, *city);
        ASSERT_TRUE(temp && *temp) << city->Site;
        EXPECT_FALSE((*temp)->empty());
    }
    DownloadHourly(w, QStringLiteral("0"), QStringLiteral("16"));
    Wait();
    const auto hourly = ReadHourly(w.HourlyRaw, w, context);
    ASSERT_TRUE(hourly);
    EXPECT_FALSE(hourly->Error) << *hourly->Error;
}

TEST_F(ServiceDownloadTest, EachServiceFaultKeepsTheCacheAndLogsOneLine)
{
    struct Case
    {
        const char* fault;
        bool logged; // one line naming the reason, the city and the address
        bool saved;  // data.ini written
        const char* logText;
    };
    const Case cases[] = {
        {"status=503", true, false, "Thread exception: HTTP/1.1 503"},
        {"redirect=self", true, false, "Thread exception: HTTP/1.1 302"},
        {"close_mid_body=1", true, false, "Thread exception: "},
        {"oversize_bytes=20971520", true, false, "Thread exception: Response larger than 16 MB"},
        {"incomplete=1", true, true, "Incomplete document ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        service->Control("/__control/faults/clear");
        service->Control(std::string("/__control/faults/set?kind=w-daily&") + c.fault);
        QFile::remove(m_program.Folder() + QStringLiteral("/Error.log"));
        QFile::remove(m_program.Folder() + QStringLiteral("/data.ini"));
        TCityInfo& city = AddCity("W", "USNY0017");
        city.XML = "cached";
        DownloadForecast(city);
        Wait();
        EXPECT_EQ(city.XML, "cached") << "the previous document stays";
        EXPECT_FALSE(city.InProgress);
        const QByteArray log = FileText("Error.log");
        EXPECT_EQ(log.count("\r\n"), c.logged ? 1 : 0) << log.constData();
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logText)) << log.constData();
            EXPECT_TRUE(log.contains("; address http://")) << log.constData();
            EXPECT_TRUE(log.contains("(W USNY0017)")) << log.constData();
        }
        EXPECT_EQ(!FileText("data.ini").isEmpty(), c.saved);
    }
}
