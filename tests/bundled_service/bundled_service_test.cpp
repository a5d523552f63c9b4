#include "window_kit/app_state.h"
#include "app/download/bundled_service.h"
#include "app/download/bundled_service_plan.h"
#include "app/download/downloads.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "city_windows/find_city_window.h"
#include "tests/support/other_user.h"
#include "tests/support/processes.h"
#include "tests/support/program_start.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/test_program.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

using namespace nimbrel;
using nimbrel::test::LivingChildren;
using nimbrel::test::RawHttpServer;
using nimbrel::test::ResetTestHooks;
using nimbrel::test::RunEventsUntil;
using nimbrel::test::StartSharedStateIn;
using nimbrel::test::FileText;
using nimbrel::test::WaitForDownloads;

namespace {

bool WriteFile(const QString& path, const QByteArray& text, bool executable = false)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return false;
    f.close();
    return !executable || f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Lines of Error.log that speak of the weather service itself, not of a download.
int ServiceLines(const QByteArray& log)
{
    int n = 0;
    for (const QByteArray& line : log.split('\n'))
        if (line.contains("The weather service "))
            ++n;
    return n;
}

bool Alive(pid_t pid)
{
    const QByteArray stat = FileText(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close >= 0 && stat.mid(close + 2, 1) != "Z";
}

const char* kHostKeys[] = {"HostAFeed", "HostAWeb",    "HostWFeed",
                           "HostG",     "HostASearch", "HostWSearch"};

// The program's own start of its weather service, in this process: the service binary is
// put beside a program folder of the test's own, as an installation would have it.
class BundledServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_program = m_run.Folder() + QStringLiteral("/program");
        ASSERT_TRUE(QDir().mkpath(m_program));
        // The service's socket goes in a runtime folder of this test's own.
        m_runtime = m_run.Folder() + QStringLiteral("/runtime");
        ASSERT_TRUE(QDir().mkpath(m_runtime));
        QFile(m_runtime).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.toLocal8Bit());
        qputenv("NIMBREL_WEATHER_SOURCE", "demo");
        qunsetenv("NIMBREL_WEATHER_SERVICE_ARGS");
    }

    void TearDown() override
    {
        WaitForDownloads(15000);
        m_run.Stop();
        // The tests that build the windows without the start-up sequence.
        if (Windows().fmMain)
            DestroyWindows();
        App().Cities.Clear();
        App().CityInfos.Clear();
        ResetTestHooks();
        qunsetenv("NIMBREL_WEATHER_SOURCE");
        qunsetenv("NIMBREL_WEATHER_SERVICE_ARGS");
        if (m_savedRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        BundledService::SetRestartAfterForTests(60000);
    }

    void PutRealService()
    {
        ASSERT_TRUE(QFile::link(QStringLiteral(NIMBREL_WEATHER_SERVICE),
                                m_program + QStringLiteral("/nimbrel-weather-service")));
    }

    QByteArray ErrorLog() const { return FileText(m_run.Folder() + QStringLiteral("/Error.log")); }

    QString Socket() const { return m_runtime + QStringLiteral("/nimbrel-weather-service.sock"); }

    test::TestProgram m_run;
    QString m_program;
    QString m_runtime;
    QByteArray m_savedRuntime;
};

const std::string kBundledUrl = "http://127.0.0.1:8765/weather/local/USNY0017?cc=*";

// The route for the bundled service's address once the service has settled.
ServiceRoute SettledRoute()
{
    return WaitForServiceRoute(kBundledUrl);
}

// A listener on the built-in default port, when it is free, that records whatever comes:
// nothing ever should. Null when another program holds the port.
std::unique_ptr<RawHttpServer> DefaultPortListener()
{
    auto server = std::make_unique<RawHttpServer>(
        [](const std::string&) { return RawHttpServer::Status(200, "OK"); }, 8765);
    return server->HostPort() == kDefaultServiceHost ? std::move(server) : nullptr;
}

} // namespace

// Nobody asked for the program's own service when every host is set: nothing is started,
// and requests go to the configured hosts.
TEST_F(BundledServiceTest, NothingStartsWhenEveryHostIsSet)
{
    PutRealService();
    std::string ini = "[Settings]\r\nFirstRun=0\r\n[Services]\r\n";
    for (const char* key : kHostKeys)
        ini += std::string(key) + "=127.0.0.1:9\r\n";
    ASSERT_TRUE(StartSharedStateIn(m_run.Folder(), ini));
    BundledService service(m_program);
    const ServiceRoute route = WaitForServiceRoute("http://127.0.0.1:9/weather/local/USNY0017");
    EXPECT_TRUE(route.Socket.empty());
    EXPECT_TRUE(route.Failure.empty());
    EXPECT_EQ(service.CurrentState(), BundledService::State::Off);
    EXPECT_EQ(service.ProcessId(), 0);
    EXPECT_TRUE(LivingChildren(getpid(), "nimbrel-weather-service").empty());
    EXPECT_TRUE(ErrorLog().isEmpty());
}

