#include "window_kit/app_state.h"
#include "app/download/bundled_service.h"
#include "app/download/bundled_service_plan.h"
#include "app/download/downloads.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "cities/find_city_window.h"
#include "tests/support/processes.h"
#include "tests/support/program_start.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/test_program.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
    }

    void PutRealService()
    {
        ASSERT_TRUE(QFile::link(QStringLiteral(NIMBREL_WEATHER_SERVICE),
                                m_program + QStringLiteral("/nimbrel-weather-service")));
    }

    QByteArray ErrorLog() const { return FileText(m_run.Folder() + QStringLiteral("/Error.log")); }

    test::TestProgram m_run;
    QString m_program;
};

} // namespace

// Nobody asked for the program's own service when every host is set: nothing is started,
// and the configured hosts are the ones in use.
TEST_F(BundledServiceTest, NothingStartsWhenEveryHostIsSet)
{
    PutRealService();
    std::string ini = "[Settings]\r\nFirstRun=0\r\n[Services]\r\n";
    for (const char* key : kHostKeys)
        ini += std::string(key) + "=127.0.0.1:9\r\n";
    ASSERT_TRUE(StartSharedStateIn(m_run.Folder(), ini));
    BundledService service(m_program);
    service.StartFor(App().Values.Services);
    EXPECT_EQ(service.CurrentState(), BundledService::State::Off);
    EXPECT_EQ(service.ProcessId(), 0);
    EXPECT_TRUE(LivingChildren(getpid(), "nimbrel-weather-service").empty());
    EXPECT_EQ(ServiceHostsInUse().HostWFeed, "127.0.0.1:9");
    EXPECT_TRUE(ErrorLog().isEmpty());
}

TEST_F(BundledServiceTest, AMissingServiceIsLoggedOnceAndTheDefaultsStay)
{
    ASSERT_TRUE(StartSharedStateIn(m_run.Folder(), "[Settings]\r\nFirstRun=0\r\n"));
    BundledService service(m_program);
    int settled = 0;
    QObject::connect(&service, &BundledService::Settled, [&] { ++settled; });
    service.StartFor(App().Values.Services);
    service.StartFor(App().Values.Services);
    EXPECT_EQ(service.CurrentState(), BundledService::State::Failed);
    EXPECT_EQ(settled, 1);
    const QByteArray log = ErrorLog();
    EXPECT_EQ(ServiceLines(log), 1) << log.constData();
    EXPECT_TRUE(log.contains("nimbrel-weather-service was not found (looked for " +
                             m_program.toUtf8() + "/nimbrel-weather-service, " +
                             m_program.toUtf8() + "/../libexec/nimbrel/nimbrel-weather-service, " +
                             m_program.toUtf8() + "/../bin/nimbrel-weather-service)"))
        << log.constData();
    EXPECT_EQ(ServiceHostsInUse().HostWFeed, kDefaultServiceHost);
    // A download does not wait for a service that will never come.
    bool ran = false;
    WhenServiceSettled(&service, [&] { ran = true; });
    EXPECT_TRUE(ran);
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
        {"echo 'nimbrel-weather-service: unknown option --source' >&2; exit 2",
         "ended with code 2 before it listened: nimbrel-weather-service: unknown option "
         "--source"},
        {"echo 'listening somewhere'; sleep 30", "reported no port but \"listening somewhere\""},
        {"kill -SEGV $$", "crashed before it listened"},
    };
    ASSERT_TRUE(StartSharedStateIn(m_run.Folder(), "[Settings]\r\nFirstRun=0\r\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        QFile::remove(m_run.Folder() + QStringLiteral("/Error.log"));
        const QString stub = m_program + QStringLiteral("/nimbrel-weather-service");
        QFile::remove(stub);
        ASSERT_TRUE(WriteFile(stub, QByteArray("#!/bin/sh\n") + c.script + "\n", true));
        BundledService service(m_program);
        service.StartFor(App().Values.Services);
        ASSERT_TRUE(
            RunEventsUntil([&] { return service.CurrentState() != BundledService::State::Starting; }));
        EXPECT_EQ(service.CurrentState(), BundledService::State::Failed);
        const QByteArray log = ErrorLog();
        EXPECT_EQ(ServiceLines(log), 1) << log.constData();
        EXPECT_TRUE(log.contains(c.logged)) << log.constData();
        EXPECT_TRUE(log.contains(stub.toUtf8())) << log.constData();
        EXPECT_TRUE(LivingChildren(getpid(), "nimbrel-weather-service").empty());
    }
}

