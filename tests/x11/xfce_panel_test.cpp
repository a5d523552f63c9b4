#include "tests/support/x_session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace nimbrel::test;

namespace {

// One Xfce desktop for the whole suite: xfwm4, and xfce4-panel along the bottom with its
// notification area, which takes XEmbed icons and StatusNotifier items alike.
XSession* session = nullptr;

class XfcePanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_session = session;
        ASSERT_TRUE(m_session->Ok()) << "Xvfb with xfwm4 and xfce4-panel did not start";
        m_folder = XSession::MakeProgramFolder(m_session->TempDir(), NIMBREL_PROGRAM_DIR);
        QFile f(m_folder + QStringLiteral("data.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Settings]\r\nFirstRun=0\r\n");
    }

    void TearDown() override { m_session->StopAllPrograms(); }

    bool HintVisible() { return !m_session->FindWindows(QStringLiteral("fmHint"), true).isEmpty(); }

    std::optional<QRect> HintGeometry()
    {
        const QStringList ids = m_session->FindWindows(QStringLiteral("fmHint"), true);
        return ids.isEmpty() ? std::nullopt : m_session->WindowGeometry(ids.first());
    }

    void SaveScreenshot(const char* name)
    {
        QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
        m_session->SaveScreenshot(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/") +
                                  QString::fromLatin1(name));
    }

    XSession* m_session = nullptr;
    QString m_folder;
};

} // namespace

TEST_F(XfcePanelTest, IconSitsInThePanelBesideAStatusNotifierHost)
{
    // The panel hosts StatusNotifier items too, the case where Qt's own tray icon would
    // not be embedded and would get no pointer events.
    const QString registered = m_session->Run(
        QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                      QStringLiteral("--dest=org.kde.StatusNotifierWatcher"),
                                      QStringLiteral("/StatusNotifierWatcher"),
                                      QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                      QStringLiteral("string:org.kde.StatusNotifierWatcher"),
                                      QStringLiteral("string:IsStatusNotifierHostRegistered")});
    EXPECT_TRUE(registered.contains(QStringLiteral("boolean true"))) << registered.toStdString();

    m_session->StartProgram(m_folder);
    const auto icon = m_session->WaitForTrayIcon();
    SaveScreenshot("xfce_tray.png");
    ASSERT_TRUE(icon) << "no tray icon with a navy frame on the screen";
    const QRect area = m_session->WorkArea();
    EXPECT_GT(icon->top(), area.bottom()) << "in the panel below the work area";
    EXPECT_GT(icon->left(), area.right() - 80) << "at the right end of the panel";
}

TEST_F(XfcePanelTest, HoverOpensTheWindowAboveThePanelAndLeavingHidesIt)
{
    m_session->StartProgram(m_folder);
    const auto icon = m_session->WaitForTrayIcon();
    ASSERT_TRUE(icon);

    m_session->MovePointer(QPoint(100, 100));
    m_session->MovePointer(icon->center());
    ASSERT_TRUE(XSession::WaitFor([&] { return HintVisible(); }, 3000))
        << "resting on the icon opens the window";
    const auto geometry = HintGeometry();
    ASSERT_TRUE(geometry);
    EXPECT_TRUE(m_session->WaitUntilSteady("the forecast window is drawn", *geometry));
    SaveScreenshot("xfce_hover.png");
    const QRect area = m_session->WorkArea();
    EXPECT_EQ(geometry->right(), area.right() - 2);
    EXPECT_EQ(geometry->bottom(), area.bottom() - 2);

    m_session->MovePointer(QPoint(100, 100));
    EXPECT_TRUE(XSession::WaitFor([&] { return !HintVisible(); }, 4000))
        << "leaving icon and window hides it";
}

TEST_F(XfcePanelTest, ClickTogglesTheWindow)
{
    m_session->StartProgram(m_folder);
    const auto icon = m_session->WaitForTrayIcon();
    ASSERT_TRUE(icon);

    m_session->MovePointer(icon->center());
    m_session->Click(1);
    ASSERT_TRUE(XSession::WaitFor([&] { return HintVisible(); }, 3000));
    // Opened by a click it stays, even with the pointer far away.
    m_session->MovePointer(QPoint(100, 100));
    XSession::Pause("two beats of the hide timer, which must not hide a window opened by a click",
                    2500);
    EXPECT_TRUE(HintVisible());

    m_session->MovePointer(icon->center());
    m_session->Click(1);
    EXPECT_TRUE(XSession::WaitFor([&] { return !HintVisible(); }, 3000));

    // A double click opens it once, not open and shut again.
    XSession::Pause("past the double-click interval, so the next presses are a pair of their own",
                    700);
    m_session->Run(QStringLiteral("xdotool"),
                   {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                    QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    ASSERT_TRUE(XSession::WaitFor([&] { return HintVisible(); }, 3000));
    XSession::Pause("longer than the double-click interval: the second press must not shut it",
                    800);
    EXPECT_TRUE(HintVisible());
}

TEST_F(XfcePanelTest, RightClickOpensTheMenuAboveThePanel)
{
    QProcess* program = m_session->StartProgram(m_folder);
    const auto icon = m_session->WaitForTrayIcon();
    ASSERT_TRUE(icon);

    const QStringList before = m_session->FindWindowsOfProcess(program->processId(), true);
    m_session->MovePointer(icon->center());
    m_session->Click(3);
    std::optional<QRect> menu;
    XSession::WaitFor(
        [&] {
            for (const QString& id : m_session->FindWindowsOfProcess(program->processId(), true))
                if (!before.contains(id)) {
                    const auto g = m_session->WindowGeometry(id);
                    // Not the forecast window, which the press may keep open behind it.
                    if (g && m_session->FindWindows(QStringLiteral("fmHint"), true).indexOf(id) < 0)
                        menu = g;
                }
            return menu.has_value();
        },
        3000);
    ASSERT_TRUE(menu) << "no menu window appeared";
    EXPECT_TRUE(m_session->WaitUntilSteady("the menu is drawn", *menu));
    SaveScreenshot("xfce_menu.png");
    const QRect area = m_session->WorkArea();
    EXPECT_GT(menu->height(), 50);
    EXPECT_LE(menu->bottom(), area.bottom()) << "the menu stays above the panel";
    EXPECT_LE(menu->right(), area.right());
    EXPECT_GE(menu->right(), icon->left() - 2) << "the menu opens where the icon is";
}

int main(int argc, char** argv)
{
    return RunTestsInXSession(argc, argv, session, XSession::Desktop::Xfce);
}