// A missing service fails the request with the reason, never sends it elsewhere, and is
// looked for again after the pause: installed meanwhile, it serves.
TEST_F(BundledServiceTest, AMissingServiceFailsTheRequestAndIsLookedForAgain)
{
    ASSERT_TRUE(StartSharedStateIn(m_run.Folder(), "[Settings]\r\nFirstRun=0\r\n"));
    const std::unique_ptr<RawHttpServer> squatter = DefaultPortListener();
    BundledService service(m_program);
    EXPECT_EQ(service.CurrentState(), BundledService::State::Off);
    const ServiceRoute route = SettledRoute();
    EXPECT_EQ(service.CurrentState(), BundledService::State::Failed);
    EXPECT_TRUE(route.Socket.empty());
    EXPECT_NE(route.Failure.find("nimbrel-weather-service was not found (looked for " +
                                 m_program.toStdString() + "/nimbrel-weather-service, "),
              std::string::npos)
        << route.Failure;
    EXPECT_NE(route.Failure.find("it is started again in "), std::string::npos) << route.Failure;
    const QByteArray log = ErrorLog();
    EXPECT_EQ(ServiceLines(log), 1) << log.constData();
    EXPECT_TRUE(log.contains("was not found (looked for " + m_program.toUtf8() +
                             "/nimbrel-weather-service, " + m_program.toUtf8() +
                             "/../libexec/nimbrel/nimbrel-weather-service, " + m_program.toUtf8() +
                             "/../bin/nimbrel-weather-service); starting it again in 1 s"))
        << log.constData();
    // A request while it waits fails at once with the same reason.
    bool ran = false;
    RouteToService(&service, kBundledUrl, [&](const ServiceRoute& r) {
        ran = true;
        EXPECT_FALSE(r.Failure.empty());
    });
    EXPECT_TRUE(ran);

    PutRealService();
    ASSERT_TRUE(RunEventsUntil([&] { return service.CurrentState() == BundledService::State::Ready; }));
    EXPECT_EQ(SettledRoute().Socket, Socket().toStdString());
    if (squatter) {
        EXPECT_TRUE(squatter->Requests().empty());
    }
}

