// Ending the real program on a real X server: in every state a user can leave it in (a
// window open, a modal box, a search or downloads under way, the greeting, the hour choice)
// the Exit command and the signals of a closing session end the process within a few
// seconds, and data.ini is written on the way out.

#include "cities/settings/settings.h"
#include "tests/support/processes.h"
#include "tests/support/program_start.h"
#include "tests/support/service_hosts.h"
#include "tests/support/weather_service_process.h"
#include "tests/support/x_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

XSession* session = nullptr;
WeatherServiceProcess* service = nullptr;

// Window titles as the English language file gives them; the window system may show the
// application's name after them.
QString Title(const char* caption)
{
    return QString::fromUtf8(caption) + QStringLiteral("( — Nimbrel)?");
}

class ExitFixture;
using Steps = std::function<void(ExitFixture&)>;

class ExitFixture
{
public:
    void Prepare(const std::string& settingsLines, bool unreadableForecast = false)
    {
        m_unreadableForecast = unreadableForecast;
        m_folder = XSession::MakeProgramFolder(session->TempDir(), NIMBREL_PROGRAM_DIR);
        QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
        service->Control("/__control/faults/clear");
        WriteIni(settingsLines);
    }

    // A city of service W whose daily document was fetched from the service beforehand.
    void WriteIni(const std::string& settingsLines)
    {
        ServiceHosts hosts = Settings::DefaultServiceHosts();
        UseOneHostForAllServices(hosts, service->HostPort());
        FetchedDocument daily;
        ASSERT_NO_FATAL_FAILURE(FetchNewYorkDaily(hosts, daily));
        // A picture number that is no number: the reader's error box at start.
        const std::size_t icon = daily.Body.find("<icon>", daily.Body.find("<part"));
        ASSERT_NE(icon, std::string::npos);
        if (m_unreadableForecast)
            daily.Body.replace(icon + 6, 2, "xx");

        const std::string ini =
            NewYorkIni({"FirstRun=0", "LastCity=0", "LastSite=1", "RefreshOnStart=0",
                        "Language=english.lng", settingsLines},
                       hosts, daily.Body);
        QFile f(IniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini.data(), qint64(ini.size()));
    }

    QString IniPath() const { return m_folder + QStringLiteral("data.ini"); }
    QString Folder() const { return m_folder; }

    // Starts the program and waits for its tray icon, or only starts it.
    bool Start(bool waitForIcon = true)
    {
        // Away from where the icon comes, so that no hover opens the forecast window.
        session->MovePointer(QPoint(100, 100));
        m_program = session->StartProgram(m_folder);
        if (!waitForIcon)
            return m_program->state() == QProcess::Running;
        XSession::WaitFor(
            [&] { return (m_icon = FindTrayIcon(session->Screenshot())).has_value(); }, 10000);
        return m_icon.has_value();
    }

    QProcess* Program() const { return m_program; }
    QRect Icon() const { return *m_icon; }

    static void Keys(const QStringList& keys)
    {
        session->Run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
    }

    static int VisibleProgramWindows()
    {
        return int(session
                       ->Run(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--class"), QStringLiteral("^nimbrel$")})
                       .split('\n', Qt::SkipEmptyParts)
                       .size());
    }

    static bool WaitForWindow(const QString& title, int timeoutMs = 5000)
    {
        return XSession::WaitFor([&] { return !session->FindWindows(title, true).isEmpty(); },
                                 timeoutMs);
    }

    static std::optional<QRect> WindowOf(const QString& title)
    {
        const QStringList ids = session->FindWindows(title, true);
        return ids.isEmpty() ? std::nullopt : session->WindowGeometry(ids.first());
    }

    // The tray icon's menu, then the n-th command by the keyboard (1 = the first).
    void MenuCommand(int n)
    {
        const int before = VisibleProgramWindows();
        session->MovePointer(Icon().center());
        session->Click(3);
        ASSERT_TRUE(XSession::WaitFor([&] { return VisibleProgramWindows() > before; }, 3000))
            << "the tray icon's menu did not open";
        QStringList keys;
        for (int i = 0; i < n; ++i)
            keys << QStringLiteral("Down");
        Keys(keys << QStringLiteral("Return"));
    }

    // Waits until the service has been asked something since the log was last cleared.
    static bool WaitForRequest()
    {
        return XSession::WaitFor([] { return !service->Control("/__control/log").empty(); }, 5000);
    }

private:
    QString m_folder;
    bool m_unreadableForecast = false;
    QProcess* m_program = nullptr;
    std::optional<QRect> m_icon;
};

// The popup menu's commands, top to bottom.
constexpr int kCityList = 1;
constexpr int kSettings = 2;
constexpr int kRefreshAll = 3;
constexpr int kHelp = 5;
constexpr int kAbout = 6;
constexpr int kExit = 7;

void OpenCityList(ExitFixture& f)
{
    f.MenuCommand(kCityList);
    ASSERT_TRUE(f.WaitForWindow(Title("Forecast cities"))) << "no city list";
}

void OpenCitySearch(ExitFixture& f)
{
    OpenCityList(f);
    // Add is the city list's default button.
    f.Keys({QStringLiteral("Return")});
    ASSERT_TRUE(f.WaitForWindow(Title("Find a city"))) << "no city search";
}

void StartSlowSearch(ExitFixture& f)
{
    OpenCitySearch(f);
    service->Control("/__control/faults/set?kind=all&delay_ms=20000");
    service->Control("/__control/log/clear");
    session->Run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("Moscow")});
    f.Keys({QStringLiteral("Return")});
    ASSERT_TRUE(f.WaitForRequest()) << "the search never reached the service";
}

