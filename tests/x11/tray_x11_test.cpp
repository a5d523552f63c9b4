#include "window_kit/fonts.h"
#include "app/tray/tray_icon.h"
#include "app/tray/tray_icon_painter.h"
#include "cities/settings/settings.h"
#include "tests/support/x_session.h"
#include "tests/x11/x11_suite.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

class TrayX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_session = session;
        ASSERT_TRUE(m_session->Ok()) << "Xvfb with trayer did not start";
        m_folder = XSession::MakeProgramFolder(m_session->TempDir(), NIMBREL_PROGRAM_DIR);
        WriteIni("[Settings]\r\nFirstRun=0\r\n");
    }

    void WriteIni(const QByteArray& text)
    {
        QFile f(m_folder + QStringLiteral("data.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    std::optional<QRect> WaitForTrayIcon()
    {
        std::optional<QRect> icon;
        XSession::WaitFor(
            [&] { return (icon = FindTrayIcon(m_session->Screenshot())).has_value(); }, 10000);
        return icon;
    }

    void TearDown() override { m_session->StopAllPrograms(); }

    XSession* m_session = nullptr;
    QString m_folder;
};

} // namespace

TEST_F(TrayX11Test, TrayIconAppearsInTheTrayShowingANeutralMarkWithoutACity)
{
    QProcess* program = m_session->StartProgram(m_folder);
    const auto icon = WaitForTrayIcon();
    ASSERT_TRUE(icon) << "no tray icon with a navy frame on the screen";
    QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
    m_session->SaveScreenshot(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/tray.png"));

    // Inside trayer's strip at the bottom right.
    EXPECT_GT(icon->left(), 1024 - 64);
    EXPECT_GT(icon->top(), 768 - 24 - 1);

    // With no city no temperature is made up: the icon the program paints for the neutral
    // mark with the default look, the same frame and background, and the same glyph. Glyph
    // placement may differ by a pixel between the program's and this process's font set-up,
    // so the ink is compared by shape.
    const QImage shown = m_session->Screenshot().copy(*icon);
    const Settings defaults;
    const QImage expected =
        PaintTrayIcon(NoTemperatureMark(), FontFromSpec(defaults.IconFont),
                      ToQColor(defaults.IconTextColor), ToQColor(defaults.IconBackColor));
    const QRgb back = expected.pixel(2, 2);
    auto inkBox = [back](const QImage& img) {
        QRect box;
        for (int y = 1; y < 15; ++y)
            for (int x = 1; x < 15; ++x)
                if (img.pixel(x, y) != back)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const QRect shownBox = inkBox(shown);
    const QRect expectedBox = inkBox(expected);
    ASSERT_EQ(shownBox.size(), expectedBox.size());
    EXPECT_LE(std::abs(shownBox.left() - expectedBox.left()), 1);
    EXPECT_LE(std::abs(shownBox.top() - expectedBox.top()), 1);
    for (int y = 0; y < shownBox.height(); ++y)
        for (int x = 0; x < shownBox.width(); ++x)
            EXPECT_EQ(shown.pixel(shownBox.topLeft() + QPoint(x, y)),
                      expected.pixel(expectedBox.topLeft() + QPoint(x, y)))
                << "ink differs at " << x << "," << y;
    EXPECT_EQ(shown.pixel(2, 2), back);

    // SIGTERM leaves through the Exit command's path, which writes data.ini.
    ASSERT_TRUE(QFile::remove(m_folder + QStringLiteral("data.ini")));
    EXPECT_EQ(m_session->StopProgram(program), 0);
    EXPECT_TRUE(QFile::exists(m_folder + QStringLiteral("data.ini")));
}

TEST_F(TrayX11Test, SecondStartShowsTheFirstInstancesWindowAndEnds)
{
    QProcess* first = m_session->StartProgram(m_folder);
    ASSERT_TRUE(WaitForTrayIcon());
    EXPECT_TRUE(m_session->FindWindows(QStringLiteral("fmHint"), true).isEmpty());

    QProcess* second = m_session->StartProgram(m_folder);
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(XSession::WaitFor(
        [&] { return !m_session->FindWindows(QStringLiteral("fmHint"), true).isEmpty(); }));

    // At the bottom right of the work area (above the tray), 2 pixels from its edges.
    const QString id = m_session->FindWindows(QStringLiteral("fmHint"), true).first();
    const auto geometry = m_session->WindowGeometry(id);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->right() + 1, 1024 - 2);
    EXPECT_EQ(geometry->bottom() + 1, 768 - 24 - 2);

    // A third start while the window is visible changes nothing and also ends.
    QProcess* third = m_session->StartProgram(m_folder);
    ASSERT_TRUE(third->waitForFinished(10000));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_EQ(m_session->FindWindows(QStringLiteral("fmHint"), true).size(), 1);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(m_session->StopProgram(first), 0);
}

TEST_F(TrayX11Test, SocketLeftByACrashedInstanceDoesNotBlockAStart)
{
    // A socket file nobody listens on, as a killed instance leaves it.
    const QString path = m_session->TempDir() + QStringLiteral("/NimbrelMutex-%1").arg(::getuid());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));

    QProcess* program = m_session->StartProgram(m_folder);
    EXPECT_TRUE(WaitForTrayIcon());
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_EQ(m_session->StopProgram(program), 0);
}

