#include "tests/support/test_program.h"

#include "window_kit/app_state.h"
#include "app/shared_state_start.h"
#include "window_kit/message_box.h"
#include "window_kit/screen_facts.h"
#include "app/download/bundled_service.h"
#include "app/download/downloads.h"
#include "app/first_city_lookup.h"
#include "app/look_dialogs.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "base/clock.h"
#include "forecast/city_info.h"
#include "cities/city_list.h"
#include "forecast_window/hour_pick.h"
#include "lang/program_texts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace nimbrel::test {

void ResetTestHooks()
{
    SetMessageBoxAnswerForTests(std::nullopt);
    SetLookDialogAnswersForTests(std::nullopt);
    SetHourPickAnswerForTests(std::nullopt);
    SetNowForTests(std::nullopt);
    SetWorkAreaForTests(std::nullopt);
    SetCursorPosForTests(std::nullopt);
    // The program's own minute.
    BundledService::SetRestartAfterForTests(60000);
    // Except this: a test never looks at this machine's time zone, where a first run's file
    // would look up the city of whoever runs the tests.
    TFirstCityLookup::SetZoneSourcesForTests(ZoneSources{std::nullopt, "", ""});
    TFirstCityLookup::SetRetryAfterForTests(20000);
}

TestProgram::TestProgram() : m_folder(QString::fromStdString(m_temp.Path().string())) {}

TestProgram::~TestProgram()
{
    Stop();
    ResetTestHooks();
}

bool TestProgram::WriteFile(const QString& name, const std::string& bytes) const
{
    const QString path = FilePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

QByteArray TestProgram::FileText(const QString& name) const
{
    SettleSaves();
    return test::FileText(FilePath(name));
}

bool TestProgram::WriteSettings(const std::string& text) const
{
    return WriteFile(QStringLiteral("data.ini"), text) &&
           WriteFile(QStringLiteral("Lang/english.lng"), {});
}

void TestProgram::Start(const std::function<void()>& beforeWindows)
{
    StartIn(m_folder, beforeWindows);
}

bool TestProgram::StartWithCitiesOfW(const std::string& hostW,
                                     const std::vector<std::pair<std::string, std::string>>& cities)
{
    if (!WriteFile(QStringLiteral("data.ini"), "[Settings]\r\nFirstRun=0\r\n"))
        return false;
    Start([&] {
        App().Values.Services.HostWFeed = hostW;
        for (const auto& [name, link] : cities) {
            TCityInfo& city = App().CityInfos.AppendNew();
            city.Site = "W";
            city.City = name;
            city.Link = link;
        }
    });
    return true;
}

void TestProgram::StartIn(const QString& folder, const std::function<void()>& beforeWindows)
{
    Stop();
    // main passes the executable's folder without a trailing separator.
    const QString exeFolder = folder.endsWith('/') ? folder.chopped(1) : folder;
    m_running = true;
    InitSharedState(exeFolder, exeFolder + QStringLiteral("/nimbrel"));
    if (!WantWarnings) {
        App().Values.Warnings.On = false;
        App().Values.Warnings.RainSoon = false;
    }
    if (beforeWindows)
        beforeWindows();
    CreateWindows();
    Windows().fmMain->FormCreate();
}

void TestProgram::Stop()
{
    if (!m_running)
        return;
    m_running = false;
    WaitForDownloads();
    DestroyWindows();
    App().Cities.Clear();
    App().CityInfos.Clear();
    // A test may have loaded a language: the next starts with the built-in texts.
    Texts() = ProgramTexts{};
}

bool RunEventsUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

void WaitForDownloads(int timeoutMs)
{
    RunEventsUntil([] { return RunningDownloads() == 0; }, timeoutMs);
    SettleSaves();
}

void SettleSaves()
{
    // Saves are written on a thread of their own, and some wait for the next event turn.
    QCoreApplication::processEvents();
    FlushSettingsWrites();
}

QByteArray FileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TCityInfo& AddCity(CityList& list, const char* site, const char* link, const char* name,
                   const char* boundary)
{
    TCityInfo& city = list.AppendNew();
    city.Site = site;
    city.Link = link;
    city.City = name;
    city.Boundary = boundary;
    return city;
}

} // namespace nimbrel::test
