// Warnings and rain soon on a desktop: the program on Xvfb with trayer, the weather service's
// demo answers, and a session bus of the test's own on which the test plays the desktop's
// notification service and records what it is told.

#include "app/download/download_address.h"
#include "forecast/warnings.h"
#include "tests/support/weather_service_process.h"
#include "tests/support/x_session.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QVariantMap>
#include <gtest/gtest.h>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

XSession* session = nullptr;

struct Told
{
    QString summary;
    QString body;
    int urgency = -1;
    QStringList actions;
};

// org.freedesktop.Notifications as a desktop offers it, recording every Notify.
class Notifications : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit Notifications(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    QList<Told> told;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int)
    {
        told.append(
            Told{summary, body, hints.value(QStringLiteral("urgency"), -1).toInt(), actions});
        return static_cast<uint>(told.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
    void CloseNotification(uint) {}

signals:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);
};

// A session bus of the test's own; the program gets its address.
class PrivateBus
{
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            return;
        address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }
    QString address;

private:
    QProcess m_daemon;
};

// What was told, one line each, for failure messages.
std::string Lines(const QList<Told>& told)
{
    std::string text;
    for (const Told& t : told)
        text += (t.summary + QStringLiteral(" | ") + t.body).toStdString() + "\n";
    return text;
}

// Rain soon is told under the city's bare name; warnings name their event first.
int RainTold(const QList<Told>& told, const QString& city)
{
    int n = 0;
    for (const Told& t : told)
        if (t.summary == city)
            ++n;
    return n;
}

int Count(const QList<Told>& told, const QString& part)
{
    int n = 0;
    for (const Told& t : told)
        if (t.summary.contains(part) || t.body.contains(part))
            ++n;
    return n;
}

// How many requests of a path the service logged.
int Requests(const QString& log, const char* path)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<int>(f.readAll().count(path));
}

bool Near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

// Pixels of `area` close to `colour`.
int PixelsLike(const QImage& image, const QRect& area, QColor colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Near(QColor(image.pixel(x, y)), colour))
                ++n;
    return n;
}

