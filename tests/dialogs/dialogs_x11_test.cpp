#include "window_kit/app_state.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "dialogs/about_window.h"
#include "settings_window/settings_dialog.h"
#include "tests/support/test_program.h"
#include "tests/support/x_session.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

XSession* session = nullptr;

class DialogsX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session->Ok()) << "Xvfb with trayer did not start";
        m_folder = XSession::MakeProgramFolder(session->TempDir(), NIMBREL_PROGRAM_DIR);
        QFile::link(QStringLiteral(NIMBREL_PROGRAM_DIR "/Dialogs"),
                    m_folder + QStringLiteral("Dialogs"));
        QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
    }

    void TearDown() override { session->StopAllPrograms(); }

    void WriteIni(const QByteArray& text)
    {
        QFile f(m_folder + QStringLiteral("data.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    static void SaveShot(const QImage& shot, const char* name)
    {
        shot.save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/") + QString::fromLatin1(name));
    }

    QString m_folder;
    // The tests that draw this process's own windows start the program here.
    TestProgram m_run;
};

bool Near(QRgb a, const QColor& b)
{
    return std::abs(qRed(a) - b.red()) <= 4 && std::abs(qGreen(a) - b.green()) <= 4 &&
           std::abs(qBlue(a) - b.blue()) <= 4;
}

} // namespace

TEST_F(DialogsX11Test, FirstRunShowsTheGreetingAndTheTrayIconBlinks)
{
    WriteIni("[Settings]\r\nFirstRun=1\r\nLanguage=russian.lng\r\n");
    QProcess* program = session->StartProgram(m_folder);
    const QString title = QStringLiteral("Приветствие");
    ASSERT_TRUE(
        XSession::WaitFor([&] { return !session->FindWindows(title, true).isEmpty(); }, 10000))
        << "no greeting on the screen";
    const auto greeting = session->WindowGeometry(session->FindWindows(title, true).first());
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->size(), QSize(415, 342));
    // In the centre of the work area, which ends above the tray.
    const QRect work = session->WorkArea();
    EXPECT_EQ(greeting->topLeft(), QPoint((work.width() - 415) / 2, (work.height() - 342) / 2));

    // The tray icon's background takes both blink colours within a few beats (as the
    // 15-bit icon shows them).
    const QColor one(16, 90, 148);
    const QColor two(132, 0, 0);
    bool sawOne = false;
    bool sawTwo = false;
    XSession::WaitFor(
        [&] {
            const QImage screen = session->Screenshot();
            if (const auto icon = FindTrayIcon(screen)) {
                const QRgb back = screen.pixel(icon->topLeft() + QPoint(1, 1));
                // Colour two goes with the greeting's own icon showing.
                if (Near(back, one) && !sawOne)
                    SaveShot(screen, "greeting_blink.png");
                if (Near(back, two) && !sawTwo)
                    SaveShot(screen, "greeting.png");
                sawOne = sawOne || Near(back, one);
                sawTwo = sawTwo || Near(back, two);
            }
            return sawOne && sawTwo;
        },
        6000);
    EXPECT_TRUE(sawOne) << "the icon never showed blink colour one";
    EXPECT_TRUE(sawTwo) << "the icon never showed blink colour two";

    // Closing with the box checked: the icon has its own colour again, the greeting will
    // not come again, and the program starts with the system.
    session->MovePointer(greeting->topLeft() + QPoint(312 + 44, 301 + 12));
    session->Click(1);
    ASSERT_TRUE(XSession::WaitFor([&] { return session->FindWindows(title, true).isEmpty(); }));
    QImage screen;
    std::optional<QRect> icon;
    EXPECT_TRUE(XSession::WaitUntil(
        "the icon shows its own colour again",
        [&] {
            screen = session->Screenshot();
            icon = FindTrayIcon(screen);
            const QRgb back = icon ? screen.pixel(icon->topLeft() + QPoint(1, 1)) : 0;
            return icon && !Near(back, one) && !Near(back, two);
        },
        3000));
    ASSERT_TRUE(icon);
    EXPECT_TRUE(XSession::WaitUntil("the settings are saved with the greeting done", [&] {
        return FileText(m_folder + QStringLiteral("data.ini")).contains("FirstRun=0");
    }));
    QFile entry(session->TempDir() + QStringLiteral("/config/autostart/nimbrel.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains(QFile::encodeName(m_folder + QStringLiteral("nimbrel"))));
    EXPECT_EQ(session->StopProgram(program), 0);
}

TEST_F(DialogsX11Test, EndingTheProgramDuringTheGreetingKeepsItForTheNextStart)
{
    WriteIni("[Settings]\r\nFirstRun=1\r\nLanguage=russian.lng\r\n[Icon]\r\nBackColor=65280\r\n");
    QProcess* program = session->StartProgram(m_folder);
    const QString title = QStringLiteral("Приветствие");
    ASSERT_TRUE(
        XSession::WaitFor([&] { return !session->FindWindows(title, true).isEmpty(); }, 10000));
    // Ended while the icon shows a blink colour.
    const QColor one(16, 90, 148);
    const QColor two(132, 0, 0);
    ASSERT_TRUE(XSession::WaitUntil("the icon shows a blink colour", [&] {
        const QImage screen = session->Screenshot();
        const auto icon = FindTrayIcon(screen);
        const QRgb back = icon ? screen.pixel(icon->topLeft() + QPoint(1, 1)) : 0;
        return icon && (Near(back, one) || Near(back, two));
    }));
    ASSERT_TRUE(QFile::remove(m_folder + QStringLiteral("data.ini")));
    EXPECT_EQ(session->StopProgram(program), 0);
    QFile ini(m_folder + QStringLiteral("data.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("FirstRun=1"));
    EXPECT_TRUE(text.contains("[Icon]\r\nTextColor=8404992\r\nBackColor=65280"))
        << text.constData();
}

// The settings pages and the About window as this process draws them on the display.
TEST_F(DialogsX11Test, ScreenshotsOfTheSettingsPagesAndTheAboutWindow)
{
    WriteIni("[Settings]\r\nFirstRun=0\r\nLanguage=russian.lng\r\n");
    m_run.StartIn(m_folder);
    Windows().fmMain->icTemp->hide();

    // Each shot is taken once the window shows what it should; the server is shared with
    // other work, so no fixed pause is trusted.
    auto shotOnceDrawn = [](QWidget* window, const std::function<bool(const QImage&)>& drawn) {
        QImage shot;
        XSession::WaitFor(
            [&] {
                QApplication::processEvents();
                shot = session->Screenshot().copy(window->geometry());
                return drawn(shot);
            },
            5000);
        return shot;
    };

    TfmSettings* settings = Windows().fmSettings;
    settings->show();
    const char* pages[] = {"settings_main.png", "settings_proxy.png", "settings_look.png"};
    // A pixel of the chosen tab's caption row, over the others' captions: it changes with
    // the page.
    QImage previous;
    for (int page = 0; page < 3; ++page) {
        settings->pcSettings->setCurrentIndex(page);
        const QImage shot = shotOnceDrawn(settings, [&](const QImage& s) {
            return s.pixel(4, 140) != qRgb(0, 0, 0) && s != previous;
        });
        SaveShot(shot, pages[page]);
        EXPECT_EQ(shot.size(), QSize(296, 282));
        EXPECT_NE(shot, previous) << pages[page];
        previous = shot;
    }
    // The language entries as the list draws them: flag, then name.
    settings->pcSettings->setCurrentIndex(0);
    settings->cbLanguage->showPopup();
    const QImage list = shotOnceDrawn(settings, [&](const QImage& s) { return s != previous; });
    SaveShot(list, "settings_languages.png");
    settings->cbLanguage->hidePopup();
    settings->hide();

    TfmAbout* about = Windows().fmAbout;
    about->show();
    // Background, frame and the header picture are there.
    const QImage shot = shotOnceDrawn(about, [](const QImage& s) {
        return QColor(s.pixel(200, 250)) == QColor(245, 237, 227) &&
               QColor(s.pixel(0, 200)) == QColor(204, 204, 204) &&
               QColor(s.pixel(200, 40)) != QColor(245, 237, 227);
    });
    SaveShot(shot, "about.png");
    EXPECT_EQ(QColor(shot.pixel(200, 250)), QColor(245, 237, 227));
    EXPECT_EQ(QColor(shot.pixel(0, 200)), QColor(204, 204, 204));
    EXPECT_NE(QColor(shot.pixel(200, 40)), QColor(245, 237, 227));
    about->hide();
}

int main(int argc, char** argv)
{
    return RunTestsInXSession(argc, argv, session);
}