void StartSlowDownloads(ExitFixture& f)
{
    service->Control("/__control/faults/set?kind=all&delay_ms=20000");
    service->Control("/__control/log/clear");
    f.MenuCommand(kRefreshAll);
    ASSERT_TRUE(f.WaitForRequest()) << "no download reached the service";
}

void OpenSettings(ExitFixture& f)
{
    f.MenuCommand(kSettings);
    ASSERT_TRUE(f.WaitForWindow(Title("Settings"))) << "no settings dialog";
}

void OpenAbout(ExitFixture& f)
{
    f.MenuCommand(kAbout);
    ASSERT_TRUE(f.WaitForWindow(Title("About"))) << "no About window";
}

void ShowMissingHelpBox(ExitFixture& f)
{
    // Without its help folder the Help command says so in a modal box.
    QFile::remove(f.Folder() + QStringLiteral("Help"));
    f.MenuCommand(kHelp);
    ASSERT_TRUE(f.WaitForWindow(Title("nimbrel"))) << "no message box";
}

void WaitForGreeting(ExitFixture& f)
{
    ASSERT_TRUE(f.WaitForWindow(Title("Welcome|Приветствие"), 10000)) << "no greeting";
}

void WaitForBoxAtStart(ExitFixture& f)
{
    // Shown while the program starts, before its main loop runs.
    ASSERT_TRUE(f.WaitForWindow(Title("Error"), 10000)) << "no message box at start";
}

void OpenHourChoice(ExitFixture& f)
{
    // The forecast window by a click, its header to the hours, the last hour label.
    session->MovePointer(f.Icon().center());
    session->Click(1);
    std::optional<QRect> window;
    ASSERT_TRUE(XSession::WaitFor(
        [&] { return (window = f.WindowOf(QStringLiteral("fmHint"))).has_value(); }, 3000));
    const QPoint client = window->topLeft() + QPoint(1, 1);
    session->MovePointer(client + QPoint(20, 10));
    session->Click(1);
    const QPoint lastHour = client + QPoint(4 + 12, 24 + 3 + 22 * 7 + 10);
    // The hour labels fill once the hours have come; a click before that does nothing.
    ASSERT_TRUE(XSession::WaitFor(
        [&] {
            session->MovePointer(lastHour);
            session->Click(1);
            return f.WaitForWindow(Title("Choose the hour"), 500);
        },
        8000))
        << "no hour choice";
}

// The HTTP helpers started from a program folder that are still running.
int HelpersRunning(const QString& folder)
{
    return ProcessesStartedAs((folder + QStringLiteral("nimbrel-http-get")).toStdString());
}

struct ExitCase
{
    const char* name;
    const char* settings; // more [Settings] lines
    void (*enter)(ExitFixture&);
    int signal; // 0: the menu's Exit command
};

const ExitCase kCases[] = {
    {"Idle", "", nullptr, SIGTERM},
    {"IdleByMenu", "", nullptr, 0},
    {"CityList", "", OpenCityList, SIGTERM},
    {"CityListByMenu", "", OpenCityList, 0},
    {"CitySearch", "", OpenCitySearch, SIGINT},
    {"CitySearchByMenu", "", OpenCitySearch, 0},
    {"CitySearchRunning", "", StartSlowSearch, SIGTERM},
    {"CitySearchRunningByMenu", "", StartSlowSearch, 0},
    {"DownloadsRunning", "", StartSlowDownloads, SIGHUP},
    {"DownloadsRunningByMenu", "", StartSlowDownloads, 0},
    {"Settings", "", OpenSettings, SIGTERM},
    {"SettingsByMenu", "", OpenSettings, 0},
    {"About", "", OpenAbout, SIGTERM},
    {"MessageBox", "", ShowMissingHelpBox, SIGTERM},
    {"Greeting", "FirstRun=1", WaitForGreeting, SIGTERM},
    {"GreetingByMenu", "FirstRun=1", WaitForGreeting, 0},
    {"HourChoice", "", OpenHourChoice, SIGHUP},
    {"MessageBoxAtStart", "", WaitForBoxAtStart, SIGTERM},
};