class WarningsX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session->Ok()) << "Xvfb with trayer did not start";
        ASSERT_FALSE(m_bus.address.isEmpty()) << "dbus-daemon did not start";
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_bus.address, QStringLiteral("warnings-test")));
        ASSERT_TRUE(m_connection->isConnected());
        m_notifications = new Notifications(&m_root);
        ASSERT_TRUE(m_connection->registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                                 &m_root));
        ASSERT_TRUE(m_connection->registerService(QStringLiteral("org.freedesktop.Notifications")));
        // The service's clock stands at this moment: the program's real clock then agrees
        // with it on what is soon and what has ended.
        m_service = std::make_unique<WeatherServiceProcess>(QStringList{
            QStringLiteral("--now"),
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            QStringLiteral("--log"), Log()});
        ASSERT_FALSE(m_service->HostPort().empty()) << "the weather service did not start";
        m_folder = XSession::MakeProgramFolder(session->TempDir(), NIMBREL_PROGRAM_DIR);
        QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
    }
    void TearDown() override
    {
        session->StopAllPrograms();
        if (m_connection) {
            m_connection->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            QDBusConnection::disconnectFromBus(QStringLiteral("warnings-test"));
        }
    }

    QString Log() const { return session->TempDir() + QStringLiteral("/warnings-service.log"); }

    // Tromso (a red warning all day) chosen, New York beside it; rain soon as asked. `cities`:
    // other [CityInfoN] sections instead.
    void WriteIni(bool rainSoon, int lastCity, const std::string& cities = {})
    {
        const std::string host = m_service->HostPort();
        std::string ini =
            "[Settings]\r\nFirstRun=0\r\nLastSite=1\r\nRefreshOnStart=0\r\nLastCity=" +
            std::to_string(lastCity) + "\r\n[Services]\r\n";
        for (const char* key :
             {"HostAFeed", "HostAWeb", "HostWFeed", "HostG", "HostASearch", "HostWSearch"})
            ini += std::string(key) + "=" + host + "\r\n";
        ini += "[Warnings]\r\nWarnings=1\r\nLowestLevel=2\r\nIconMark=1\r\nRainSoon=" +
               std::string(rainSoon ? "1" : "0") + "\r\nRainAhead=60\r\n";
        const std::string list =
            !cities.empty()
                ? cities
                : "[CityInfo0]\r\nCity=Tromso\r\nBoundary=Norway\r\nLink=NOXX0030\r\nSite=W\r\n"
                  "[CityInfo1]\r\nCity=New York\r\nBoundary=NY\r\nLink=USNY0017\r\nSite=W\r\n"
                  "[CityInfo2]\r\nCity=Oslo\r\nBoundary=Norway\r\nLink=NOXX0014\r\nSite=W\r\n";
        const qsizetype count = QString::fromStdString(list).count(QStringLiteral("[CityInfo"));
        ini += "[CityInfos]\r\nCount=" + std::to_string(count) + "\r\n" + list;
        QFile f(m_folder + QStringLiteral("data.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini.data(), qint64(ini.size()));
    }

    QProcess* Start()
    {
        return session->StartProgram(m_folder,
                                     {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_bus.address});
    }

    // "Refresh all cities" from the tray icon's menu: a refresh round, warnings included.
    void RefreshAll(QRect icon, const QProcess* program)
    {
        // Pointing at the icon opens the forecast window first; the menu comes beside it.
        session->MovePointer(icon.center());
        ASSERT_TRUE(XSession::WaitUntil("the forecast window opens", [] {
            return session->VisibleWindow(QStringLiteral("fmHint")).has_value();
        }));
        const QStringList windows = session->FindWindowsOfProcess(program->processId(), true);
        session->Click(3);
        ASSERT_TRUE(XSession::WaitUntil("the tray menu shows", [&] {
            return session->FindWindowsOfProcess(program->processId(), true).size() >
                   windows.size();
        }));
        const QRect screen(QPoint(0, 0), session->ScreenSize());
        ASSERT_TRUE(session->WaitUntilSteady("the tray menu is drawn", screen));
        // Settings, the settings window, then (past a separator) the refresh of all cities.
        session->Run(QStringLiteral("xdotool"),
                     {QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                      QStringLiteral("Down"), QStringLiteral("Return")});
        session->MovePointer(QPoint(10, 10));
    }

    // Points at the icon until the forecast window opens, one strip taller than without one.
    void OpenForecastWindowWithStrip(QRect icon, std::optional<QRect>& window)
    {
        session->MovePointer(icon.center());
        ASSERT_TRUE(XSession::WaitUntil(
            "the forecast window opens",
            [&] { return (window = session->VisibleWindow(QStringLiteral("fmHint"))).has_value(); },
            3000));
        EXPECT_EQ(window->height(), 235 + 18);
    }

    // The program keeps what it told in data.ini when it ends.
    void Stop(QProcess* program) { ASSERT_EQ(session->StopProgram(program), 0); }

    void Save(const QImage& image, const char* name)
    {
        image.save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/") + QString::fromLatin1(name));
    }

    PrivateBus m_bus;
    QObject m_root;
    Notifications* m_notifications = nullptr;
    std::unique_ptr<QDBusConnection> m_connection;
    std::unique_ptr<WeatherServiceProcess> m_service;
    QString m_folder;
};

} // namespace