// A service that cannot serve says why on its stderr; that reason is the one Error.log line.
TEST_F(BundledServiceTest, AServiceThatFailsToStartIsLoggedWithItsReason)
{
    struct Case
    {
        const char* script;
        const char* logged;
    };
    const Case cases[] = {
        {"echo 'nimbrel-weather-service: unknown option --socket' >&2; exit 2",
         "ended with code 2 before it listened: nimbrel-weather-service: unknown option "
         "--socket; starting it again in 1 s"},
        {"echo 'listening somewhere'; sleep 30",
         "reported no socket but \"listening somewhere\"; starting it again in 1 s"},
        {"kill -SEGV $$", "crashed before it listened; starting it again in 1 s"},
    };
    ASSERT_TRUE(StartSharedStateIn(m_run.Folder(), "[Settings]\r\nFirstRun=0\r\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        QFile::remove(m_run.Folder() + QStringLiteral("/Error.log"));
        const QString stub = m_program + QStringLiteral("/nimbrel-weather-service");
        QFile::remove(stub);
        ASSERT_TRUE(WriteFile(stub, QByteArray("#!/bin/sh\n") + c.script + "\n", true));
        BundledService service(m_program);
        const ServiceRoute route = SettledRoute();
        EXPECT_EQ(service.CurrentState(), BundledService::State::Failed);
        EXPECT_FALSE(route.Failure.empty());
        const QByteArray log = ErrorLog();
        EXPECT_EQ(ServiceLines(log), 1) << log.constData();
        EXPECT_TRUE(log.contains(c.logged)) << log.constData();
        EXPECT_TRUE(log.contains(stub.toUtf8())) << log.constData();
        EXPECT_TRUE(LivingChildren(getpid(), "nimbrel-weather-service").empty());
    }
}

// The services left at the built-in default go to the service the first such download
// starts, through its socket; a host set elsewhere keeps its own server; data.ini keeps the
// configured values; the service ends with its owner.
TEST_F(BundledServiceTest, DefaultHostsGoToTheStartedServiceAndOthersStay)
{
    PutRealService();
    const QString requestLog = m_run.Folder() + QStringLiteral("/service.log");
    qputenv("NIMBREL_WEATHER_SERVICE_ARGS", "--log " + requestLog.toLocal8Bit());
    RawHttpServer elsewhere(
        [](const std::string&) { return RawHttpServer::Status(404, "Not Found"); });
    const std::string ini =
        "[Settings]\r\nFirstRun=0\r\n[Services]\r\nHostAFeed=" + elsewhere.HostPort() +
        "\r\nHostAWeb=" + elsewhere.HostPort() + "\r\n";
    ASSERT_TRUE(StartSharedStateIn(m_run.Folder(), ini));
    TCityInfo& york = App().CityInfos.AppendNew();
    york.City = "New York";
    york.Boundary = "NY";
    york.Link = "USNY0017";
    york.Site = "W";
    TCityInfo& paris = App().CityInfos.AppendNew();
    paris.City = "Paris";
    paris.Link = "EUR|FR|FR012|PARIS";
    paris.Site = "A";
    CreateWindows();

    qint64 pid = 0;
    {
        BundledService service(m_program);
        // A download for a host set elsewhere starts nothing.
        DownloadForecast(paris);
        ASSERT_TRUE(RunEventsUntil([&] { return !paris.InProgress; }));
        ASSERT_EQ(elsewhere.Requests().size(), 1u);
        EXPECT_NE(elsewhere.Requests()[0].find("/adcbin/forecastfox/"), std::string::npos);
        EXPECT_EQ(service.CurrentState(), BundledService::State::Off);

        DownloadForecast(york);
        ASSERT_EQ(service.CurrentState(), BundledService::State::Starting);
        ASSERT_TRUE(RunEventsUntil([&] { return service.ProcessId() != 0 || !york.InProgress; }));
        pid = service.ProcessId();
        EXPECT_EQ(LivingChildren(getpid(), "nimbrel-weather-service"),
                  std::vector<pid_t>{static_cast<pid_t>(pid)});
        ASSERT_TRUE(RunEventsUntil([&] { return !york.InProgress; }));
        ASSERT_EQ(service.CurrentState(), BundledService::State::Ready);
        EXPECT_EQ(service.SocketPath(), Socket().toStdString());
        EXPECT_NE(york.XMLNow, 0.0) << ErrorLog().constData();
        EXPECT_TRUE(FileText(requestLog).contains("USNY0017"));
        EXPECT_FALSE(FileText(requestLog).contains("forecastfox"));

        ASSERT_TRUE(SaveProgramSettings());
        const QByteArray saved = FileText(App().DataIniPath());
        EXPECT_TRUE(saved.contains("HostWFeed=127.0.0.1:8765\r\n")) << saved.constData();
        EXPECT_TRUE(saved.contains("HostAFeed=" + QByteArray::fromStdString(elsewhere.HostPort())));
        EXPECT_FALSE(saved.contains(".sock"));
    }
    EXPECT_FALSE(Alive(static_cast<pid_t>(pid)));
    EXPECT_EQ(ServiceLines(ErrorLog()), 0) << ErrorLog().constData();
}

// A service that dies, at once or after a while, fails the requests meanwhile with the
// reason (never sending them to the default port) and is back after a pause that grows
// while it keeps dying soon after its start.
TEST_F(BundledServiceTest, AServiceThatDiesIsStartedAgainAfterAGrowingPause)
{
    PutRealService();
    ASSERT_TRUE(StartSharedStateIn(m_run.Folder(), "[Settings]\r\nFirstRun=0\r\n"));
    const std::unique_ptr<RawHttpServer> squatter = DefaultPortListener();
    // Serving 1.5 s counts as a good run here (a minute for the program).
    BundledService::SetRestartAfterForTests(1500);
    BundledService service(m_program);
    struct Case
    {
        int killAfterMs;
        const char* pause;
    };
    const Case cases[] = {
        {0, "in 1 s"},   // killed at once
        {0, "in 2 s"},   // and again
        {2000, "in 1 s"}, // after a while: the pause starts over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pause);
        ASSERT_EQ(SettledRoute().Socket, Socket().toStdString()) << ErrorLog().constData();
        QElapsedTimer ran;
        ran.start();
        RunEventsUntil([&] { return ran.elapsed() >= c.killAfterMs; });
        const QByteArray before = ErrorLog();
        ::kill(static_cast<pid_t>(service.ProcessId()), SIGKILL);
        ASSERT_TRUE(RunEventsUntil([&] { return service.CurrentState() == BundledService::State::Failed; }));
        const ServiceRoute route = SettledRoute();
        EXPECT_TRUE(route.Socket.empty());
        EXPECT_NE(route.Failure.find("crashed"), std::string::npos) << route.Failure;
        const QByteArray added = ErrorLog().mid(before.size());
        EXPECT_EQ(ServiceLines(added), 1) << added.constData();
        EXPECT_TRUE(added.contains("crashed; starting it again " + QByteArray(c.pause)))
            << added.constData();
        ASSERT_TRUE(RunEventsUntil([&] { return service.CurrentState() == BundledService::State::Ready; }));
    }
    if (squatter) {
        EXPECT_TRUE(squatter->Requests().empty());
    }
}

// A service that ends when quiet is no failure: nothing is logged, and the next request
// starts it again.
TEST_F(BundledServiceTest, AServiceThatEndsWhenQuietIsStartedByTheNextRequest)
{
    PutRealService();
    // Longer than a start of the HTTP helper takes on a busy machine.
    qputenv("NIMBREL_WEATHER_SERVICE_ARGS", "--idle-exit 1.5");
    ASSERT_TRUE(StartSharedStateIn(m_run.Folder(), "[Settings]\r\nFirstRun=0\r\n"));
    TCityInfo& york = App().CityInfos.AppendNew();
    york.City = "New York";
    york.Link = "USNY0017";
    york.Site = "W";
    CreateWindows();
    BundledService service(m_program);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        york.XMLNow = 0;
        DownloadForecast(york);
        ASSERT_TRUE(RunEventsUntil([&] { return !york.InProgress; }));
        EXPECT_NE(york.XMLNow, 0.0) << ErrorLog().constData();
        ASSERT_TRUE(RunEventsUntil([&] { return service.CurrentState() == BundledService::State::Off; }));
        EXPECT_FALSE(QFile::exists(Socket()));
    }
    EXPECT_TRUE(ErrorLog().isEmpty()) << ErrorLog().constData();
}

