#include "window_kit/message_box.h"
#include "window_kit/screen_facts.h"
#include "controls/window_drag.h"
#include "dialogs/about_window.h"
#include "dialogs/greet_window.h"
#include "dialogs/link_label.h"
#include "dialogs/shape.h"
#include "forecast_window/forecast_window.h"
#include "forecast_window/hour_pick.h"
#include "tests/dialogs/dialog_fixture.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

class SecondaryWindowsTest : public DialogFixture
{
protected:
    TfmGreet* Greet() const { return Windows().fmGreet; }
    TfmAbout* About() const { return Windows().fmAbout; }
};

struct Placed
{
    const char* name;
    QRect geometry;
};

// Shapes, pictures, buttons and fixed labels sit exactly at their places. The other labels
// start there and have grown, if need be, to hold their text in the faces at hand.
void ExpectPlaced(QWidget* window, const std::vector<Placed>& controls)
{
    for (const Placed& c : controls) {
        auto* w = window->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_TRUE(w) << c.name;
        auto* label = qobject_cast<QLabel*>(w);
        const bool grows = label && !label->wordWrap() && label->pixmap().isNull() &&
                           label->size() != c.geometry.size();
        if (!grows) {
            EXPECT_EQ(w->geometry(), c.geometry) << c.name;
            continue;
        }
        EXPECT_EQ(w->pos(), c.geometry.topLeft()) << c.name;
        EXPECT_EQ(w->size(), c.geometry.size().expandedTo(label->sizeHint())) << c.name;
    }
}

} // namespace

TEST_F(SecondaryWindowsTest, AboutWindowHasItsControlsInPlace)
{
    Start("FirstRun=0");
    TfmAbout* about = About();
    EXPECT_EQ(about->size(), QSize(415, 342));
    EXPECT_TRUE(about->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("О программе"));
    EXPECT_EQ(about->palette().color(QPalette::Window), QColor(245, 237, 227));
    EXPECT_EQ(about->palette().color(QPalette::WindowText), QColor(48, 48, 48));
    ExpectPlaced(about, {{"shBackground", {0, 0, 415, 342}},
                         {"imHeader", {3, 3, 409, 85}},
                         {"lbHeader", {11, 91, 96, 19}},
                         {"lbProduct", {11, 120, 130, 13}},
                         {"lbAbout", {146, 120, 216, 13}},
                         {"lbWeatherProvided", {11, 160, 252, 13}},
                         {"lbWWO", {11, 180, 393, 13}},
                         {"lbNWS", {11, 196, 393, 13}},
                         {"shStatus", {11, 216, 393, 1}},
                         {"lbOpenMeteo", {11, 226, 393, 13}},
                         {"lbMetNo", {11, 242, 393, 13}},
                         {"lbTranslateInfo", {11, 289, 395, 13}},
                         {"btClose", {317, 306, 89, 25}}});
    EXPECT_EQ(about->lbAppVersion->text(), QStringLiteral("1.5"));
    EXPECT_EQ(about->lbAppVersion->pos(), QPoint(386, 40));
    EXPECT_EQ(about->lbHeader->palette().color(QPalette::WindowText), QColor(255, 102, 0));
    EXPECT_EQ(about->lbProduct->text(), QStringLiteral("Nimbrel"));
    EXPECT_TRUE(about->lbProduct->font().bold());
    EXPECT_EQ(about->lbWWO->palette().color(QPalette::WindowText), QColor(48, 96, 192));
    EXPECT_EQ(about->lbWWO->Hint(), QString::fromLatin1(kWwoAddress));
    EXPECT_EQ(about->lbNWS->Hint(), QString::fromLatin1(kNwsAddress));
    EXPECT_TRUE(about->lbWWO->toolTip().isEmpty());
    // The live sources are credited in the words their licence asks for.
    EXPECT_EQ(about->lbOpenMeteo->text(), QStringLiteral("Weather data by Open-Meteo.com"));
    EXPECT_EQ(about->lbOpenMeteo->Hint(), QStringLiteral("https://open-meteo.com/"));
    EXPECT_TRUE(about->lbMetNo->text().contains(QStringLiteral("MET Norway")));
    EXPECT_EQ(about->lbMetNo->Hint(), QStringLiteral("https://www.met.no/"));
    for (TLinkLabel* link : {about->lbOpenMeteo, about->lbMetNo}) {
        EXPECT_TRUE(link->isVisibleTo(about));
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(48, 96, 192));
        EXPECT_TRUE(link->font().bold());
        EXPECT_LE(link->sizeHint().width(), link->width()) << link->text().toStdString();
    }
    EXPECT_TRUE(about->lbWeatherCom->isHidden());
    EXPECT_TRUE(about->lbAccuWeatherCom->isHidden());
}

