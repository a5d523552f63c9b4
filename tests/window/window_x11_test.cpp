// The forecast window on a real X server: hovering the tray icon opens it at the anchor with
// the cached forecast and its pictures; the header opens the hourly view, which fills from
// the local weather service; an hour label opens the hour choice above it.

#include "cities/settings/settings.h"
#include "tests/support/program_start.h"
#include "tests/support/service_hosts.h"
#include "tests/support/weather_service_process.h"
#include "tests/support/x_session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

XSession* session = nullptr;

const QColor kBack(255, 255, 202); // the default back colour of the window

// The local weather service on a free port, for the whole suite.
WeatherServiceProcess* service = nullptr;

// How many pixels of a rectangle differ from the back colour.
int Ink(const QImage& image, const QRect& area)
{
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (QColor(image.pixel(x, y)) != kBack)
                ++ink;
    return ink;
}

class WindowX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session->Ok()) << "Xvfb with trayer did not start";
        ASSERT_FALSE(service->HostPort().empty()) << "the weather service did not start";
        m_folder = XSession::MakeProgramFolder(session->TempDir(), NIMBREL_PROGRAM_DIR);
        QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
    }
    void TearDown() override { session->StopAllPrograms(); }

    // A city of service W whose daily document was fetched from the service beforehand.
    void WriteIni(const std::string& settingsLines)
    {
        ServiceHosts hosts = Settings::DefaultServiceHosts();
        UseOneHostForAllServices(hosts, service->HostPort());
        FetchedDocument daily;
        ASSERT_NO_FATAL_FAILURE(FetchNewYorkDaily(hosts, daily));
        ASSERT_NE(daily.Body.find(daily.EndMarker), std::string::npos);

        const std::string ini = NewYorkIni(
            {"FirstRun=0", "LastCity=0", "LastSite=1", "RefreshOnStart=0", settingsLines}, hosts,
            daily.Body);
        QFile f(m_folder + QStringLiteral("data.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini.data(), qint64(ini.size()));
    }

    std::optional<QRect> VisibleWindow(const QString& title)
    {
        // The hour choice carries its caption in the language chosen (English by default).
        const QString pattern = title == QStringLiteral("Выбор часа")
                                    ? QStringLiteral("(Выбор часа|Choose the hour)")
                                    : title;
        return session->VisibleWindow(pattern);
    }

    void Save(const QImage& image, const char* name)
    {
        image.save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/") + QString::fromLatin1(name));
    }

    QString m_folder;
};

} // namespace