// A search asked for while the service is not running starts it and waits for it.
TEST_F(BundledServiceTest, ASearchStartsTheServiceAndWaitsForIt)
{
    PutRealService();
    const QString requestLog = m_run.Folder() + QStringLiteral("/service.log");
    qputenv("NIMBREL_WEATHER_SERVICE_ARGS", "--log " + requestLog.toLocal8Bit());
    ASSERT_TRUE(m_run.WriteSettings("[Settings]\r\nFirstRun=0\r\nLastSite=1\r\n"));
    m_run.Start();
    BundledService service(m_program);
    ASSERT_EQ(service.CurrentState(), BundledService::State::Off);
    TfmFindCity* find = Windows().fmFindCity;
    find->edCity->setText(QStringLiteral("New York"));
    find->btFindClick();
    EXPECT_EQ(service.CurrentState(), BundledService::State::Ready);
    EXPECT_GE(App().Cities.Count(), 1u) << ErrorLog().constData();
    EXPECT_TRUE(find->lbFindedCities->isVisibleTo(find));
    EXPECT_TRUE(FileText(requestLog).contains("New"));
}

namespace {

// The program itself, started as a person starts it, offscreen, from a program folder with
// the service beside it.
class ProgramStartTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        m_folder = m_run.Folder() + QStringLiteral("/program");
        ASSERT_TRUE(QDir().mkpath(m_folder));
        ASSERT_TRUE(QFile::copy(QStringLiteral(NIMBREL_PROGRAM_DIR "/nimbrel"),
                                m_folder + QStringLiteral("/nimbrel")));
        QFile(m_folder + QStringLiteral("/nimbrel"))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QFile::link(QStringLiteral(NIMBREL_HTTP_GET),
                                m_folder + QStringLiteral("/nimbrel-http-get")));
        QFile::link(QStringLiteral(NIMBREL_PROGRAM_DIR "/Lang"),
                    m_folder + QStringLiteral("/Lang"));
        QFile::link(QStringLiteral(NIMBREL_PROGRAM_DIR "/Pictures"),
                    m_folder + QStringLiteral("/Pictures"));
        ASSERT_TRUE(QDir().mkpath(m_run.Folder() + QStringLiteral("/runtime")));
        QFile(m_run.Folder() + QStringLiteral("/runtime"))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        // A service that outlived the program must not outlive the test too.
        for (pid_t pid : m_children)
            if (Alive(pid))
                ::kill(pid, SIGKILL);
    }

    void Start(const QByteArray& ini)
    {
        ASSERT_TRUE(WriteFile(m_folder + QStringLiteral("/data.ini"), ini));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), m_run.Folder() + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_run.Folder() + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_run.Folder() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_run.Folder() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("NIMBREL_WEATHER_SOURCE"), QStringLiteral("demo"));
        env.insert(QStringLiteral("NIMBREL_WEATHER_SERVICE_ARGS"),
                   QStringLiteral("--log ") + RequestLog());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(m_folder + QStringLiteral("/nimbrel"), {});
        ASSERT_TRUE(m_process.waitForStarted(5000));
    }

    QString RequestLog() const { return m_run.Folder() + QStringLiteral("/service.log"); }
    pid_t Pid() { return static_cast<pid_t>(m_process.processId()); }

    test::TestProgram m_run;
    QString m_folder;
    QProcess m_process;
    std::vector<pid_t> m_children;
};

