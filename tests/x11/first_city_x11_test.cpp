// A first run's city from the system's time zone, and the forecast window without a city.
#include "app/download/downloads.h"
#include "app/first_city_lookup.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "city_windows/find_city_window.h"
#include "dialogs/greet_window.h"
#include "forecast_window/forecast_window.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_program.h"
#include "tests/support/weather_service_process.h"
#include "tests/x11/x11_suite.h"
#include "window_kit/app_state.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>

using namespace nimbrel;
using namespace nimbrel::test;

namespace nimbrel::test {

namespace {
std::unique_ptr<QProcess> systemBus;
std::unique_ptr<QTemporaryDir> systemBusDir;
} // namespace

QString StartPrivateSystemBus()
{
    systemBusDir = std::make_unique<QTemporaryDir>();
    const QString config = systemBusDir->filePath(QStringLiteral("system.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QStringLiteral(
                R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)")
                .arg(systemBusDir->path())
                .toUtf8());
    f.close();
    systemBus = std::make_unique<QProcess>();
    systemBus->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    systemBus->start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!systemBus->waitForStarted(5000))
        return {};
    // Read without an event loop: no application object exists yet.
    QByteArray address;
    while (!address.contains('\n') && systemBus->waitForReadyRead(5000))
        address += systemBus->readAllStandardOutput();
    address = address.trimmed();
    if (!address.isEmpty())
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    return QString::fromLocal8Bit(address);
}

void StopPrivateSystemBus()
{
    if (systemBus) {
        systemBus->kill();
        systemBus->waitForFinished(5000);
    }
    systemBus.reset();
    systemBusDir.reset();
}

} // namespace nimbrel::test

namespace {

QString ScreenshotPath(const char* name)
{
    QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
    return QStringLiteral(NIMBREL_SCREENSHOT_DIR "/") + QLatin1String(name);
}

// The forecast city records data.ini holds: each "[CityInfoN]" with its City and whether
// its XML holds a document.
struct SavedCity
{
    std::string City;
    bool HasForecast = false;
};

std::vector<SavedCity> SavedCities(const QByteArray& ini)
{
    std::vector<SavedCity> cities;
    const QList<QByteArray> lines = ini.split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.startsWith("[CityInfo") && line != "[CityInfos]")
            cities.emplace_back();
        else if (!cities.empty() && line.startsWith("City="))
            cities.back().City = line.mid(5).toStdString();
        else if (!cities.empty() && line.startsWith("XML="))
            cities.back().HasForecast = line.contains("dayf");
    }
    return cities;
}