TEST_F(WindowX11Test, HoverShowsTheForecastAndTheHeaderOpensTheHourlyView)
{
    WriteIni("ShowDays=3");
    session->StartProgram(m_folder);
    const auto icon = session->WaitForTrayIcon();
    ASSERT_TRUE(icon);

    session->MovePointer(icon->center());
    std::optional<QRect> window;
    ASSERT_TRUE(
        XSession::WaitFor([&] { return (window = VisibleWindow("fmHint")).has_value(); }, 3000))
        << "resting on the tray icon opens the window";
    EXPECT_EQ(window->size(), QSize(226, 235));
    EXPECT_EQ(window->right(), session->WorkArea().right() - 2);
    EXPECT_EQ(window->bottom(), session->WorkArea().bottom() - 2);

    // The cached forecast: both pictures of every visible column drawn, texts under them.
    QImage shot;
    EXPECT_TRUE(session->WaitUntilSteady("the forecast is drawn", *window, &shot));
    Save(shot, "forecast_window.png");
    const QPoint client(1, 1);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const QPoint column = client + QPoint(8 + 72 * (n - 1), 24);
        EXPECT_GT(Colours(shot, QRect(column + QPoint(0, 20), QSize(64, 40))), 8) << "day picture";
        EXPECT_GT(Colours(shot, QRect(column + QPoint(0, 68), QSize(64, 40))), 8)
            << "night picture";
        EXPECT_GT(Ink(shot, QRect(column + QPoint(0, 116), QSize(64, 60))), 40) << "texts";
    }
    EXPECT_GT(Ink(shot, QRect(client + QPoint(5, 4), QSize(150, 14))), 40) << "header text";

    // Clicking locks it and the header opens the hourly view, which the service fills.
    const QPoint header = window->topLeft() + client + QPoint(20, 10);
    session->MovePointer(header);
    session->Click(1);
    const QRect firstPicture(client + QPoint(28, 24 + 3), QSize(32, 20));
    EXPECT_TRUE(XSession::WaitFor(
        [&] {
            shot = session->Screenshot().copy(*window);
            return Colours(shot, firstPicture) > 6;
        },
        5000))
        << "the hourly rows get their pictures from the downloaded forecast";
    EXPECT_TRUE(session->WaitUntilSteady("the hourly rows are drawn", *window, &shot));
    Save(shot, "hourly_view.png");
    for (int row = 1; row <= 8; ++row) {
        const int y = 24 + 3 + 22 * (row - 1);
        EXPECT_GT(Ink(shot, QRect(client + QPoint(4, y), QSize(18, 20))), 10) << "hour " << row;
        EXPECT_GT(Ink(shot, QRect(client + QPoint(60, y), QSize(160, 20))), 30) << "row " << row;
    }

    // The pointer leaves: the window was locked by the click and stays.
    session->MovePointer(QPoint(100, 100));
    XSession::Pause("longer than a beat of the hide timer, which must not hide a locked window",
                    1500);
    EXPECT_TRUE(VisibleWindow("fmHint").has_value());

    // The last hour label opens the hour choice; at the bottom of the screen it goes above.
    const QPoint lastHour = window->topLeft() + client + QPoint(4 + 12, 24 + 3 + 22 * 7 + 10);
    session->MovePointer(lastHour);
    session->Click(1);
    std::optional<QRect> pick;
    ASSERT_TRUE(XSession::WaitFor(
        [&] { return (pick = VisibleWindow(QStringLiteral("Выбор часа"))).has_value(); }, 3000));
    EXPECT_TRUE(session->WaitUntilSteady("the hour choice is drawn", *pick));
    Save(session->Screenshot(), "hour_pick.png");
    EXPECT_LE(pick->bottom(), window->top() + 1 + 24 + 3 + 22 * 7 + 2)
        << "above the label, inside the work area";
    EXPECT_LE(pick->right(), session->WorkArea().right());

    // Escape leaves it without asking anything.
    session->Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(
        XSession::WaitFor([&] { return !VisibleWindow(QStringLiteral("Выбор часа")); }, 3000));

    // Again, and this time another day or hour is chosen: the rows come anew from the service.
    const QImage before = session->Screenshot().copy(*window);
    service->Control("/__control/log/clear");
    session->MovePointer(lastHour);
    session->Click(1);
    ASSERT_TRUE(XSession::WaitFor(
        [&] { return (pick = VisibleWindow(QStringLiteral("Выбор часа"))).has_value(); }, 3000));
    EXPECT_TRUE(session->WaitUntilSteady("the hour choice is drawn", *pick));
    session->Run(QStringLiteral("xdotool"),
                 {QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
    ASSERT_TRUE(
        XSession::WaitFor([&] { return !VisibleWindow(QStringLiteral("Выбор часа")); }, 3000));
    EXPECT_TRUE(XSession::WaitFor(
        [&] { return service->Control("/__control/log").find("hbhf=") != std::string::npos; },
        5000))
        << "the chosen hours are asked of the service";
    EXPECT_TRUE(XSession::WaitUntil("the rows show the chosen hours",
                                    [&] { return session->Screenshot().copy(*window) != before; }));
    QImage after;
    EXPECT_TRUE(session->WaitUntilSteady("the chosen hours are drawn", *window, &after));
    Save(after, "hourly_chosen.png");
    EXPECT_NE(before, after) << "the rows show the chosen hours";

    // Back to the days.
    session->MovePointer(header);
    session->Click(1);
    EXPECT_TRUE(XSession::WaitUntil("the first day's picture is drawn again", [&] {
        shot = session->Screenshot().copy(*window);
        return Colours(shot, QRect(client + QPoint(8, 24 + 20), QSize(64, 40))) > 8;
    }));
}

TEST_F(WindowX11Test, NineColumnsAfterPagingTwice)
{
    WriteIni("ShowDays=3");
    session->StartProgram(m_folder);
    const auto icon = session->WaitForTrayIcon();
    ASSERT_TRUE(icon);
    session->MovePointer(icon->center());
    session->Click(1);
    std::optional<QRect> window;
    ASSERT_TRUE(
        XSession::WaitFor([&] { return (window = VisibleWindow("fmHint")).has_value(); }, 3000));
    // btRight, then btRight2, each in the middle of its strip.
    for (int strip : {216, 432}) {
        session->MovePointer(window->topLeft() + QPoint(1 + strip + 4, 1 + 24 + 100));
        session->Click(1);
        ASSERT_TRUE(XSession::WaitFor(
            [&] {
                window = VisibleWindow("fmHint");
                return window && window->width() == (strip == 216 ? 442 : 658);
            },
            3000))
            << "paging from the strip at " << strip;
    }
    EXPECT_EQ(window->right(), session->WorkArea().right() - 2);
    session->MovePointer(QPoint(100, 100));
    QImage shot;
    EXPECT_TRUE(session->WaitUntilSteady("the nine columns are drawn", *window, &shot));
    Save(shot, "nine_columns.png");
    for (int n = 1; n <= 9; ++n)
        EXPECT_GT(Colours(shot, QRect(QPoint(1 + 8 + 72 * (n - 1), 1 + 24 + 20), QSize(64, 40))), 8)
            << "column " << n;
}

TEST_F(WindowX11Test, SwitchingToRussianInTheSettingsChangesTheWindowsAndTheMenu)
{
    WriteIni("Language=english.lng");
    QProcess* program = session->StartProgram(m_folder);
    const auto icon = session->WaitForTrayIcon();
    ASSERT_TRUE(icon);
    auto key = [](const QStringList& keys) {
        session->Run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
    };

    // Opened by a click, the window stays while the settings are used.
    session->MovePointer(icon->center());
    session->Click(1);
    std::optional<QRect> window;
    ASSERT_TRUE(
        XSession::WaitFor([&] { return (window = VisibleWindow("fmHint")).has_value(); }, 3000));
    QImage english;
    EXPECT_TRUE(session->WaitUntilSteady("the English window is drawn", *window, &english));
    Save(english, "lang_english.png");

    // The next language after English is Русский.
    ASSERT_NO_FATAL_FAILURE(
        ChooseNextLanguageInSettings(*session, icon->center(), program->processId()));

    // The forecast window's header and dates are drawn in Russian now.
    ASSERT_TRUE(VisibleWindow("fmHint"));
    EXPECT_TRUE(XSession::WaitUntil("the window is drawn anew", [&] {
        return session->Screenshot().copy(*window) != english;
    }));
    QImage russian;
    EXPECT_TRUE(session->WaitUntilSteady("the Russian window is drawn", *window, &russian));
    Save(russian, "lang_russian.png");
    EXPECT_NE(english, russian);

    // The menu and the settings dialog speak Russian too.
    session->MovePointer(icon->center());
    const QStringList before = session->FindWindowsOfProcess(program->processId(), true);
    session->Click(3);
    ASSERT_TRUE(XSession::WaitUntil("the right click opens the menu", [&] {
        return session->FindWindowsOfProcess(program->processId(), true).size() > before.size();
    }));
    EXPECT_TRUE(
        session->WaitUntilSteady("the menu is drawn", QRect(QPoint(0, 0), session->ScreenSize())));
    session->SaveScreenshot(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/menu_russian.png"));
    key({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    EXPECT_TRUE(XSession::WaitFor(
        [&] { return VisibleWindow("Настройки( — Nimbrel)?").has_value(); }, 3000));

    EXPECT_EQ(session->StopProgram(program), 0);
    QFile ini(m_folder + QStringLiteral("data.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("Language=russian.lng"));
}

int main(int argc, char** argv)
{
    WeatherServiceProcess weather;
    service = &weather;
    return RunTestsInXSession(argc, argv, session);
}