// Warnings off: the request log then shows the forecast's requests alone.
const QByteArray kNewYork = "[Settings]\r\nFirstRun=0\r\nRefreshOnStart=1\r\nLastSite=1\r\n"
                            "LastCity=0\r\n[Warnings]\r\nWarnings=0\r\n[CityInfos]\r\nCount=1\r\n[CityInfo0]\r\n"
                            "City=New York\r\nBoundary=NY\r\nLink=USNY0017\r\nSite=W\r\n";

} // namespace

// A person who starts only the program gets its weather from the service the program
// started; the service does not outlive the program, however the program ends.
TEST_P(ProgramStartTest, TheServiceServesTheProgramAndEndsWithIt)
{
    ASSERT_TRUE(QFile::link(QStringLiteral(NIMBREL_WEATHER_SERVICE),
                            m_folder + QStringLiteral("/nimbrel-weather-service")));
    Start(kNewYork);
    std::vector<pid_t>& children = m_children;
    ASSERT_TRUE(RunEventsUntil(
        [&] { return !(children = LivingChildren(Pid(), "nimbrel-weather-service")).empty(); }));
    ASSERT_EQ(children.size(), 1u);
    // The start-up refresh reached the started service.
    ASSERT_TRUE(RunEventsUntil([&] { return FileText(RequestLog()).contains("USNY0017"); }))
        << FileText(m_folder + QStringLiteral("/Error.log")).constData();
    ASSERT_TRUE(RunEventsUntil(
        [&] { return FileText(m_folder + QStringLiteral("/data.ini")).contains("XML=<"); }));
    // Its socket is in the private runtime folder, out of another user's reach.
    const QString socket = m_run.Folder() + QStringLiteral("/runtime/nimbrel-weather-service.sock");
    EXPECT_TRUE(QFileInfo(socket).exists());
    if (!test::OtherUser().empty() && std::system("command -v curl >/dev/null 2>&1") == 0) {
        EXPECT_EQ(test::RunAsOtherUser("curl -s -o /dev/null --max-time 5 --unix-socket " +
                                       socket.toStdString() +
                                       " http://localhost/weather/local/USNY0017"),
                  7);
    }

    ::kill(Pid(), GetParam());
    ASSERT_TRUE(m_process.waitForFinished(10000));
    EXPECT_TRUE(RunEventsUntil([&] { return !Alive(children[0]); }))
        << "the weather service outlived the program";

    const QByteArray ini = FileText(m_folder + QStringLiteral("/data.ini"));
    for (const char* key : kHostKeys)
        EXPECT_TRUE(ini.contains(QByteArray(key) + "=127.0.0.1:8765\r\n")) << key;
    EXPECT_EQ(ServiceLines(FileText(m_folder + QStringLiteral("/Error.log"))), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramStartTest, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGKILL ? "Killed" : "Terminated");
                         });

// With every host set, the program starts no service of its own.
TEST_F(ProgramStartTest, WithEveryHostSetNoServiceIsStarted)
{
    ASSERT_TRUE(QFile::link(QStringLiteral(NIMBREL_WEATHER_SERVICE),
                            m_folder + QStringLiteral("/nimbrel-weather-service")));
    RawHttpServer own([](const std::string&) { return RawHttpServer::Status(404, "Not Found"); });
    QByteArray ini = kNewYork + "[Services]\r\n";
    for (const char* key : kHostKeys)
        ini += QByteArray(key) + "=" + QByteArray::fromStdString(own.HostPort()) + "\r\n";
    Start(ini);
    // The start-up refresh went to the configured server: the program is up.
    ASSERT_TRUE(RunEventsUntil([&] { return !own.Requests().empty(); }));
    EXPECT_TRUE(LivingChildren(Pid(), "nimbrel-weather-service").empty());
    EXPECT_FALSE(QFile::exists(RequestLog()));
}