// The real program from a fresh folder of its own, its own weather service started as a
// fresh install starts it, in demo mode, and TZ and the locale as the session's user set
// them: the zone's city with its forecast, in the locale's language where a file of it is
// shipped and in English where none is.
TEST(FirstCityProgram, TheTimeZonesCityComesWithItsForecastWithoutAQuestion)
{
    ASSERT_TRUE(session->Ok());
    const struct
    {
        const char* tz;
        const char* city;
        const char* locale;
        const char* language;
        const char* greeting; // the greeting's title in that language
        const char* screenshot;
    } cases[] = {
        {"Europe/Berlin", "Berlin", "de_DE.UTF-8", "german.lng", "Willkommen",
         "first_city_berlin_de.png"},
        {"America/Chicago", "Chicago", "en_US.UTF-8", "english.lng", "Welcome", nullptr},
        {":Asia/Kolkata", "Kolkata", "hi_IN.UTF-8", "english.lng", "Welcome", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        const QString folder = XSession::MakeProgramFolder(session->TempDir(), NIMBREL_PROGRAM_DIR);
        ASSERT_TRUE(QFile::link(QStringLiteral(NIMBREL_WEATHER_SERVICE),
                                folder + QStringLiteral("nimbrel-weather-service")));
        // LANG names the language unless a variable before it does.
        QProcess* program = session->StartProgram(
            folder, {QStringLiteral("TZ=") + QLatin1String(c.tz),
                     QStringLiteral("LC_ALL="), QStringLiteral("LC_MESSAGES="),
                     QStringLiteral("LANG=") + QLatin1String(c.locale),
                     QStringLiteral("NIMBREL_WEATHER_SOURCE=demo")});
        const QString ini = folder + QStringLiteral("data.ini");
        EXPECT_TRUE(XSession::WaitUntil(
            "the zone's city and its forecast are saved",
            [&] {
                const std::vector<SavedCity> saved = SavedCities(FileText(ini));
                return saved.size() == 1 && saved[0].City == c.city && saved[0].HasForecast;
            },
            20000))
            << FileText(ini).toStdString();
        // The greeting speaks the language; it names the city and how to choose another.
        EXPECT_TRUE(XSession::WaitUntil("the greeting is on the screen in its language", [&] {
            return session->VisibleWindow(QLatin1String(c.greeting)).has_value();
        }));
        if (c.screenshot) {
            ASSERT_TRUE(session->WaitUntilSteady("the greeting is drawn",
                                                 QRect(QPoint(0, 0), session->ScreenSize())));
            session->SaveScreenshot(ScreenshotPath(c.screenshot));
        }
        EXPECT_EQ(session->StopProgram(program), 0);
        EXPECT_TRUE(FileText(ini).contains(QByteArray("Language=") + c.language))
            << FileText(ini).toStdString();
        session->StopAllPrograms();
    }
}

// The program in this process from a fresh data.ini whose services are a test's own, the
// time zone laid out in a folder of the test.
class FirstCityTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(session->Ok()); }
    void TearDown() override
    {
        m_run.Stop();
        session->StopAllPrograms();
    }

    static std::string FreshIni(const std::string& host, const std::string& more = {})
    {
        std::string ini = more + "[Services]\r\n";
        for (const char* key :
             {"HostAFeed", "HostAWeb", "HostWFeed", "HostG", "HostASearch", "HostWSearch"})
            ini += std::string(key) + "=" + host + "\r\n";
        return ini;
    }

    void Start(const ZoneSources& zone, const std::string& ini)
    {
        ASSERT_TRUE(m_run.WriteSettings(ini));
        m_run.Start([&] { TFirstCityLookup::SetZoneSourcesForTests(zone); });
    }

    ZoneSources Tz(const std::string& value) const
    {
        return ZoneSources{value, Zones("localtime"), Zones("timezone")};
    }
    ZoneSources LinkTo(const std::string& zone) const
    {
        std::filesystem::create_symlink(m_zones.Path() / "zoneinfo" / zone,
                                        m_zones.Path() / "localtime");
        return ZoneSources{std::nullopt, Zones("localtime"), Zones("timezone")};
    }
    std::string Zones(const char* name) const { return (m_zones.Path() / name).string(); }

    static TfmHint* Hint() { return Windows().fmHint; }
    static bool EmptyState()
    {
        return App().CityInfos.Count() == 0 && Hint()->lbNoCity->isVisibleTo(Hint()) &&
               Hint()->lbAddCity->isVisibleTo(Hint()) &&
               Windows().fmMain->ShownTemperature().isEmpty();
    }
    // Shows the forecast window as a click on the icon does.
    static void ShowHint()
    {
        Hint()->MoveToAnchor();
        Hint()->show();
        Hint()->LockBtnClick();
        ASSERT_TRUE(XSession::WaitUntil("the forecast window is on the screen", [] {
            return !session->FindWindows(QStringLiteral("fmHint"), true).isEmpty();
        }));
    }

    TestProgram m_run;
    TempFolder m_zones;
};

