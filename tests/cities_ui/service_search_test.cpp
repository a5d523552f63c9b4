// The city windows against the local weather service itself.

#include "window_kit/app_state.h"
#include "app/windows.h"
#include "base/http_get.h"
#include "city_windows/find_city_window.h"
#include "forecast_window/forecast_window.h"
#include "tests/cities_ui/city_windows_fixture.h"

#include "tests/support/service_hosts.h"
#include "tests/support/weather_service_process.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

class ServiceSearchTest : public CityWindowsTest
{
protected:
    void SetUp() override
    {
        CityWindowsTest::SetUp();
        m_service = std::make_unique<WeatherServiceProcess>();
        m_host = m_service->HostPort();
        ASSERT_FALSE(m_host.empty()) << "the service did not report its port";
    }

    void TearDown() override
    {
        CityWindowsTest::TearDown();
        m_service.reset();
    }

    void StartAgainstService(const std::string& settingsLines)
    {
        Start(settingsLines);
        UseOneHostForAllServices(App().Values.Services, m_host);
    }

    std::string Control(const std::string& target) { return m_service->Control(target); }

    std::unique_ptr<WeatherServiceProcess> m_service;
    std::string m_host;
};

} // namespace

TEST_F(ServiceSearchTest, SearchesReachTheServiceEncodedAndItsAnswersAreRead)
{
    struct Case
    {
        int lastSite;
        QString typed;
        std::string target; // as the service received it
        std::vector<std::string> rows;
        std::vector<std::string> links;
    };
    const Case cases[] = {
        {1,
         QStringLiteral("  New York "),
         "/search/search?where=New%20York",
         {"New York|NY"},
         {"USNY0017"}},
        {1,
         QStringLiteral("Москва"),
         "/search/search?where=%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0",
         {"Москва|Russia"},
         {"RSXX0013"}},
        {1, QStringLiteral("Atlantis"), "/search/search?where=Atlantis", {}, {}},
        {0,
         QStringLiteral("New York"),
         "/adcbin/forecastfox/locate_city.asp?location=New%20York&partner=forecastfox"
         "&forcerecache=6179",
         {"New York|NY"},
         {"NAM|US|NY|NEW%20YORK"}},
        {0,
         QStringLiteral("Moscow"),
         "/adcbin/forecastfox/locate_city.asp?location=Moscow&partner=forecastfox"
         "&forcerecache=6179",
         {"Москва|Russia"},
         {"EUR|RU|RS057|%D0%9C%D0%9E%D0%A1%D0%9A%D0%92%D0%90"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        StartAgainstService("LastSite=" + std::to_string(c.lastSite));
        Control("/__control/log/clear");
        TfmFindCity* find = Windows().fmFindCity;
        find->edCity->setText(c.typed);
        find->btFindClick();
        EXPECT_NE(Control("/__control/log").find("\"target\":\"" + c.target + "\""),
                  std::string::npos)
            << Control("/__control/log");
        ASSERT_EQ(find->lbStatus->text().toStdString(), "Найдено городов:")
            << FileText("Error.log").toStdString();
        EXPECT_EQ(find->lbFindedCities->text(), QString::number(c.links.size()));
        EXPECT_EQ(Rows(find->lvCities), c.rows);
        std::vector<std::string> links;
        for (const auto& city : App().Cities)
            links.push_back(city->Link);
        EXPECT_EQ(links, c.links);
        CityWindowsTest::TearDown();
    }
}

TEST_F(ServiceSearchTest, AnAddedCityIsDownloadedAndShownInTheForecastWindow)
{
    for (const char* site : {"0", "1"}) {
        SCOPED_TRACE(site);
        StartAgainstService(std::string("LastSite=") + site);
        TfmFindCity* find = Windows().fmFindCity;
        find->edCity->setText(QStringLiteral("Moscow"));
        find->btFindClick();
        find->show();
        SelectRow(find->lvCities, QStringLiteral("Москва"));
        find->btAddClick();
        WaitForDownloads();
        ASSERT_EQ(App().CityInfos.Count(), 1u);
        const TCityInfo& added = App().CityInfos[0];
        EXPECT_NE(added.XMLNow, 0) << FileText("Error.log").toStdString();
        EXPECT_EQ(Windows().fmHint->SelectedCity(), &added);
        EXPECT_EQ(Windows().fmHint->cbCity->currentText(),
                  QString::fromLatin1(added.Site.c_str()) + QStringLiteral(". Москва - Russia"));
        CityWindowsTest::TearDown();
    }
}

TEST_F(ServiceSearchTest, ServiceFaultsEndInTheLoggedErrorOrAreFollowed)
{
    struct Case
    {
        const char* fault;
        bool fails;
        const char* logged;
    };
    const Case cases[] = {
        {"status=503", true, "503"},
        {"delay_ms=3000", true, "too slow"},
        {"redirect=self", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        StartAgainstService("LastSite=1");
        Control(std::string("/__control/faults/set?kind=w-search&") + c.fault);
        TfmFindCity* find = Windows().fmFindCity;
        find->SetSearchTimeoutSeconds(1);
        find->edCity->setText(QStringLiteral("Oslo"));
        find->btFindClick();
        EXPECT_EQ(find->lbStatus->text(),
                  c.fails ? QStringLiteral("Ошибка") : QStringLiteral("Найдено городов:"));
        EXPECT_EQ(App().Cities.Count(), c.fails ? 0u : 1u);
        EXPECT_TRUE(FileText("Error.log").contains(c.logged))
            << FileText("Error.log").toStdString();
        Control("/__control/faults/clear");
        CityWindowsTest::TearDown();
        QFile::remove(m_program.Folder() + QStringLiteral("/Error.log"));
    }
}