TEST_F(WarningsX11Test, AWarningIsToldOnceShownInTheWindowAndMarkedOnTheIcon)
{
    WriteIni(false, 0);
    QProcess* program = Start();
    const QList<Told>& told = m_notifications->told;
    ASSERT_TRUE(XSession::WaitUntil(
        "Tromso's storm and New York's warning are told",
        [&] {
            return Count(told, QStringLiteral("Tromso")) >= 1 &&
                   Count(told, QStringLiteral("New York")) >= 1;
        },
        15000));
    int storm = -1;
    for (int i = 0; i < told.size(); ++i)
        if (told[i].summary.contains(QStringLiteral("Tromso")))
            storm = i;
    ASSERT_GE(storm, 0);
    EXPECT_EQ(told[storm].urgency, 2) << "a red warning is critical";
    EXPECT_TRUE(told[storm].actions.contains(QStringLiteral("default")));
    EXPECT_EQ(Count(told, QStringLiteral("Tromso")), 1);
    // The Wind Advisory (level 1) is below the lowest level told.
    EXPECT_EQ(Count(told, QStringLiteral("Wind Advisory")), 0);

    // The icon carries the red mark in its top right corner; the temperature is still there.
    const auto icon = session->WaitForTrayIcon();
    ASSERT_TRUE(icon);
    const QRect corner(icon->right() - 4, icon->top() + 1, 3, 3);
    QImage shot;
    ASSERT_TRUE(XSession::WaitUntil(
        "the mark is drawn",
        [&] {
            shot = session->Screenshot();
            return PixelsLike(shot, corner, QColor::fromRgb(WarningRgb(4))) >= 3;
        },
        5000));
    Save(shot.copy(icon->adjusted(-24, -8, 24, 8))
             .scaled(QSize(icon->width() + 48, icon->height() + 16) * 6),
         "warnings_icon_mark.png");

    // The forecast window shows the strip in the warning's colour under its header.
    std::optional<QRect> window;
    OpenForecastWindowWithStrip(*icon, window);
    ASSERT_TRUE(window);
    const QRect strip(window->left() + 40, window->top() + 1 + 26, 120, 12);
    ASSERT_TRUE(XSession::WaitUntil(
        "the strip is drawn",
        [&] {
            shot = session->Screenshot();
            return PixelsLike(shot, strip, QColor::fromRgb(WarningRgb(4))) > 200;
        },
        3000));
    Save(shot.copy(window->adjusted(-4, -4, 4, 4)), "warnings_strip.png");
    session->MovePointer(QPoint(10, 10));

    // A restart tells nothing again, and shows the same.
    const int before = told.size();
    const int asked = Requests(Log(), "/nimbrel/warnings");
    Stop(program);
    program = Start();
    ASSERT_TRUE(XSession::WaitUntil(
        "the restarted program asks again",
        [&] { return Requests(Log(), "/nimbrel/warnings") >= asked + 3; }, 15000));
    XSession::WaitFor([] { return false; }, 1500);
    EXPECT_EQ(told.size(), before);
    EXPECT_TRUE(XSession::WaitFor(
        [&] {
            return PixelsLike(session->Screenshot(), corner, QColor::fromRgb(WarningRgb(4))) >= 3;
        },
        5000));
    Stop(program);
}

