#include "window_kit/app_state.h"
#include "window_kit/fonts.h"
#include "window_kit/message_box.h"
#include "window_kit/screen_facts.h"
#include "app/look_dialogs.h"
#include "app/main_form.h"
#include "app/tray/tray_icon.h"
#include "app/windows.h"
#include "dialogs/about_window.h"
#include "dialogs/greet_window.h"
#include "forecast_window/forecast_window.h"
#include "settings_window/settings_dialog.h"
#include "tests/support/test_program.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QUrl opened;
public slots:
    void Open(const QUrl& url) { opened = url; }
};

// A program folder of the test's own with a data.ini written by hand, the shared state
// read from it and every window created, as at a real start.
class MainFormTest : public ::testing::Test
{
protected:
    void Start(const std::string& dataIni = {})
    {
        if (!dataIni.empty()) {
            ASSERT_TRUE(m_program.WriteFile(QStringLiteral("data.ini"), dataIni));
        }
        QDir(Folder()).mkpath(QStringLiteral("Pictures/Stardock Icon"));
        QDir(Folder()).mkpath(QStringLiteral("Pictures/Other pack"));
        m_program.Start();
    }

    void TearDown() override
    {
        m_program.Stop();
        ResetTestHooks();
    }

    QString Folder() const { return m_program.Folder(); }

    TestProgram m_program;
};

std::string Ini(const std::string& settingsLines)
{
    return "[Settings]\r\n" + settingsLines + "\r\n";
}

} // namespace