TEST_F(SecondaryWindowsTest, GreetingHasItsControlsInPlace)
{
    Start("FirstRun=0");
    TfmGreet* greet = Greet();
    EXPECT_EQ(greet->size(), QSize(415, 342));
    EXPECT_TRUE(greet->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(greet->windowTitle(), QStringLiteral("Приветствие"));
    ExpectPlaced(greet, {{"shBackground", {0, 0, 415, 342}},
                         {"imHeader", {3, 3, 409, 85}},
                         {"lbCongratulation", {16, 91, 100, 19}},
                         {"lbText", {16, 123, 385, 137}},
                         {"shImageBG", {132, 260, 156, 29}},
                         {"imTray", {136, 264, 149, 22}},
                         {"imTrayFlash", {154, 267, 16, 16}},
                         {"cbDontShowAgain", {16, 304, 286, 17}},
                         {"btClose", {312, 301, 89, 25}}});
    EXPECT_TRUE(greet->cbDontShowAgain->isChecked());
    EXPECT_TRUE(greet->lbText->wordWrap());
    EXPECT_EQ(greet->tmFlash->interval(), 1000);
    EXPECT_FALSE(greet->tmFlash->isActive());
    EXPECT_EQ(greet->FlashColor1, 9723664u);
    EXPECT_EQ(greet->FlashColor2, 128u);
}

// A language's longer words fit: the labels are sized when the window is shown, after the
// language has set its texts.
TEST_F(SecondaryWindowsTest, LabelsGrowToALanguagesLongerTextWhenShown)
{
    Start("FirstRun=0");
    const QString longer = QStringLiteral("Herzlichen Glückwunsch zur Installation!");
    for (QLabel* label : {About()->lbHeader, Greet()->lbCongratulation}) {
        label->setText(longer);
        QWidget* window = label->window();
        window->show();
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
        EXPECT_GT(label->width(), 100) << label->objectName().toStdString();
        window->hide();
    }
}

TEST_F(SecondaryWindowsTest, WindowsAppearInTheCentreOfTheDesktop)
{
    SetWorkAreaForTests(QRect(0, 0, 1000, 700));
    Start("FirstRun=1");
    EXPECT_EQ(Greet()->pos(), QPoint((1000 - 415) / 2, (700 - 342) / 2));
    About()->show();
    EXPECT_EQ(About()->pos(), QPoint((1000 - 415) / 2, (700 - 342) / 2));
}

TEST_F(SecondaryWindowsTest, GreetingBlinksTheTrayIconAndGivesItsColourBack)
{
    Start("FirstRun=1\r\n[Icon]\r\nBackColor=65280");
    TfmGreet* greet = Greet();
    ASSERT_TRUE(greet->isVisible());
    EXPECT_TRUE(greet->tmFlash->isActive());
    EXPECT_EQ(IconBackground(), OnIcon(128)) << "colour two while the picture's icon shows";
    EXPECT_TRUE(greet->imTrayFlash->isVisibleTo(greet));
    for (int tick = 1; tick <= 4; ++tick) {
        SCOPED_TRACE(tick);
        greet->tmFlashTimer();
        const bool one = tick % 2 == 1;
        EXPECT_EQ(greet->FlashState(), one);
        EXPECT_EQ(IconBackground(), OnIcon(one ? 9723664 : 128));
        EXPECT_EQ(greet->imTrayFlash->isVisibleTo(greet), !one);
    }
    greet->tmFlashTimer();
    greet->btClose->click();
    EXPECT_FALSE(greet->isVisible());
    EXPECT_FALSE(greet->tmFlash->isActive());
    EXPECT_EQ(App().Values.IconBackColor, 65280u);
    EXPECT_EQ(IconBackground(), OnIcon(65280));
}

TEST_F(SecondaryWindowsTest, SavesDuringTheBlinkKeepTheUsersColour)
{
    Start("FirstRun=1\r\n[Icon]\r\nBackColor=65280");
    Greet()->tmFlashTimer();
    ASSERT_EQ(App().Values.IconBackColor, 9723664u);
    // A download completing meanwhile saves; a crash after it must not keep the blink.
    SaveProgramSettings();
    EXPECT_TRUE(ReadDataIni().contains("BackColor=65280"));
    SaveSettingsSoon();
    QFile::remove(DataIni());
    SettleSaves();
    EXPECT_TRUE(ReadDataIni().contains("BackColor=65280"));
    EXPECT_EQ(App().Values.IconBackColor, 9723664u) << "the icon still blinks";
}

TEST_F(SecondaryWindowsTest, HidingTheGreetingDecidesWhetherItComesAgain)
{
    struct Case
    {
        const char* how;
        bool dontShowAgain;
        bool firstRunAfter;
    };
    const Case cases[] = {
        {"close button", true, false},
        {"Escape", true, false},
        {"close", false, true},
        {"close button", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.dontShowAgain ? " checked" : " cleared"));
        Start("FirstRun=1");
        TfmGreet* greet = Greet();
        ASSERT_TRUE(greet->isVisible());
        SettleSaves();
        QFile::remove(DataIni());
        greet->cbDontShowAgain->setChecked(c.dontShowAgain);
        const std::string how = c.how;
        if (how == "close button")
            greet->btClose->click();
        else if (how == "Escape")
            QTest::keyClick(greet, Qt::Key_Escape);
        else
            greet->close();
        EXPECT_FALSE(greet->isVisible());
        EXPECT_EQ(App().Values.FirstRun, c.firstRunAfter);
        SettleSaves();
        EXPECT_TRUE(ReadDataIni().contains(c.firstRunAfter ? "FirstRun=1" : "FirstRun=0"))
            << "the settings file is written";
        TearDown();
        SetUp();
    }
}