TEST_F(TrayX11Test, NoSocketPossibleStillStartsAsFirstInstance)
{
    QProcess* program = m_session->StartProgram(
        m_folder, {QStringLiteral("TMPDIR=/nonexistent/folder/for/sockets"),
                   QStringLiteral("XDG_RUNTIME_DIR=/nonexistent/folder/for/sockets")});
    EXPECT_TRUE(WaitForTrayIcon());
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_EQ(m_session->StopProgram(program), 0);
}

TEST_F(TrayX11Test, HoverShowsTheWindowAtTheAnchorAndLeavingHidesIt)
{
    m_session->StartProgram(m_folder);
    const auto icon = WaitForTrayIcon();
    ASSERT_TRUE(icon);
    auto visible = [&] {
        return !m_session->FindWindows(QStringLiteral("fmHint"), true).isEmpty();
    };

    // The show delay's timing (passing over sooner opens nothing) is checked offscreen;
    // here the pointer resting on the real icon opens the window at all.
    m_session->MovePointer(icon->center());
    ASSERT_TRUE(XSession::WaitUntil("resting on the icon opens the window", visible, 3000));
    const auto geometry =
        m_session->WindowGeometry(m_session->FindWindows(QStringLiteral("fmHint"), true).first());
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->right() + 1, 1024 - 2);
    EXPECT_EQ(geometry->bottom() + 1, 768 - 24 - 2);

    // Still on the icon: it stays. Away from both: it hides within the hide timer's beat.
    XSession::Pause("longer than a beat of the hide timer, which keeps the window while the "
                    "pointer rests on the icon",
                    1500);
    EXPECT_TRUE(visible());
    m_session->MovePointer(QPoint(100, 100));
    EXPECT_TRUE(XSession::WaitUntil(
        "leaving the icon hides the window", [&] { return !visible(); }, 4000));
}