// The demo's day moves on: New York's watch is updated to a warning at 12:00 and Berlin's ice
// ends at 21:00. The day is tomorrow, so that on the program's own clock nothing has ended
// before the service says so.
TEST_F(WarningsX11Test, AnUpdateIsToldAgainAndAnEndClearsTheStripAndTheMark)
{
    const QString day = QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    const auto setClock = [&](const char* time) {
        const std::string answer =
            m_service->Control("/__control/clock?now=" + day.toStdString() + "%20" + time);
        ASSERT_NE(answer.find(time), std::string::npos) << answer;
    };
    setClock("09:00");
    WriteIni(false, 0,
             "[CityInfo0]\r\nCity=Berlin\r\nBoundary=Germany\r\nLink=GMXX0015\r\n"
             "Site=W\r\n[CityInfo1]\r\nCity=New York\r\nBoundary=NY\r\n"
             "Link=USNY0017\r\nSite=W\r\n");
    QProcess* program = Start();
    const QList<Told>& told = m_notifications->told;
    ASSERT_TRUE(XSession::WaitUntil(
        "Berlin's ice and New York's watch are told",
        [&] {
            return Count(told, QStringLiteral("Berlin")) >= 1 &&
                   Count(told, QStringLiteral("Winter Storm Watch")) >= 1;
        },
        15000))
        << Lines(told);
    const QColor yellow = QColor::fromRgb(WarningRgb(2));
    const auto icon = session->WaitForTrayIcon();
    ASSERT_TRUE(icon);
    const QRect corner(icon->right() - 4, icon->top() + 1, 3, 3);
    const QRect iconArea = icon->adjusted(-24, -8, 24, 8);
    const QSize zoomed = QSize(icon->width() + 48, icon->height() + 16) * 6;
    QImage shot;
    ASSERT_TRUE(XSession::WaitUntil(
        "the yellow mark is drawn",
        [&] { return PixelsLike(session->Screenshot(), corner, yellow) >= 3; }, 5000));

    // The issuer updates the watch to a warning of a higher level: told again, once. Berlin's
    // ice, unchanged, is not.
    setClock("12:30");
    int asked = Requests(Log(), "/nimbrel/warnings");
    RefreshAll(*icon, program);
    ASSERT_TRUE(XSession::WaitUntil(
        "the update is told",
        [&] { return Count(told, QStringLiteral("Winter Storm Warning")) >= 1; }, 15000))
        << Lines(told);
    ASSERT_TRUE(XSession::WaitUntil(
        "both cities are asked again",
        [&] { return Requests(Log(), "/nimbrel/warnings") >= asked + 2; }, 5000));
    for (const Told& t : told) {
        if (t.summary.contains(QStringLiteral("Winter Storm Warning"))) {
            EXPECT_EQ(t.urgency, 1) << "an orange warning is of normal urgency";
        }
    }

    // The forecast window shows Berlin's strip until the ice ends.
    std::optional<QRect> window;
    OpenForecastWindowWithStrip(*icon, window);
    ASSERT_TRUE(window);
    const QRect strip(window->left() + 40, window->top() + 1 + 26, 120, 12);
    shot = session->Screenshot();
    EXPECT_GT(PixelsLike(shot, strip, yellow), 200);
    // By now the icon shows the temperature beside the mark.
    EXPECT_GE(PixelsLike(shot, corner, yellow), 3);
    Save(shot.copy(iconArea).scaled(zoomed), "warnings_icon_yellow_mark.png");
    session->MovePointer(QPoint(10, 10));

    // 21:30: the ice has ended; the next answer no longer lists it, and strip and mark go.
    setClock("21:30");
    asked = Requests(Log(), "/nimbrel/warnings");
    RefreshAll(*icon, program);
    ASSERT_TRUE(XSession::WaitUntil(
        "the mark is gone",
        [&] {
            shot = session->Screenshot();
            return Requests(Log(), "/nimbrel/warnings") >= asked + 2 &&
                   PixelsLike(shot, corner, yellow) == 0;
        },
        15000));
    Save(shot.copy(iconArea).scaled(zoomed), "warnings_icon_no_mark.png");
    session->MovePointer(icon->center());
    ASSERT_TRUE(XSession::WaitUntil(
        "the forecast window opens without the strip",
        [&] {
            window = session->VisibleWindow(QStringLiteral("fmHint"));
            return window && window->height() == 235;
        },
        3000));
    EXPECT_EQ(PixelsLike(session->Screenshot(),
                         QRect(window->left() + 40, window->top() + 27, 120, 12), yellow),
              0);
    Save(session->Screenshot().copy(window->adjusted(-4, -4, 4, 4)), "warnings_no_strip.png");
    session->MovePointer(QPoint(10, 10));

    EXPECT_EQ(Count(told, QStringLiteral("Berlin")), 1) << Lines(told);
    EXPECT_EQ(Count(told, QStringLiteral("Winter Storm")), 2) << Lines(told);
    Stop(program);
}

TEST_F(WarningsX11Test, RainSoonIsToldOncePerShower)
{
    // Oslo chosen: the demo's rain starts 25 minutes after its clock's 5-minute step.
    WriteIni(true, 2);
    QProcess* program = Start();
    const QList<Told>& told = m_notifications->told;
    if (!XSession::WaitFor([&] { return RainTold(told, QStringLiteral("Oslo")) >= 1; }, 15000)) {
        FAIL() << "rain soon was not told; told:\n"
               << Lines(told) << Requests(Log(), "/nimbrel/soon") << " rain requests; Error.log: "
               << session->Run(QStringLiteral("cat"), {m_folder + QStringLiteral("Error.log")})
                      .toStdString();
    }
    int rain = -1;
    for (int i = 0; i < told.size(); ++i)
        if (told[i].summary == QStringLiteral("Oslo"))
            rain = i;
    // "Rain from 17:05 (in 24 min)" in the language in use: the start's clock and the minutes.
    EXPECT_TRUE(told[rain].body.contains(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d.*2\\d"))))
        << told[rain].body.toStdString();
    EXPECT_EQ(told[rain].urgency, 0);

    const int asked = Requests(Log(), "/nimbrel/soon");
    Stop(program);
    program = Start();
    ASSERT_TRUE(XSession::WaitUntil(
        "the restarted program asks again",
        [&] { return Requests(Log(), "/nimbrel/soon") > asked; }, 15000));
    XSession::WaitFor([] { return false; }, 1500);
    EXPECT_EQ(RainTold(told, QStringLiteral("Oslo")), 1) << Lines(told);
    Stop(program);
}

int main(int argc, char** argv)
{
    return RunTestsInXSession(argc, argv, session);
}

#include "warnings_x11_test.moc"