TEST_F(SecondaryWindowsTest, EndingTheProgramDuringTheGreetingRestoresTheColourOnly)
{
    // Quitting asks the application first (and then closes every window); an event loop
    // ended otherwise only says so at its end.
    const char* ways[] = {"quit request", "end of the loop"};
    for (const std::string way : ways) {
        SCOPED_TRACE(way);
        Start("FirstRun=1\r\n[Icon]\r\nBackColor=65280");
        TfmGreet* greet = Greet();
        greet->tmFlashTimer();
        ASSERT_EQ(App().Values.IconBackColor, 9723664u);
        SettleSaves();
        QFile::remove(DataIni());

        if (way == "quit request") {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
        } else {
            ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
        }
        EXPECT_FALSE(greet->isVisible());
        EXPECT_EQ(App().Values.IconBackColor, 65280u);
        EXPECT_TRUE(App().Values.FirstRun);
        SettleSaves();
        const QByteArray file = ReadDataIni();
        EXPECT_TRUE(file.contains("FirstRun=1"));
        EXPECT_TRUE(file.contains("BackColor=65280"));
        TearDown();
        SetUp();
    }
}

TEST_F(SecondaryWindowsTest, EndingTheProgramWithoutTheGreetingLeavesTheColour)
{
    Start("FirstRun=0\r\n[Icon]\r\nBackColor=65280");
    App().Values.IconBackColor = 255;
    ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(App().Values.IconBackColor, 255u);
}

TEST_F(SecondaryWindowsTest, DraggingKeepsTheGrabbedPointUnderThePointer)
{
    SetWorkAreaForTests(QRect(0, 0, 1000, 700));
    Start("FirstRun=0");
    const char* aboutHandles[] = {"shBackground",      "imHeader", "lbHeader",       "lbProduct",
                                  "lbWeatherProvided", "shStatus", "lbTranslateInfo"};
    const char* greetHandles[] = {"shBackground", "imHeader",  "lbCongratulation",
                                  "lbText",       "shImageBG", "imTray"};
    auto drag = [](QWidget* window, const char* name) {
        SCOPED_TRACE(name);
        auto* control = window->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(control);
        window->move(100, 100);
        const QPoint grab(control->width() / 2, control->height() / 2);
        const QPoint inWindow = control->mapTo(window, grab);
        QTest::mousePress(control, Qt::LeftButton, {}, grab);
        const QPoint to = grab + QPoint(37, -21);
        const QPoint pointer = control->mapToGlobal(to);
        QTest::mouseMove(control, to);
        EXPECT_EQ(window->pos(), QPoint(100 + 37, 100 - 21));
        EXPECT_EQ(window->mapToGlobal(inWindow), pointer);
        QTest::mouseRelease(control, Qt::LeftButton, {}, to);
        // Released: the pointer moves on alone.
        QTest::mouseMove(control, to + QPoint(5, 5));
        EXPECT_EQ(window->pos(), QPoint(100 + 37, 100 - 21));
    };
    About()->show();
    for (const char* name : aboutHandles)
        drag(About(), name);
    Greet()->show();
    for (const char* name : greetHandles)
        drag(Greet(), name);
}