TEST_F(FirstCityTest, AZoneNamingNoKnownPlaceLeavesTheEmptyState)
{
    WeatherServiceProcess service;
    ASSERT_FALSE(service.HostPort().empty());
    const struct
    {
        const char* name;
        std::function<ZoneSources()> zone;
        std::string ini;
    } cases[] = {
        {"no TZ and no zone files", [&] { return Tz(""); }, FreshIni(service.HostPort())},
        {"Etc/UTC", [&] { return Tz("Etc/UTC"); }, FreshIni(service.HostPort())},
        {"POSIX rule", [&] { return Tz("EST5EDT"); }, FreshIni(service.HostPort())},
        {"link to nowhere", [&] { return LinkTo("Europe/Berlin"); }, FreshIni(service.HostPort())},
        {"zone unknown to the service", [&] { return Tz("Europe/Nowhere"); },
         FreshIni(service.HostPort())},
        {"every city removed before", [&] { return Tz("Europe/Berlin"); },
         FreshIni(service.HostPort(), "[Settings]\r\nFirstRun=1\r\n[CityInfos]\r\nCount=0\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Zones("localtime"));
        Start(c.zone(), c.ini);
        EXPECT_TRUE(RunEventsUntil([] { return !Windows().fmMain->FirstCity->Running(); }));
        EXPECT_TRUE(EmptyState());
        m_run.Stop();
    }
    // Nothing but the unknown zone's place was asked for.
    const std::string log = service.Control("/__control/log");
    EXPECT_NE(log.find("/nimbrel/place?zone=Europe%2FNowhere"), std::string::npos) << log;
    EXPECT_EQ(log.find("Berlin"), std::string::npos) << log;
}

TEST_F(FirstCityTest, AddACityOpensTheSearchWithTheCursorInItsField)
{
    Start(Tz("Etc/UTC"), FreshIni("127.0.0.1:9"));
    ASSERT_TRUE(EmptyState());
    ShowHint();
    QLabel* add = Hint()->lbAddCity;
    ASSERT_TRUE(session->WaitUntilSteady("the empty window is drawn", Hint()->geometry()));
    session->SaveScreenshot(ScreenshotPath("first_city_empty.png"));
    session->MovePointer(add->mapToGlobal(add->rect().center()));
    session->Click();
    TfmFindCity* find = Windows().fmFindCity;
    EXPECT_TRUE(RunEventsUntil([&] {
        return find->isVisible() && QApplication::focusWidget() == find->edCity &&
               find->isActiveWindow();
    })) << "focus is on "
        << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName())
                                        : "nothing");
    ASSERT_TRUE(XSession::WaitUntil("the search window is on the screen", [] {
        return session->VisibleWindow(Windows().fmFindCity->windowTitle()).has_value();
    }));
    session->SaveScreenshot(ScreenshotPath("first_city_add_opens_search.png"));
}

TEST_F(FirstCityTest, WithoutItsForecastTheCityIsAddedAndTheWindowWaitsForIt)
{
    // The service knows the zone's city, but its weather does not come: the network is not
    // there yet. Once it is, the retry brings the forecast.
    WeatherServiceProcess service;
    ASSERT_FALSE(service.HostPort().empty());
    service.Control("/__control/faults/set?kind=w-daily&status=503");
    Start(Tz("Europe/Berlin"), FreshIni(service.HostPort()));
    Windows().fmMain->Timers->tmStart->setInterval(300);
    ASSERT_TRUE(RunEventsUntil([] { return App().CityInfos.Count() == 1; }));
    EXPECT_EQ(App().CityInfos[0].City, "Berlin");
    EXPECT_EQ(Hint()->SelectedCity(), &App().CityInfos[0]);
    EXPECT_TRUE(RunEventsUntil([] { return RunningDownloads() == 0; }));
    EXPECT_TRUE(App().CityInfos[0].XML.empty());
    EXPECT_TRUE(Hint()->lbNoCity->isVisibleTo(Hint()));
    EXPECT_TRUE(Hint()->lbNoCity->text().contains(QStringLiteral("Berlin")));
    EXPECT_FALSE(Hint()->lbAddCity->isVisibleTo(Hint()));
    EXPECT_TRUE(Windows().fmGreet->FirstCity() == QStringLiteral("Berlin"));
    EXPECT_TRUE(Windows().fmGreet->lbFirstCity->text().contains(QStringLiteral("Berlin")));
    ShowHint();
    ASSERT_TRUE(session->WaitUntilSteady("the waiting window is drawn", Hint()->geometry()));
    session->SaveScreenshot(ScreenshotPath("first_city_waiting.png"));

    service.Control("/__control/faults/clear");
    EXPECT_TRUE(RunEventsUntil([] { return !App().CityInfos[0].XML.empty(); }));
    EXPECT_FALSE(Hint()->lbNoCity->isVisibleTo(Hint()));
    EXPECT_FALSE(Windows().fmMain->ShownTemperature().isEmpty());
}

TEST_F(FirstCityTest, AnUnreachableServiceIsAskedAgainAndTheWindowSaysItIsLooking)
{
    TFirstCityLookup::SetRetryAfterForTests(200);
    Start(Tz("America/Chicago"), FreshIni("127.0.0.1:9"));
    EXPECT_TRUE(Windows().fmMain->FirstCity->Running());
    EXPECT_TRUE(Hint()->lbNoCity->text().contains(QStringLiteral("Chicago")));
    EXPECT_FALSE(Hint()->lbAddCity->isVisibleTo(Hint()));
    // Two tries and more, each told once in Error.log, and still no city made up.
    EXPECT_TRUE(RunEventsUntil(
        [&] { return m_run.FileText(QStringLiteral("Error.log")).count("looked up yet") >= 2; }));
    EXPECT_EQ(App().CityInfos.Count(), 0u);
    EXPECT_TRUE(Windows().fmMain->FirstCity->Running());
}