void PrintTo(const ExitCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExitX11Test : public ::testing::TestWithParam<ExitCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session->Ok()) << "Xvfb with trayer did not start";
        ASSERT_FALSE(service->HostPort().empty()) << "the weather service did not start";
    }
    void TearDown() override
    {
        service->Control("/__control/faults/clear");
        session->StopAllPrograms();
    }
};

} // namespace

TEST_P(ExitX11Test, EndsWithinSecondsAndSaves)
{
    const ExitCase& c = GetParam();
    ExitFixture f;
    const bool boxAtStart = c.enter == WaitForBoxAtStart;
    f.Prepare(c.settings, boxAtStart);
    ASSERT_TRUE(f.Start(!boxAtStart)) << "no tray icon";
    if (c.enter) {
        c.enter(f);
        if (HasFatalFailure())
            return;
    }
    session->SaveScreenshot(
        QStringLiteral(NIMBREL_SCREENSHOT_DIR "/exit_%1.png").arg(QString::fromLatin1(c.name)));
    // Whatever is on disk now was saved before; the file must come back at the end.
    ASSERT_TRUE(QFile::remove(f.IniPath()));

    QProcess* program = f.Program();
    const bool requestsRunning = HelpersRunning(f.Folder()) > 0;
    if (c.signal != 0)
        ::kill(static_cast<pid_t>(program->processId()), c.signal);
    else
        f.MenuCommand(kExit);

    ASSERT_TRUE(program->waitForFinished(3000)) << "still running 3 s after the request to end";
    // A request cut short by the end goes with the program: its helper does not wait out
    // the slow service. (Elsewhere a helper may still be there for a second after its last
    // answer.)
    if (c.enter == StartSlowDownloads || c.enter == StartSlowSearch) {
        EXPECT_TRUE(requestsRunning) << "no HTTP helper was running at the end";
    }
    EXPECT_TRUE(XSession::WaitUntil(
        "no HTTP helper outlives the program", [&] { return HelpersRunning(f.Folder()) == 0; },
        2000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    QFile ini(f.IniPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly)) << "data.ini was not saved at exit";
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("[Settings]")) << text.left(200).constData();
    EXPECT_TRUE(text.contains("Link=USNY0017")) << "the forecast city was not saved";
}

INSTANTIATE_TEST_SUITE_P(States, ExitX11Test, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) {
                             return std::string(info.param.name);
                         });

namespace {

class ProgramX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session->Ok()) << "Xvfb with trayer did not start";
        ASSERT_FALSE(service->HostPort().empty()) << "the weather service did not start";
        f.Prepare("");
        // A temporary folder shared by all users, as /tmp is, and a private runtime folder.
        shared = session->TempDir() + QStringLiteral("/shared%1").arg(++counter);
        runtime = session->TempDir() + QStringLiteral("/runtime%1").arg(counter);
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_TRUE(QDir().mkpath(runtime));
        ::chmod(QFile::encodeName(shared).constData(), 01777);
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
    }
    void TearDown() override { session->StopAllPrograms(); }

    QProcess* StartWith(const QStringList& env) { return session->StartProgram(f.Folder(), env); }
    bool WaitForTrayIcon()
    {
        return XSession::WaitFor([] { return FindTrayIcon(session->Screenshot()).has_value(); },
                                 10000);
    }
    static QString OldName(const QString& tmp)
    {
        return tmp + QStringLiteral("/NimbrelMutex-%1").arg(::getuid());
    }

    static inline int counter = 0;
    ExitFixture f;
    QString shared;
    QString runtime;
};

} // namespace

TEST_F(ProgramX11Test, AListenerAtTheOldSocketNameInTheSharedFolderDoesNotEndTheProgram)
{
    // Someone else listens first where the socket used to be.
    QLocalServer other;
    ASSERT_TRUE(other.listen(OldName(shared)));
    QProcess* program = StartWith(
        {QStringLiteral("TMPDIR=") + shared, QStringLiteral("XDG_RUNTIME_DIR=") + runtime});
    EXPECT_TRUE(WaitForTrayIcon());
    EXPECT_EQ(program->state(), QProcess::Running) << "the program ended at once";
    QCoreApplication::processEvents();
    EXPECT_FALSE(other.hasPendingConnections()) << "the program talked to the other listener";
    EXPECT_TRUE(QFileInfo::exists(OldName(runtime)));
    EXPECT_EQ(session->StopProgram(program), 0);
}