TEST_F(SecondaryWindowsTest, RightPressAndPassiveTextDoNotDrag)
{
    Start("FirstRun=0");
    TfmAbout* about = About();
    about->show();
    about->move(100, 100);
    QTest::mousePress(about->lbHeader, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseMove(about->lbHeader, QPoint(40, 40));
    QTest::mouseRelease(about->lbHeader, Qt::RightButton, {}, QPoint(40, 40));
    EXPECT_EQ(about->pos(), QPoint(100, 100));
    EXPECT_FALSE(about->Drag()->Dragging());

    // lbAbout is not among the controls that drag.
    QTest::mousePress(about->lbAbout, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(about->lbAbout, QPoint(40, 40));
    QTest::mouseRelease(about->lbAbout, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(about->pos(), QPoint(100, 100));
}

TEST_F(SecondaryWindowsTest, LinkClickOpensItsAddressAndDoesNotDrag)
{
    Start("FirstRun=0");
    TfmAbout* about = About();
    about->show();
    about->move(100, 100);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
    for (TLinkLabel* link : {about->lbWWO, about->lbNWS, about->lbOpenMeteo, about->lbMetNo}) {
        SCOPED_TRACE(link->objectName().toStdString());
        catcher.opened.clear();
        QTest::mousePress(link, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(about->Drag()->Dragging());
        QTest::mouseMove(link, QPoint(6, 6));
        QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(6, 6));
        EXPECT_EQ(about->pos(), QPoint(100, 100));
        ASSERT_EQ(catcher.opened.size(), 1);
        EXPECT_EQ(catcher.opened[0], QUrl(link->Hint()));
    }
    // A press that ends outside the label is no click.
    catcher.opened.clear();
    QTest::mousePress(about->lbWWO, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(about->lbWWO, Qt::LeftButton, {}, QPoint(5, 40));
    EXPECT_TRUE(catcher.opened.isEmpty());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

TEST_F(SecondaryWindowsTest, LinkIsUnderlinedWhileThePointerIsOverIt)
{
    Start("FirstRun=0");
    TLinkLabel* link = About()->lbNWS;
    EXPECT_FALSE(link->font().underline());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(link, &enter);
    EXPECT_TRUE(link->font().underline());
    EXPECT_TRUE(link->font().bold());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(link, &leave);
    EXPECT_FALSE(link->font().underline());
}

TEST_F(SecondaryWindowsTest, AboutClosesWithItsButtonOrEscape)
{
    Start("FirstRun=0");
    TfmAbout* about = About();
    about->show();
    about->btClose->click();
    EXPECT_FALSE(about->isVisible());
    about->show();
    QTest::keyClick(about, Qt::Key_Escape);
    EXPECT_FALSE(about->isVisible());
}

TEST_F(SecondaryWindowsTest, F1OpensTheHelpTopicOfTheWindowItIsPressedIn)
{
    Start("FirstRun=0");
    QDir(Folder()).mkpath(QStringLiteral("Help"));
    struct Case
    {
        QWidget* window;
        QString page;
    };
    const Case cases[] = {
        {About(), QStringLiteral("About.html")},
        {Windows().fmHint, QStringLiteral("Forecast.html")},
        {Windows().fmHourPick, QStringLiteral("Hourly.html")},
    };
    About()->show();
    // A missing topic would say so in a message box: answered here, and counted as a fault.
    std::vector<QString> messages;
    SetMessageBoxAnswerForTests([&](const ShownMessage& m) {
        messages.push_back(m.text);
        return QMessageBox::Ok;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        WriteFile(QStringLiteral("Help/") + c.page, "<html></html>");
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
        QTest::keyClick(c.window, Qt::Key_F1);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        EXPECT_EQ(catcher.opened.size(), 1);
        if (!catcher.opened.isEmpty()) {
            EXPECT_EQ(catcher.opened[0].toLocalFile(),
                      Folder() + QStringLiteral("/Help/") + c.page);
        }
    }
    SetMessageBoxAnswerForTests(std::nullopt);
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
    EXPECT_TRUE(About()->isVisible()) << "help opens beside the window, which stays";
}

#include "secondary_windows_test.moc"