// GeoClue on the tests' system bus: a stand-in that knows one position.
class FindMyPlaceTest : public FirstCityTest
{
protected:
    void TearDown() override
    {
        if (m_geoclue) {
            m_geoclue->kill();
            m_geoclue->waitForFinished(5000);
        }
        FirstCityTest::TearDown();
    }

    bool StartGeoClue(const char* latitude, const char* longitude)
    {
        m_geoclue = std::make_unique<QProcess>();
        m_geoclue->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_geoclue->start(QStringLiteral(NIMBREL_FAKE_GEOCLUE),
                         {QLatin1String(latitude), QLatin1String(longitude)});
        return m_geoclue->waitForStarted(5000) &&
               RunEventsUntil([&] { return Told().contains("ready"); }, 5000);
    }
    QByteArray Told()
    {
        if (m_geoclue)
            m_told += m_geoclue->readAllStandardOutput();
        return m_told;
    }

    std::unique_ptr<QProcess> m_geoclue;
    QByteArray m_told;
};

TEST_F(FindMyPlaceTest, WithoutGeoClueTheActionIsHidden)
{
    ASSERT_FALSE(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS").isEmpty());
    Start(Tz(""), FreshIni("127.0.0.1:9", "[Settings]\r\nFirstRun=0\r\n"));
    Windows().fmFindCity->ShowForSearch();
    EXPECT_TRUE(Windows().fmFindCity->isVisible());
    EXPECT_FALSE(Windows().fmFindCity->btFindMyPlace->isVisible());
}

TEST_F(FindMyPlaceTest, GeoCluesPositionOffersTheNearestPlaceAndGoesToTheServiceAlone)
{
    WeatherServiceProcess service;
    ASSERT_FALSE(service.HostPort().empty());
    ASSERT_TRUE(StartGeoClue("52.4871", "13.3574"));
    Start(Tz(""), FreshIni(service.HostPort(), "[Settings]\r\nFirstRun=0\r\n"));
    TfmFindCity* find = Windows().fmFindCity;
    find->ShowForSearch();
    ASSERT_TRUE(find->btFindMyPlace->isVisible());
    ASSERT_TRUE(XSession::WaitUntil("the search window is on the screen", [&] {
        return session->VisibleWindow(find->windowTitle()).has_value();
    }));
    QPushButton* button = find->btFindMyPlace;
    session->MovePointer(button->mapToGlobal(button->rect().center()));
    session->Click();
    ASSERT_TRUE(RunEventsUntil([&] { return find->lvCities->topLevelItemCount() == 1; }))
        << Told().toStdString();
    EXPECT_EQ(find->lvCities->topLevelItem(0)->text(0), QStringLiteral("Berlin"));
    EXPECT_EQ(find->lvCities->currentItem(), find->lvCities->topLevelItem(0));
    ASSERT_TRUE(session->WaitUntilSteady("the nearest place is listed", find->geometry()));
    session->SaveScreenshot(ScreenshotPath("find_my_place.png"));

    // Asked once, in the program's name, for a city's accuracy, and stopped again.
    EXPECT_TRUE(RunEventsUntil([&] { return Told().contains("Stop"); }));
    EXPECT_EQ(Told(), "ready\nGetClient\nDesktopId=io.github.nimbrel.Nimbrel\n"
                      "RequestedAccuracyLevel=4\nStart\nStop\n");
    // The position went to the weather service, in two decimals, and nowhere else: every
    // host of the program is that service.
    const std::string log = service.Control("/__control/log");
    EXPECT_NE(log.find("/nimbrel/place?lat=52.49&lon=13.36"), std::string::npos) << log;

    find->btAddClick();
    ASSERT_EQ(App().CityInfos.Count(), 1u);
    EXPECT_EQ(App().CityInfos[0].City, "Berlin");
    EXPECT_EQ(Hint()->SelectedCity(), &App().CityInfos[0]);
}

} // namespace