TEST_F(ProgramX11Test, WithoutARuntimeFolderTheSocketIsInAPrivateFolderOfOurs)
{
    const QStringList env = {QStringLiteral("TMPDIR=") + shared,
                             QStringLiteral("XDG_RUNTIME_DIR=")};
    QProcess* first = StartWith(env);
    ASSERT_TRUE(WaitForTrayIcon());
    const QString own = shared + QStringLiteral("/nimbrel-%1").arg(::getuid());
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo::exists(OldName(own)));
    EXPECT_FALSE(QFileInfo::exists(OldName(shared)));

    // A second start finds the first there, and ends.
    QProcess* second = StartWith(env);
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(ExitFixture::WaitForWindow(QStringLiteral("fmHint")))
        << "the first instance did not show its window";
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(session->StopProgram(first), 0);
}

// A first instance that is stopped (SIGSTOP) cannot answer, but it still holds the lock: a
// second start ends instead of taking its place, and so do two starts at the same moment.
TEST_F(ProgramX11Test, AStoppedFirstInstanceIsNotTakenOver)
{
    const QStringList env = {QStringLiteral("XDG_RUNTIME_DIR=") + runtime};
    QProcess* first = StartWith(env);
    ASSERT_TRUE(WaitForTrayIcon());
    const pid_t pid = static_cast<pid_t>(first->processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QProcess* second = StartWith(env);
    QProcess* third = StartWith(env);
    EXPECT_TRUE(second->waitForFinished(10000)) << "a second instance runs";
    EXPECT_TRUE(third->waitForFinished(10000)) << "a third instance runs";
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(third->exitCode(), 0);
    ::kill(pid, SIGCONT);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(session->StopProgram(first), 0);
}

TEST_F(ProgramX11Test, TemporaryFilesOfKilledSavesGoAtStartButNotInASecondInstance)
{
    auto leave = [&](const char* name) {
        QFile file(f.Folder() + QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Settings]\r\nFirstRun=0\r\n");
        file.close();
        // As old as a killed save's: one of a moment ago may be a save under way.
        const timespec times[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file.fileName()).constData(), times, 0),
                  0);
        return file.fileName();
    };
    const QString first = leave("data.ini.tmp-Ab12Cd");
    QProcess* program = session->StartProgram(f.Folder());
    ASSERT_TRUE(WaitForTrayIcon());
    EXPECT_FALSE(QFileInfo::exists(first)) << "a stale temporary file was kept";

    // A second start while the first runs leaves them to the first.
    const QString second = leave("data.ini.tmp-Ef34Gh");
    QProcess* again = session->StartProgram(f.Folder());
    ASSERT_TRUE(again->waitForFinished(10000));
    EXPECT_TRUE(QFileInfo::exists(second)) << "a second instance removed a temporary file";
    EXPECT_EQ(session->StopProgram(program), 0);
}

// The city windows ask to be left off the taskbar, and their frame has no close button.
TEST_F(ProgramX11Test, CityWindowsHaveNoTaskbarEntryAndNoCloseButton)
{
    ASSERT_TRUE(f.Start());
    auto check = [](const QString& title) {
        SCOPED_TRACE(title.toStdString());
        const QStringList ids = session->FindWindows(title, true);
        ASSERT_FALSE(ids.isEmpty());
        const QString props =
            session->Run(QStringLiteral("xprop"),
                         {QStringLiteral("-id"), ids.first(), QStringLiteral("_NET_WM_STATE"),
                          QStringLiteral("_MOTIF_WM_HINTS")});
        EXPECT_TRUE(props.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")))
            << props.toStdString();
        // flags, functions, decorations, ...: the functions are given, close not among them.
        const QString motif =
            props.section(QStringLiteral("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = "), 1)
                .section('\n', 0, 0);
        const QStringList values = motif.split(QStringLiteral(", "));
        ASSERT_GE(values.size(), 2) << props.toStdString();
        bool ok1 = false;
        bool ok2 = false;
        const uint flags = values[0].toUInt(&ok1, 0);
        const uint functions = values[1].toUInt(&ok2, 0);
        ASSERT_TRUE(ok1 && ok2) << motif.toStdString();
        EXPECT_TRUE(flags & 1u) << "no functions given";
        EXPECT_FALSE(functions & 0x21u)
            << "the window manager may close it: " << motif.toStdString();
    };
    OpenCitySearch(f);
    if (HasFatalFailure())
        return;
    check(Title("Forecast cities"));
    check(Title("Find a city"));
}

int main(int argc, char** argv)
{
    WeatherServiceProcess weather;
    service = &weather;
    return RunTestsInXSession(argc, argv, session);
}