TEST_F(MainFormTest, RefreshPeriodSelectsItemAndActionWhileTimerKeepsTheMinutes)
{
    struct Case
    {
        int minutes;
        int item;
        const char* action;
    };
    const Case cases[] = {{30, 1, "aRefreshPeriod1"},
                          {120, 2, "aRefreshPeriod2"},
                          {360, 3, "aRefreshPeriod3"},
                          {10080, 0, "aRefreshPeriod0"},
                          {45, 0, "aRefreshPeriod0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        Start(Ini("RefreshPeriod=" + std::to_string(c.minutes) + "\r\nFirstRun=0"));
        TfmMain* main = Windows().fmMain;
        EXPECT_EQ(Windows().fmSettings->cbRefresh->currentIndex(), c.item);
        EXPECT_TRUE(main->findChild<QAction*>(QString::fromLatin1(c.action))->isChecked());
        EXPECT_EQ(main->Timers->tmRefresh->interval(), c.minutes * 60000);
        EXPECT_TRUE(main->Timers->tmRefresh->isActive());
        TearDown();
    }
}

TEST_F(MainFormTest, StartUpStateAfterFormCreate)
{
    Start(Ini("FirstRun=0\r\nRefreshTempPeriod=10080\r\nMetric=0"));
    TfmMain* main = Windows().fmMain;
    EXPECT_EQ(App().CurrentTemp, QString()) << "no temperature is made up";
    EXPECT_EQ(Windows().fmSettings->cbMeasured->currentIndex(), 0);
    EXPECT_FALSE(main->aRefreshTemp->isChecked());
    EXPECT_FALSE(main->Timers->tmRefreshTemp->isActive());
    EXPECT_FALSE(main->Timers->tmStart->isActive());
    EXPECT_TRUE(Windows().fmSettings->cbAutorun->isChecked());
    EXPECT_EQ(Windows().fmAbout->lbAppVersion->text(), QStringLiteral("1.5"));
    EXPECT_EQ(Windows().fmSettings->cbPicturePack->count(), 2);
    EXPECT_EQ(main->Face->cbSite->count(), 2);
    EXPECT_EQ(main->Face->cbSite->currentIndex(), 0);
    EXPECT_EQ(main->Face->ChosenSite(), QStringLiteral("A"));
    EXPECT_FALSE(Windows().fmGreet->isVisible());
    EXPECT_FALSE(Windows().fmHint->isVisible());
    EXPECT_EQ(App().AppTitle, QStringLiteral("nimbrel"));
}

TEST_F(MainFormTest, LastSiteOutsideTheServicesChoosesNone)
{
    Start(Ini("FirstRun=0\r\nLastSite=7"));
    EXPECT_EQ(Windows().fmMain->Face->cbSite->currentIndex(), -1);
    EXPECT_TRUE(Windows().fmMain->Face->ChosenSite().isEmpty());
}

TEST_F(MainFormTest, FirstRunShowsTheGreeting)
{
    Start(Ini("FirstRun=1"));
    EXPECT_TRUE(Windows().fmGreet->isVisible());
}

TEST_F(MainFormTest, RefreshOnStartWithoutCitiesStartsNothing)
{
    Start(Ini("FirstRun=0\r\nRefreshOnStart=1"));
    EXPECT_TRUE(Windows().fmMain->aRefreshOnStart->isChecked());
    EXPECT_TRUE(Windows().fmMain->Timers->StartRefresh);
    EXPECT_FALSE(Windows().fmMain->Timers->tmStart->isActive());
}

TEST_F(MainFormTest, IconFontApplyThenCancelKeepsTheAppliedFont)
{
    Start(Ini("FirstRun=0"));
    TfmMain* main = Windows().fmMain;
    const QImage before = main->IconBitmap;
    QFont applied(QStringLiteral("DejaVu Serif"), 9);
    SetLookDialogAnswersForTests(
        LookDialogAnswers{[&](const QFont&, const std::function<void(const QFont&)>& apply) {
                              apply(applied);
                              return std::optional<QFont>(); // Cancel
                          },
                          {}});
    main->aIconFontExecute();
    EXPECT_EQ(App().IconFont.family(), applied.family());
    EXPECT_EQ(App().Values.IconFont.Name, "DejaVu Serif");
    EXPECT_EQ(App().Values.IconFont.Size, 9);
    EXPECT_NE(main->IconBitmap, before);
}

TEST_F(MainFormTest, IconColourCommandsRedrawAndCancelChangesNothing)
{
    Start(Ini("FirstRun=0"));
    TfmMain* main = Windows().fmMain;
    const TColor oldText = App().Values.IconTextColor;
    SetLookDialogAnswersForTests(
        LookDialogAnswers{{}, [](const QColor&) { return std::optional<QColor>(); }});
    main->aIconTextColorExecute();
    EXPECT_EQ(App().Values.IconTextColor, oldText);

    SetLookDialogAnswersForTests(LookDialogAnswers{
        {}, [](const QColor&) { return std::optional<QColor>(QColor(255, 0, 0)); }});
    main->aIconTextColorExecute();
    EXPECT_EQ(App().Values.IconTextColor, 0x0000FFu);
    main->aIconBackColorExecute();
    EXPECT_EQ(App().Values.IconBackColor, 0x0000FFu);
    EXPECT_EQ(main->IconBitmap.pixel(2, 2), qRgb(255, 0, 0));
}

TEST_F(MainFormTest, UnwritableSettingsFileIsLoggedAndTheProgramGoesOn)
{
    Start(Ini("FirstRun=0"));
    // The start's own entries (here: no language file) are not what this test reads.
    QFile::remove(Folder() + QStringLiteral("/Error.log"));
    // A folder where data.ini should be: the save fails, Error.log tells why.
    const QString ini = Folder() + QStringLiteral("/data.ini");
    ASSERT_TRUE(QFile::remove(ini));
    ASSERT_TRUE(QDir().mkdir(ini));
    std::vector<QString> boxes;
    SetMessageBoxAnswerForTests([&boxes](const ShownMessage& shown) {
        boxes.push_back(shown.text);
        return QMessageBox::Ok;
    });
    EXPECT_FALSE(SaveProgramSettings());
    EXPECT_FALSE(SaveProgramSettings()); // the same failure again is not told again
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    SetMessageBoxAnswerForTests(std::nullopt);
    QFile log(Folder() + QStringLiteral("/Error.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("data.ini")) << text.constData();
    EXPECT_TRUE(text.endsWith("\r\n"));
    EXPECT_EQ(text.count("\r\n"), 1);
    // The user is told once, with the file the settings would go to.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains(ini)) << boxes[0].toStdString();
}

TEST_F(MainFormTest, PeriodActionsKeepTheRefreshTimerRunning)
{
    Start(Ini("FirstRun=0"));
    TfmMain* main = Windows().fmMain;
    ASSERT_TRUE(main->Timers->tmRefresh->isActive());
    main->aRefreshPeriod0->trigger();
    EXPECT_EQ(App().Values.RefreshPeriod, 10080);
    EXPECT_EQ(main->Timers->tmRefresh->interval(), 10080 * 60000) << "on request is one week";
    EXPECT_TRUE(main->Timers->tmRefresh->isActive());
    main->aRefreshPeriod3->trigger();
    EXPECT_EQ(main->Timers->tmRefresh->interval(), 360 * 60000);
    EXPECT_TRUE(main->aRefreshPeriod3->isChecked());
    EXPECT_FALSE(main->aRefreshPeriod0->isChecked());

    // The same period again leaves the countdown alone.
    QTest::qWait(60);
    const int remaining = main->Timers->tmRefresh->remainingTime();
    main->aRefreshPeriod3->trigger();
    EXPECT_LE(main->Timers->tmRefresh->remainingTime(), remaining);
}

TEST_F(MainFormTest, TemperatureRefreshFollowsItsCommand)
{
    Start(Ini("FirstRun=0"));
    TfmMain* main = Windows().fmMain;
    EXPECT_TRUE(main->aRefreshTemp->isChecked());
    EXPECT_TRUE(main->Timers->tmRefreshTemp->isActive());
    main->aRefreshTemp->trigger(); // unchecks
    EXPECT_EQ(App().Values.RefreshTempPeriod, 10080);
    EXPECT_FALSE(main->Timers->tmRefreshTemp->isActive());
    main->aRefreshTemp->trigger();
    EXPECT_EQ(App().Values.RefreshTempPeriod, 30);
    EXPECT_TRUE(main->Timers->tmRefreshTemp->isActive());
}

TEST_F(MainFormTest, StartUpRetryRunsUntilAForecastArrives)
{
    // A city whose host answers nothing useful: the retry keeps going.
    Start(Ini("FirstRun=0\r\nRefreshOnStart=1\r\nLastCity=0\r\n[CityInfos]\r\nCount=1\r\n"
              "[CityInfo0]\r\nCity=Nowhere\r\nLink=N1\r\nSite=W"));
    TfmMain* main = Windows().fmMain;
    ASSERT_NE(Windows().fmHint->SelectedCity(), nullptr);
    EXPECT_TRUE(main->Timers->tmStart->isActive());

    main->Timers->tmStartTimer();
    EXPECT_TRUE(main->Timers->tmStart->isActive()) << "no forecast yet: try again in 20 s";

    main->aRefreshOnStart->setChecked(false);
    main->aRefreshOnStartExecute();
    EXPECT_FALSE(main->Timers->tmStart->isActive()) << "switched off while it runs: stops at once";
    main->aRefreshOnStart->setChecked(true);
    main->aRefreshOnStartExecute();
    EXPECT_FALSE(main->Timers->tmStart->isActive()) << "switching on again does not restart it";

    main->Timers->tmStart->start();
    main->Timers->ForecastReceived = true;
    main->Timers->tmStartTimer();
    EXPECT_FALSE(main->Timers->tmStart->isActive()) << "any stored forecast ends the retry";
}

TEST_F(MainFormTest, TrayEventsDriveTheForecastWindowsTimers)
{
    Start(Ini("FirstRun=0"));
    TfmMain* main = Windows().fmMain;
    TfmHint* hint = Windows().fmHint;

    main->icTempMouseEnter();
    EXPECT_TRUE(App().OverTrayIcon);
    EXPECT_TRUE(hint->TimerShow->isActive());
    main->icTempMouseExit();
    EXPECT_FALSE(App().OverTrayIcon);
    EXPECT_FALSE(hint->TimerShow->isActive()) << "leaving before the delay cancels the show";
    EXPECT_FALSE(hint->isVisible());

    main->icTempDblClick();
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->Locked()) << "a window opened by a click stays";
    main->icTempMouseExit();
    EXPECT_TRUE(hint->TimerHide->isActive());

    main->icTempMouseDown(Qt::RightButton);
    EXPECT_FALSE(App().OverTrayIcon);
    EXPECT_FALSE(hint->TimerHide->isActive());
    EXPECT_TRUE(hint->Locked());

    main->icTempDblClick();
    EXPECT_FALSE(hint->isVisible());
    EXPECT_FALSE(hint->Locked());
}

TEST_F(MainFormTest, HelpWithoutItsFolderSaysSoInsteadOfFailing)
{
    Start(Ini("FirstRun=0"));
    std::optional<ShownMessage> shown;
    SetMessageBoxAnswerForTests([&](const ShownMessage& m) {
        shown = m;
        return QMessageBox::Ok;
    });
    EXPECT_FALSE(Windows().fmMain->ShowHelpTopic(QStringLiteral("About.html")));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->text.contains(QStringLiteral("About.html")));
    SetMessageBoxAnswerForTests(std::nullopt);

    // With the page there, the desktop's handler gets it.
    QDir(Folder()).mkpath(QStringLiteral("Help"));
    QFile page(Folder() + QStringLiteral("/Help/About.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
    page.close();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    EXPECT_TRUE(Windows().fmMain->ShowHelpTopic(QStringLiteral("About.html")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(catcher.opened.toLocalFile(), Folder() + QStringLiteral("/Help/About.html"));
}

TEST_F(MainFormTest, HideTimerKeepsTheWindowWhileThePointerIsInsideOrOnTheIcon)
{
    Start(Ini("FirstRun=0"));
    TfmHint* hint = Windows().fmHint;
    SetWorkAreaForTests(QRect(0, 0, 800, 600));
    hint->MoveToAnchor();
    hint->show();
    const QRect r = hint->frameGeometry();
    struct Case
    {
        QPoint pointer;
        bool overIcon;
        bool locked;
        bool staysVisible;
    };
    const Case cases[] = {
        {r.center(), false, false, true},
        {r.topLeft(), false, false, true},                           // edge
        {QPoint(r.right() + 1, r.bottom() + 1), false, false, true}, // far edges
        {QPoint(r.left() - 1, r.top()), false, true, true},          // outside, locked
        {QPoint(10, 10), true, false, true},                         // over the icon
        {QPoint(10, 10), false, false, false},
    };
    for (const Case& c : cases) {
        hint->hide();
        hint->show(); // showing unlocks
        if (c.locked)
            hint->LockBtnClick();
        App().OverTrayIcon = c.overIcon;
        SetCursorPosForTests(c.pointer);
        hint->TimerHideTimer();
        EXPECT_EQ(hint->isVisible(), c.staysVisible) << c.pointer.x() << "," << c.pointer.y();
    }
    SetCursorPosForTests(std::nullopt);
    SetWorkAreaForTests(std::nullopt);
    App().OverTrayIcon = false;
}

#include "main_form_test.moc"

TEST_F(MainFormTest, TrayToolTipNamesTheChosenCityAndItsTemperature)
{
    Start(Ini("FirstRun=0\r\nLastCity=0") +
          "[CityInfos]\r\nCount=2\r\n\r\n"
          "[CityInfo0]\r\nCity=New York\r\nBoundary=NY\r\nLink=USNY0017\r\nSite=W\r\n\r\n"
          "[CityInfo1]\r\nCity=Boston\r\nBoundary=MA\r\nLink=USMA0046\r\nSite=W\r\n");
    TfmMain* main = Windows().fmMain;
    TfmHint* hint = Windows().fmHint;
    ASSERT_EQ(hint->cbCity->count(), 2);
    // One line for the trays that show one; StatusNotifier hosts show the city as the
    // title and its temperature under it.
    const auto expectTip = [&](const QString& line, const QString& title,
                               const QString& description) {
        EXPECT_EQ(main->icTemp->ToolTip(), line);
        EXPECT_EQ(main->icTemp->ToolTipParts().title, title);
        EXPECT_EQ(main->icTemp->ToolTipParts().description, description);
    };
    // No temperature is known yet: the city alone, nothing made up.
    expectTip(QStringLiteral("New York"), QStringLiteral("New York"), QString());

    // A new temperature and another city are both told.
    App().CurrentTemp = QStringLiteral("-3");
    emit hint->CurrentTempChanged();
    expectTip(QStringLiteral("New York: -3°"), QStringLiteral("New York"), QStringLiteral("-3°"));
    hint->cbCity->setCurrentIndex(1);
    expectTip(QStringLiteral("Boston: -3°"), QStringLiteral("Boston"), QStringLiteral("-3°"));

    // No city chosen: no temperature is anybody's, the program's title alone.
    hint->cbCity->setCurrentIndex(-1);
    expectTip(App().AppTitle, App().AppTitle, QString());
    App().CurrentTemp.clear();
    main->DrawTrayIcon();
    expectTip(App().AppTitle, App().AppTitle, QString());
    // A city without a temperature yet is named alone.
    hint->cbCity->setCurrentIndex(0);
    expectTip(QStringLiteral("New York"), QStringLiteral("New York"), QString());
}