TEST_F(TrayX11Test, ClickTogglesAndRightClickKeepsTheWindowBehindTheMenu)
{
    QProcess* program = m_session->StartProgram(m_folder);
    const auto icon = WaitForTrayIcon();
    ASSERT_TRUE(icon);
    auto visible = [&] {
        return !m_session->FindWindows(QStringLiteral("fmHint"), true).isEmpty();
    };

    m_session->MovePointer(icon->center());
    m_session->Click(1);
    ASSERT_TRUE(XSession::WaitFor(visible, 3000));
    // Opened by a click it stays, even with the pointer far away.
    m_session->MovePointer(QPoint(100, 100));
    XSession::Pause("two beats of the hide timer, which must not hide a window opened by a click",
                    2500);
    EXPECT_TRUE(visible());

    const auto iconAgain = WaitForTrayIcon();
    ASSERT_TRUE(iconAgain);
    if (*iconAgain != *icon)
        std::fprintf(stderr, "tray icon moved from %d,%d to %d,%d\n", icon->x(), icon->y(),
                     iconAgain->x(), iconAgain->y());
    m_session->MovePointer(iconAgain->center());
    m_session->Click(1);
    EXPECT_TRUE(XSession::WaitFor([&] { return !visible(); }, 3000));

    // Open again (past the double-click time, which a second press would make), then a
    // right click: the menu opens and the window stays locked.
    XSession::Pause("past the double-click interval, so the next press is a click of its own", 700);
    m_session->Click(1);
    ASSERT_TRUE(XSession::WaitUntil("a click opens the window again", visible, 3000));
    const QStringList before = m_session->FindWindowsOfProcess(program->processId(), true);
    m_session->Click(3);
    ASSERT_TRUE(XSession::WaitUntil("the right click opens the menu", [&] {
        return m_session->FindWindowsOfProcess(program->processId(), true).size() > before.size();
    }));
    EXPECT_TRUE(m_session->WaitUntilSteady("the menu is drawn",
                                           QRect(QPoint(0, 0), m_session->ScreenSize())));
    QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
    m_session->SaveScreenshot(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/menu.png"));
    m_session->MovePointer(QPoint(100, 100));
    XSession::Pause("two beats of the hide timer, which must not hide the window behind the menu",
                    2500);
    EXPECT_TRUE(visible());
}

TEST_F(TrayX11Test, IconDocksAgainIntoANewTrayAndHoverStillWorks)
{
    m_session->StartProgram(m_folder);
    ASSERT_TRUE(WaitForTrayIcon());

    ASSERT_TRUE(m_session->RestartTray());
    // Nothing of the icon is left where the old tray put it, and it shows in the new one.
    const auto icon = WaitForTrayIcon();
    ASSERT_TRUE(icon) << "the icon did not come back into the new tray";
    EXPECT_GT(icon->top(), 768 - 24 - 1);
    std::optional<QRect> settled = icon;
    ASSERT_TRUE(XSession::WaitUntil("the icon stays in one place in the new tray", [&] {
        const std::optional<QRect> now = FindTrayIcon(m_session->Screenshot());
        const bool same = now && now == settled;
        settled = now;
        return same;
    }));
    ASSERT_TRUE(settled);

    m_session->MovePointer(QPoint(100, 100));
    m_session->MovePointer(settled->center());
    EXPECT_TRUE(XSession::WaitFor(
        [&] { return !m_session->FindWindows(QStringLiteral("fmHint"), true).isEmpty(); }, 3000))
        << "hover opens the window over the icon in the new tray";
}

// The program makes its other windows and starts its refresh once the icon says it is on
// screen, so it must say so when the tray shows it, and only once.
TEST_F(TrayX11Test, TheIconTellsOnceThatItIsOnScreenWhenTheTrayShowsIt)
{
    const Settings defaults;
    TTrayIcon icon;
    icon.SetPicture(PaintTrayIcon(NoTemperatureMark(), FontFromSpec(defaults.IconFont),
                                  ToQColor(defaults.IconTextColor),
                                  ToQColor(defaults.IconBackColor)));
    int told = 0;
    std::optional<QRect> seenWhenTold;
    QObject::connect(&icon, &TTrayIcon::OnScreen, [&] {
        ++told;
        seenWhenTold = FindTrayIcon(m_session->Screenshot());
    });
    icon.show();
    EXPECT_EQ(told, 0) << "told before the tray took the icon in";
    ASSERT_TRUE(XSession::WaitUntil("the icon says it is on screen", [&] { return told > 0; }));
    EXPECT_TRUE(icon.Embedded());
    EXPECT_TRUE(seenWhenTold) << "told before the icon was on the screen";

    // Docked anew, it is on screen again but says nothing more.
    icon.hide();
    ASSERT_TRUE(XSession::WaitUntil("the icon leaves the tray",
                                    [&] { return !FindTrayIcon(m_session->Screenshot()); }));
    icon.show();
    ASSERT_TRUE(m_session->WaitForTrayIcon());
    EXPECT_EQ(told, 1);
}

// One display for the whole suite. The test process itself draws on it too, so that
// the icon it paints for comparison goes through the same font rendering as the program's.
XSession* nimbrel::test::session = nullptr;

int main(int argc, char** argv)
{
    StartPrivateSystemBus();
    const int result = RunTestsInXSession(argc, argv, session);
    StopPrivateSystemBus();
    return result;
}