// The services left at the built-in default go to the started service, also a download
// asked for before its port is known; a host set elsewhere keeps its own server; data.ini
// keeps the configured values; the service ends with its owner.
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
        service.StartFor(App().Values.Services);
        ASSERT_EQ(service.CurrentState(), BundledService::State::Starting);
        pid = service.ProcessId();
        EXPECT_EQ(LivingChildren(getpid(), "nimbrel-weather-service"), std::vector<pid_t>{static_cast<pid_t>(pid)});
        DownloadForecast(york);
        ASSERT_TRUE(RunEventsUntil([&] { return !york.InProgress; }));
        ASSERT_EQ(service.CurrentState(), BundledService::State::Ready);
        EXPECT_NE(service.HostPort(), kDefaultServiceHost);
        EXPECT_NE(york.XMLNow, 0.0) << ErrorLog().constData();
        EXPECT_TRUE(FileText(requestLog).contains("USNY0017"));

        const ServiceHosts inUse = ServiceHostsInUse();
        EXPECT_EQ(inUse.HostWFeed, service.HostPort());
        EXPECT_EQ(inUse.HostWSearch, service.HostPort());
        EXPECT_EQ(inUse.HostAFeed, elsewhere.HostPort());
        DownloadForecast(paris);
        ASSERT_TRUE(RunEventsUntil([&] { return !paris.InProgress; }));
        ASSERT_EQ(elsewhere.Requests().size(), 1u);
        EXPECT_NE(elsewhere.Requests()[0].find("/adcbin/forecastfox/"), std::string::npos);
        EXPECT_FALSE(FileText(requestLog).contains("forecastfox"));

        ASSERT_TRUE(SaveProgramSettings());
        const QByteArray saved = FileText(App().DataIniPath());
        EXPECT_TRUE(saved.contains("HostWFeed=127.0.0.1:8765\r\n")) << saved.constData();
        EXPECT_TRUE(saved.contains("HostAFeed=" + QByteArray::fromStdString(elsewhere.HostPort())));
        EXPECT_FALSE(saved.contains(QByteArray::fromStdString(service.HostPort())));
    }
    EXPECT_FALSE(Alive(static_cast<pid_t>(pid)));
    EXPECT_EQ(ServiceHostsInUse().HostWFeed, kDefaultServiceHost);
    EXPECT_EQ(ServiceLines(ErrorLog()), 0) << ErrorLog().constData();
}

// A service that ends after it has served a while is started again on a new port; one that
// ends soon after its start is not, so a broken service cannot loop.
TEST_F(BundledServiceTest, AServiceThatEndsIsStartedAgainOnlyAfterItServedAWhile)
{
    struct Case
    {
        int restartAfterMs;
        bool restarted;
        const char* logged;
    };
    const Case cases[] = {
        {200, true, "ended with code 5; starting it again"},
        {60000, false, "ended with code 5"},
    };
    ASSERT_TRUE(StartSharedStateIn(m_run.Folder(), "[Settings]\r\nFirstRun=0\r\n"));
    const QString stub = m_program + QStringLiteral("/nimbrel-weather-service");
    const QString runs = m_run.Folder() + QStringLiteral("/runs");
    // The first run reports port 40001 and ends after a moment; later runs report 40002
    // and stay.
    ASSERT_TRUE(WriteFile(stub,
                          "#!/bin/sh\necho run >> '" + runs.toUtf8() + "'\nif [ $(wc -l < '" +
                              runs.toUtf8() +
                              "') -eq 1 ]; then echo 40001; sleep 0.5; exit 5; fi\n"
                              "echo 40002; exec sleep 30\n",
                          true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restartAfterMs);
        QFile::remove(runs);
        QFile::remove(m_run.Folder() + QStringLiteral("/Error.log"));
        BundledService::SetRestartAfterForTests(c.restartAfterMs);
        BundledService service(m_program);
        service.StartFor(App().Values.Services);
        ASSERT_TRUE(RunEventsUntil([&] { return service.HostPort() == "127.0.0.1:40001"; }));
        ASSERT_TRUE(RunEventsUntil([&] { return service.HostPort() != "127.0.0.1:40001"; }));
        if (c.restarted) {
            ASSERT_TRUE(RunEventsUntil([&] { return service.HostPort() == "127.0.0.1:40002"; }));
            EXPECT_EQ(ServiceHostsInUse().HostWFeed, "127.0.0.1:40002");
        } else {
            EXPECT_EQ(service.CurrentState(), BundledService::State::Failed);
            EXPECT_EQ(ServiceHostsInUse().HostWFeed, kDefaultServiceHost);
        }
        const QByteArray log = ErrorLog();
        EXPECT_EQ(ServiceLines(log), 1) << log.constData();
        EXPECT_TRUE(log.contains(c.logged)) << log.constData();
        EXPECT_EQ(log.contains("starting it again"), c.restarted);
    }
    BundledService::SetRestartAfterForTests(60000);
}

// A search asked for while the service starts waits for it instead of going nowhere.
TEST_F(BundledServiceTest, ASearchWhileTheServiceStartsWaitsForIt)
{
    PutRealService();
    const QString requestLog = m_run.Folder() + QStringLiteral("/service.log");
    qputenv("NIMBREL_WEATHER_SERVICE_ARGS", "--log " + requestLog.toLocal8Bit());
    ASSERT_TRUE(m_run.WriteSettings("[Settings]\r\nFirstRun=0\r\nLastSite=1\r\n"));
    m_run.Start();
    BundledService service(m_program);
    service.StartFor(App().Values.Services);
    ASSERT_EQ(service.CurrentState(), BundledService::State::Starting);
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
