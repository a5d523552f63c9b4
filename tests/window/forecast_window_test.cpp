// The day view of the forecast window: layout, paging, lock state, dragging, the city
// choice with cached documents, pictures, reader failures and the look.

#include "window_kit/app_state.h"
#include "app/look_dialogs.h"
#include "app/main_form.h"
#include "app/tray/tray_icon.h"
#include "app/windows.h"
#include "base/clock.h"
#include "forecast/date_rules.h"
#include "forecast_window/warning_window.h"
#include "forecast_window/window_texts.h"
#include "settings_window/settings_dialog.h"
#include "tests/window/window_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <map>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

struct Layout
{
    int windowWidth;
    int topWidth;
    int lineWidth;
    int buttonLeft;
    int shadowLeft;
    int cityWidth;
    bool right, right2, left;
};

void ExpectLayout(TfmHint* hint, const Layout& l, const char* step)
{
    SCOPED_TRACE(step);
    EXPECT_EQ(hint->width(), l.windowWidth);
    EXPECT_EQ(hint->Client->width(), l.windowWidth - 2);
    EXPECT_EQ(hint->pnTop->width(), l.topWidth);
    EXPECT_EQ(hint->TopLine->geometry(), QRect(-1, -1, l.lineWidth, 24));
    EXPECT_EQ(hint->CloseBtn->x(), l.buttonLeft);
    EXPECT_EQ(hint->LockBtn->x(), l.buttonLeft);
    EXPECT_EQ(hint->Shadow->x(), l.shadowLeft);
    EXPECT_EQ(hint->cbCity->width(), l.cityWidth);
    EXPECT_EQ(!hint->btRight->isHidden(), l.right);
    EXPECT_EQ(!hint->btRight2->isHidden(), l.right2);
    EXPECT_EQ(!hint->btLeft->isHidden(), l.left);
}

constexpr Layout kThree = {226, 225, 227, 201, 206, 209, true, false, false};
constexpr Layout kSix = {442, 441, 443, 417, 422, 425, false, true, false};
constexpr Layout kNine = {658, 657, 659, 633, 638, 641, false, false, true};
constexpr Layout kDesign = {697, 225, 227, 201, 206, 209, true, true, true};

void ExpectAtAnchorAndLocked(TfmHint* hint)
{
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->Locked());
    EXPECT_EQ(hint->geometry().right() + 1, 1024 - 2);
    EXPECT_EQ(hint->geometry().bottom() + 1, 744 - 2);
}

void Send(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button)
{
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A flat button clicks on a left press and release inside it.
void ClickButton(QWidget* button)
{
    const QPoint middle(button->width() / 2, button->height() / 2);
    Send(button, QEvent::MouseButtonPress, middle, Qt::LeftButton);
    Send(button, QEvent::MouseButtonRelease, middle, Qt::LeftButton);
}

void Click(QWidget* target, QPoint local = {3, 3})
{
    Send(target, QEvent::MouseButtonPress, local, Qt::LeftButton);
    Send(target, QEvent::MouseButtonRelease, local, Qt::LeftButton);
}

// Nine columns with today's dates, no pictures, no texts.
void ExpectEmptyDays(TfmHint* hint, double now)
{
    const TDateNames names = WindowDateNames();
    EXPECT_EQ(hint->lbDayTop->text().toStdString(),
              "На " + FormatForecastDate("h:nn, DDDD, dd MMMM", now, names));
    for (int n = 1; n <= 9; ++n) {
        const QString N = QString::number(n);
        EXPECT_EQ(hint->Label("lbDay" + N)->text().toStdString(),
                  FormatForecastDate("DDD dd MMM", now + n - 1, names))
            << n;
        for (const QString& image : {"im" + N, "im" + N + "n"}) {
            EXPECT_TRUE(hint->Label(image)->pixmap().isNull()) << image.toStdString();
            EXPECT_TRUE(hint->Label(image)->toolTip().isEmpty()) << image.toStdString();
        }
        for (const char* text : {"lbT", "lbW", "lbP", "lbPA"})
            EXPECT_TRUE(hint->Label(text + N)->text().isEmpty()) << text << n;
    }
}

using ForecastWindowTest = WindowTest;

} // namespace

TEST_F(ForecastWindowTest, EveryControlIsAtItsDesignPlace)
{
    Start();
    TfmHint* hint = Windows().fmHint;
    EXPECT_EQ(hint->height(), 235);
    EXPECT_EQ(hint->Client->geometry(), QRect(1, 1, 224, 233));
    EXPECT_EQ(hint->windowTitle(), QStringLiteral("fmHint"));
    EXPECT_EQ(hint->pnTop->geometry(), QRect(0, 0, 225, 23));
    EXPECT_EQ(hint->lbDayTop->pos(), QPoint(5, 4));
    EXPECT_EQ(hint->lbDayHTop->geometry(), QRect(5, 4, 196, 18));
    EXPECT_EQ(hint->CloseBtn->geometry(), QRect(201, hint->CloseBtn->y(), 22, 19));
    EXPECT_EQ(hint->LockBtn->geometry(), hint->CloseBtn->geometry());
    EXPECT_EQ(hint->Shadow->size(), QSize(17, 12));
    EXPECT_EQ(hint->cbCity->geometry().topLeft(), QPoint(7, 205));
    EXPECT_EQ(hint->pnHourlyV->geometry(), QRect(0, 24, 224, 177));
    EXPECT_FALSE(Shown(hint->pnHourlyV));
    EXPECT_FALSE(Shown(hint->lbDayHTop));
    EXPECT_EQ(hint->btRight->geometry(), QRect(216, 24, 8, 206));
    EXPECT_EQ(hint->btRight2->geometry(), QRect(432, 24, 8, 206));
    EXPECT_EQ(hint->btLeft->geometry(), QRect(648, 24, 8, 206));
    EXPECT_EQ(hint->TimerShow->interval(), 500);
    EXPECT_EQ(hint->TimerHide->interval(), 1000);

    const char* panels[] = {"pn1",    "pn2",    "pn3",    "Panel1", "Panel2",
                            "Panel3", "Panel4", "Panel5", "Panel6"};
    for (int n = 1; n <= 9; ++n) {
        SCOPED_TRACE(n);
        QWidget* column = hint->Control(QString::fromLatin1(panels[n - 1]));
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->geometry(), QRect(8 + 72 * (n - 1), 24, 65, 177));
        const QString N = QString::number(n);
        const struct
        {
            QString name;
            int y;
            int height;
        } parts[] = {{"lbDay" + N, 4, 16}, {"im" + N, 20, 40},   {"im" + N + "n", 68, 40},
                     {"lbT" + N, 116, 16}, {"lbW" + N, 132, 16}, {"lbP" + N, 148, 16},
                     {"lbPA" + N, 164, 16}};
        for (const auto& part : parts) {
            QWidget* w = hint->Control(part.name);
            ASSERT_NE(w, nullptr) << part.name.toStdString();
            EXPECT_EQ(w->parentWidget(), column);
            EXPECT_EQ(w->geometry(), QRect(0, part.y, 64, part.height)) << part.name.toStdString();
        }
    }
    // Every widget can be found by its name.
    for (QWidget* w : hint->findChildren<QWidget*>()) {
        if (w->parentWidget() == hint->Client || w->parentWidget() == hint->pnTop) {
            EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
        }
    }
}

TEST_F(ForecastWindowTest, PagingFollowsTheWidthTableOneStepPerClick)
{
    Start("ShowDays=3");
    TfmHint* hint = Windows().fmHint;
    ExpectLayout(hint, kThree, "created with 3");

    hint->btRightClick();
    ExpectLayout(hint, kSix, "first >");
    ExpectAtAnchorAndLocked(hint);
    EXPECT_EQ(App().Values.ShowDays, 6);

    hint->btRightClick();
    ExpectLayout(hint, kNine, "second >");
    ExpectAtAnchorAndLocked(hint);
    EXPECT_EQ(App().Values.ShowDays, 9);

    hint->btLeftClick();
    ExpectLayout(hint, kThree, "<");
    ExpectAtAnchorAndLocked(hint);
    EXPECT_EQ(App().Values.ShowDays, 3);

    // The buttons themselves page.
    ClickButton(hint->btRight);
    EXPECT_EQ(hint->width(), 442);
}

TEST_F(ForecastWindowTest, StoredColumnCountsSetTheSizesAtCreation)
{
    const struct
    {
        const char* line;
        Layout layout;
    } cases[] = {{"ShowDays=6", kSix}, {"ShowDays=9", kNine}};
    for (const auto& c : cases) {
        Start(c.line);
        ExpectLayout(Windows().fmHint, c.layout, c.line);
        TearDown();
    }
}

TEST_F(ForecastWindowTest, OtherColumnCountsKeepTheDesignWidthUntilTheFirstLeftPage)
{
    for (const char* line : {"ShowDays=0", "ShowDays=5", "ShowDays=12", "ShowDays=-3"}) {
        Start(line);
        TfmHint* hint = Windows().fmHint;
        ExpectLayout(hint, kDesign, line);
        // > does nothing for such a count; < sets three columns.
        hint->btRightClick();
        ExpectLayout(hint, kDesign, line);
        hint->btLeftClick();
        ExpectLayout(hint, kThree, line);
        ExpectAtAnchorAndLocked(hint);
        EXPECT_EQ(App().Values.ShowDays, 3);
        TearDown();
    }
}

// Resting on the tray icon opens the window once the show delay has run; passing over it
// sooner opens nothing. The delay's timer is watched here, where no real pointer has to race
// it; the X server test checks that hovering opens the window at all.
TEST_F(ForecastWindowTest, TheShowDelayOpensTheWindowOnlyForAPointerThatRestsOnTheIcon)
{
    Start();
    TTrayIcon* icon = Windows().fmMain->icTemp;
    TfmHint* hint = Hint();
    QTimer* delay = hint->TimerShow;

    emit icon->MouseEnter();
    EXPECT_TRUE(delay->isActive());
    EXPECT_EQ(delay->interval(), 500);
    QCoreApplication::processEvents();
    EXPECT_FALSE(hint->isVisible()) << "opened before the show delay ran";
    emit icon->MouseExit();
    EXPECT_FALSE(delay->isActive()) << "leaving the icon sooner cancels the delay";
    EXPECT_FALSE(hint->isVisible());

    QElapsedTimer rest;
    rest.start();
    emit icon->MouseEnter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hint->isVisible(); }, 5000))
        << "resting on the icon opens the window";
    // A coarse timer may run out up to 5% early.
    EXPECT_GE(rest.elapsed(), 475);
    EXPECT_FALSE(delay->isActive());
    EXPECT_EQ(hint->frameGeometry().bottomRight() + QPoint(1, 1), QPoint(1024 - 2, 744 - 2))
        << "at the anchor in the work area's corner";

    // Entering again while it shows starts no second opening.
    emit icon->MouseExit();
    emit icon->MouseEnter();
    EXPECT_FALSE(delay->isActive());
}

TEST_F(ForecastWindowTest, LockAndUnlockSwapTheButtonsAndDriveTheHideTimer)
{
    Start();
    TfmHint* hint = Windows().fmHint;
    hint->MoveToAnchor();
    hint->show();
    // Showing unlocks.
    EXPECT_FALSE(hint->Locked());
    EXPECT_TRUE(Shown(hint->LockBtn));
    EXPECT_FALSE(Shown(hint->CloseBtn));
    EXPECT_FALSE(Shown(hint->Shadow));
    EXPECT_TRUE(hint->TimerHide->isActive());

    ClickButton(hint->LockBtn);
    EXPECT_TRUE(hint->Locked());
    EXPECT_FALSE(Shown(hint->LockBtn));
    EXPECT_TRUE(Shown(hint->CloseBtn));
    EXPECT_TRUE(Shown(hint->Shadow));
    EXPECT_FALSE(hint->TimerHide->isActive());
    // Locked, it stays with the pointer far away.
    hint->TimerHideTimer();
    EXPECT_TRUE(hint->isVisible());

    ClickButton(hint->CloseBtn);
    EXPECT_FALSE(hint->Locked());
    EXPECT_TRUE(Shown(hint->LockBtn));
    EXPECT_FALSE(Shown(hint->CloseBtn));
    EXPECT_FALSE(Shown(hint->Shadow));
    EXPECT_TRUE(hint->TimerHide->isActive());
    hint->TimerHideTimer();
    EXPECT_FALSE(hint->isVisible());
}

TEST_F(ForecastWindowTest, EveryInteractionLocks)
{
    Start("", {CityRecord{}});
    TfmHint* hint = Windows().fmHint;
    struct Case
    {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"left press on a day label",
         [&] {
             Send(hint->Label("lbT5"), QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton);
         }},
        {"right press on a night picture",
         [&] {
             Send(hint->Label("im2n"), QEvent::MouseButtonPress, {2, 2}, Qt::RightButton);
         }},
        {"press on the header band",
         [&] {
             Send(hint->TopLine, QEvent::MouseButtonPress, {50, 5}, Qt::LeftButton);
         }},
        {"press on the window itself",
         [&] {
             Send(hint->Client, QEvent::MouseButtonPress, {2, 202}, Qt::LeftButton);
         }},
        {"press on the hourly panel",
         [&] {
             Send(hint->pnHourlyV, QEvent::MouseButtonPress, {2, 2}, Qt::RightButton);
         }},
        {"opening the city list",
         [&] {
             hint->cbCity->showPopup();
             hint->cbCity->hidePopup();
         }},
        {"the header", [&] { Click(hint->lbDayHTop); }},
    };
    for (const Case& c : cases) {
        hint->MoveToAnchor();
        hint->hide();
        hint->show();
        ASSERT_FALSE(hint->Locked());
        c.act();
        EXPECT_TRUE(hint->Locked()) << c.what;
        EXPECT_FALSE(hint->TimerHide->isActive()) << c.what;
        Send(hint->Client, QEvent::MouseButtonRelease, {2, 2}, Qt::LeftButton);
    }
}

TEST_F(ForecastWindowTest, LeftPressDragsTheWindowByItsGrabPointRightPressOnlyLocks)
{
    Start();
    TfmHint* hint = Windows().fmHint;
    hint->move(500, 400);
    hint->show();
    QLabel* label = hint->Label("lbW4"); // two levels below the window's client area
    const QPoint local(10, 5);
    const QPoint grabScreen = label->mapToGlobal(local);
    Send(label, QEvent::MouseButtonPress, local, Qt::LeftButton);

    // The pointer moves 30 left and 40 up: the window follows, keeping the grab point.
    QMouseEvent move(QEvent::MouseMove, local, grabScreen + QPoint(-30, -40), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &move);
    EXPECT_EQ(hint->pos(), QPoint(470, 360));
    EXPECT_EQ(label->mapToGlobal(local), grabScreen + QPoint(-30, -40));

    Send(label, QEvent::MouseButtonRelease, local, Qt::LeftButton);
    QMouseEvent after(QEvent::MouseMove, local, grabScreen + QPoint(100, 100), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(label, &after);
    EXPECT_EQ(hint->pos(), QPoint(470, 360)) << "released: no more dragging";

    Send(label, QEvent::MouseButtonPress, local, Qt::RightButton);
    QApplication::sendEvent(label, &after);
    EXPECT_EQ(hint->pos(), QPoint(470, 360)) << "a right press does not drag";
    EXPECT_TRUE(hint->Locked());
}

TEST_F(ForecastWindowTest, ChoosingACityWithoutADocumentShowsTodaysEmptyColumns)
{
    CityRecord empty;
    empty.city = "Empty";
    empty.xml = "   ";
    CityRecord cached;
    cached.xml = ReadFixture("xoap_daily_metric.xml");
    Start("LastCity=1", {empty, cached});
    TfmHint* hint = Windows().fmHint;
    ASSERT_EQ(hint->cbCity->count(), 2);
    EXPECT_EQ(hint->cbCity->itemText(0), QStringLiteral("W. Empty - Russia"));
    EXPECT_FALSE(hint->Label("lbT2")->text().isEmpty()) << "the cached city is shown first";

    SetNowForTests(At(9, 5));
    hint->cbCity->setCurrentIndex(0);
    EXPECT_EQ(App().Values.LastCity, 0);
    ExpectEmptyDays(hint, At(9, 5));
    EXPECT_EQ(hint->lbDayTop->text(), QStringLiteral("На 9:05, Monday, 15 January"));
    EXPECT_EQ(hint->Label("lbDay9")->text(), QStringLiteral("Tue 23 Jan"));
}

TEST_F(ForecastWindowTest, ChoosingACityWithACachedDocumentShowsItsForecastAndTemperature)
{
    WritePicture("large", "19", Qt::blue);
    WritePicture("large", "07", Qt::gray);
    CityRecord empty;
    empty.xml = "";
    CityRecord cached;
    cached.xml = ReadFixture("xoap_daily_metric.xml");
    Start("LastCity=0", {empty, cached});
    TfmHint* hint = Windows().fmHint;
    QSignalSpy redraws(hint, &TfmHint::CurrentTempChanged);
    EXPECT_EQ(App().CurrentTemp, QString());

    hint->cbCity->setCurrentIndex(1);
    EXPECT_EQ(App().Values.LastCity, 1);
    EXPECT_EQ(App().CurrentTemp, QStringLiteral("-3"));
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_EQ(hint->lbDayTop->text(), QStringLiteral("На 9:50, Monday, 15 January"));
    EXPECT_EQ(hint->Label("lbDay1")->text(), QStringLiteral("Mon 15 Jan"));
    EXPECT_EQ(hint->Label("lbT2")->text(), QStringLiteral("-2°C/-8°C"));
    EXPECT_EQ(hint->Label("lbW2")->text(), QStringLiteral("nnw 3 m/s"));
    EXPECT_EQ(hint->Label("lbP2")->text(), QStringLiteral("precip. 10%"));
    EXPECT_EQ(hint->Label("lbPA2")->text(), QStringLiteral("вл. 80 %"));
    // Day 1 has no day picture; its night and day 2 have theirs, with hints.
    EXPECT_FALSE(PictureColor(hint->Label("im1")).isValid());
    EXPECT_EQ(PictureColor(hint->Label("im1n")), QColor(Qt::blue));
    EXPECT_EQ(hint->Label("im1n")->toolTip(), QStringLiteral("Snow Shower"));
    EXPECT_EQ(PictureColor(hint->Label("im2")), QColor(Qt::gray));
    EXPECT_EQ(hint->Label("im2")->toolTip(), QStringLiteral("Cloudy"));
    // With no hourly forecast yet, the hourly view is the empty one.
    EXPECT_EQ(hint->Label("lbH1t")->text(), QStringLiteral("-"));
}

TEST_F(ForecastWindowTest, SiteWithoutAReaderLeavesForecastAndTemperatureInPlace)
{
    CityRecord w;
    w.xml = ReadFixture("xoap_daily_metric.xml");
    CityRecord g;
    g.site = "G";
    g.xml = ReadFixture("g_page.htm");
    Start("LastCity=0", {w, g});
    TfmHint* hint = Windows().fmHint;
    QSignalSpy redraws(hint, &TfmHint::CurrentTempChanged);
    hint->cbCity->setCurrentIndex(1);
    EXPECT_EQ(App().CurrentTemp, QStringLiteral("-3"));
    EXPECT_EQ(redraws.count(), 0);
    EXPECT_EQ(hint->Label("lbT2")->text(), QStringLiteral("-2°C/-8°C"));
}

TEST_F(ForecastWindowTest, APackWithoutTheCodeKeepsThePictureShownBefore)
{
    WritePicture("large", "07", Qt::gray);
    CityRecord city;
    city.xml = ReadFixture("xoap_daily_metric.xml");
    Start("LastCity=0", {city});
    TfmHint* hint = Windows().fmHint;
    QLabel* im2 = hint->Label("im2");
    ASSERT_EQ(PictureColor(im2), QColor(Qt::gray));

    // Day 2 now says code 12, which the pack lacks: the old picture stays, the hint is new.
    std::string changed = ReadFixture("xoap_daily_metric.xml");
    const std::size_t day2 = changed.find("<day d=\"1\"");
    // XOAP's icon 26 is our picture 07; its 27 our 36, which the pack lacks.
    const std::size_t icon = changed.find("<icon>26</icon>", day2);
    ASSERT_NE(icon, std::string::npos);
    changed.replace(icon, 15, "<icon>27</icon>");
    hint->ShowDaily(*hint->SelectedCity(), changed);
    EXPECT_EQ(PictureColor(im2), QColor(Qt::gray));
    EXPECT_FALSE(im2->toolTip().isEmpty());

    // A picture added to the pack is taken at the next showing.
    WritePicture("large", "36", Qt::red);
    hint->ShowDaily(*hint->SelectedCity(), changed);
    EXPECT_EQ(PictureColor(im2), QColor(Qt::red));
}

TEST_F(ForecastWindowTest, ReaderFailureShowsTheErrorBoxThenTheEmptyDays)
{
    const std::string good = ReadFixture("xoap_daily_metric.xml");
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string doc = good;
        const std::size_t at = doc.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        doc.replace(at, from.size(), to);
        return doc;
    };
    const struct
    {
        const char* what;
        std::string document;
        QString expectedText;
    } cases[] = {
        {"unreadable update time",
         replaced("<lsup>1/15/07 9:50 AM Local Time</lsup>", "<lsup>soon</lsup>"),
         QStringLiteral("Ошибка|Невозможно определить временную зону!\n")},
        {"icon that is no number", replaced("<icon>27</icon>", "<icon>x7</icon>"),
         QStringLiteral("Ошибка|Ошибка\n")},
    };
    WritePicture("large", "07", Qt::gray);
    CityRecord city;
    city.xml = good;
    Start("LastCity=0", {city});
    TfmHint* hint = Windows().fmHint;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hint->ShowDaily(*hint->SelectedCity(), good);
        ASSERT_EQ(PictureColor(hint->Label("im2")), QColor(Qt::gray));
        m_messages.clear();
        m_messageCount = 0;
        hint->ShowDaily(*hint->SelectedCity(), c.document);
        EXPECT_EQ(m_messageCount, 1);
        EXPECT_TRUE(m_messages.startsWith(c.expectedText)) << m_messages.toStdString();
        ExpectEmptyDays(hint, Now());
    }
}

TEST_F(ForecastWindowTest, NoCitiesShowsTheEmptyDaysAndNothingChosen)
{
    Start("LastCity=4");
    TfmHint* hint = Windows().fmHint;
    EXPECT_EQ(hint->SelectedCity(), nullptr);
    ExpectEmptyDays(hint, Now());
}

TEST_F(ForecastWindowTest, LookCommandsStoreTheChoiceAndApplyIt)
{
    Start();
    TfmHint* hint = Windows().fmHint;
    TfmMain* main = Windows().fmMain;
    LookDialogAnswers answers;
    QColor next;
    answers.color = [&](const QColor&) { return std::optional<QColor>(next); };
    answers.font = [](const QFont&, const std::function<void(const QFont&)>&) {
        QFont f(QStringLiteral("DejaVu Sans"), 11);
        f.setItalic(true);
        return std::optional<QFont>(f);
    };
    SetLookDialogAnswersForTests(answers);

    next = QColor(10, 20, 30);
    main->aHintBackColor->trigger();
    EXPECT_EQ(App().Values.HintBackColor, TColor(10 | 20 << 8 | 30 << 16));
    EXPECT_EQ(hint->Client->palette().color(QPalette::Window), next);
    // The hourly panel keeps its own colour.
    EXPECT_EQ(hint->pnHourlyV->palette().color(QPalette::Window), QColor(255, 255, 202));

    // The settings dialog's button runs the same command.
    next = QColor(40, 50, 60);
    Windows().fmSettings->btHintBackColor->click();
    EXPECT_EQ(hint->Client->palette().color(QPalette::Window), next);

    next = QColor(200, 0, 0);
    main->aHintTextColor->trigger();
    EXPECT_EQ(hint->Label("lbW3")->palette().color(QPalette::WindowText), next);
    EXPECT_EQ(hint->Label("lbH3t")->palette().color(QPalette::WindowText), next);

    next = QColor(1, 2, 3);
    main->aHintTopColor1->trigger();
    EXPECT_EQ(App().Values.HintTopColor1, TColor(1 | 2 << 8 | 3 << 16));
    next = QColor(4, 5, 6);
    main->aHintTopColor2->trigger();
    EXPECT_EQ(App().Values.HintTopColor2, TColor(4 | 5 << 8 | 6 << 16));
    EXPECT_EQ(hint->TopLine->GradientToColor(), QColor(1, 2, 3));
    EXPECT_EQ(hint->TopLine->BackColor(), QColor(4, 5, 6));

    main->aHintFont->trigger();
    EXPECT_FALSE(App().HintFont.italic()) << "the hint font is kept plain";
    EXPECT_EQ(App().Values.HintFont.Size, 11);
    for (const char* bold : {"lbDay2", "lbT2", "lbH2", "lbH2t", "lbH2p", "lbDayTop"}) {
        EXPECT_TRUE(hint->Label(bold)->font().bold()) << bold;
        EXPECT_EQ(hint->Label(bold)->font().pointSize(), 11) << bold;
    }
    for (const char* plain : {"lbW2", "lbP2", "lbPA2", "lbH2w"}) {
        EXPECT_FALSE(hint->Label(plain)->font().bold()) << plain;
        EXPECT_EQ(hint->Label(plain)->font().pointSize(), 11) << plain;
    }
}

TEST_F(ForecastWindowTest, HeaderLabelsUnderlineWhileThePointerIsOverThem)
{
    Start();
    TfmHint* hint = Windows().fmHint;
    for (QLabel* label : {hint->lbDayTop, hint->lbDayHTop, hint->Label("lbH5")}) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(label, &enter);
        EXPECT_TRUE(label->font().underline()) << label->objectName().toStdString();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(label, &leave);
        EXPECT_FALSE(label->font().underline()) << label->objectName().toStdString();
    }
    EXPECT_FALSE(hint->Label("lbT5")->font().underline());
}

TEST_F(ForecastWindowTest, ContextMenuIsTheTrayIconsMenu)
{
    Start();
    TfmHint* hint = Windows().fmHint;
    hint->show();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            hint->Label("lbT1")->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(hint->Label("lbT1"), &event);
    QMenu* menu = Windows().fmMain->pmMain;
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

TEST_F(ForecastWindowTest, ACacheOfOnlyBlanksAndLineEndsCountsAsEmpty)
{
    const char* blanks[] = {"", " ", "\r\n", "\n", "\r", " \r\n  \r\n", "\n\r \n"};
    CityRecord cached;
    cached.xml = ReadFixture("xoap_daily_metric.xml");
    CityRecord other;
    other.city = "Blank";
    Start("LastCity=0", {cached, other});
    TfmHint* hint = Windows().fmHint;
    SetNowForTests(At(9, 5));
    for (const char* xml : blanks) {
        SCOPED_TRACE(testing::PrintToString(std::string(xml)));
        hint->cbCity->setCurrentIndex(0);
        ASSERT_FALSE(hint->Label("lbT2")->text().isEmpty());
        App().CityInfos[1].XML = xml;
        const int messagesBefore = m_messageCount;
        hint->cbCity->setCurrentIndex(1);
        EXPECT_EQ(m_messageCount, messagesBefore) << m_messages.toStdString();
        ExpectEmptyDays(hint, At(9, 5));
    }
}

TEST_F(ForecastWindowTest, DayAndHourPicturesAreStretchedToTheirImages)
{
    // A picture of another size than the image: it fills the image, corner to corner.
    const QString path = Folder() + QStringLiteral("/odd.png");
    QImage odd(10, 7, QImage::Format_RGB32);
    odd.fill(Qt::red);
    ASSERT_TRUE(odd.save(path));
    Start();
    TfmHint* hint = Windows().fmHint;
    hint->pnHourlyV->show();
    std::vector<QString> images;
    for (int n = 1; n <= 9; ++n)
        images.insert(images.end(),
                      {QStringLiteral("im%1").arg(n), QStringLiteral("im%1n").arg(n)});
    for (int n = 1; n <= 8; ++n)
        images.push_back(QStringLiteral("imH%1").arg(n));
    for (const QString& name : images) {
        SCOPED_TRACE(name.toStdString());
        QLabel* image = hint->Label(name);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->hasScaledContents());
        image->setPixmap(QPixmap(path));
        const QImage shown = image->grab().toImage();
        ASSERT_EQ(shown.size(), image->size() * shown.devicePixelRatio());
        for (const QPoint corner : {QPoint(0, 0), QPoint(shown.width() - 1, shown.height() - 1)})
            EXPECT_EQ(shown.pixelColor(corner), QColor(Qt::red)) << corner.x() << "," << corner.y();
    }
}

namespace {

Warning MakeWarning(const std::string& id, int level, const std::string& headline)
{
    Warning w;
    w.Id = id;
    w.Thread = id + "-1";
    w.Source = "nws";
    w.Level = level;
    w.Event = "Winter Storm Warning";
    w.Headline = headline;
    w.Description = "Heavy snow, 8 to 12 inches.";
    w.Instruction = "Travel could be very difficult.";
    w.Area = "Suffolk";
    w.OnsetText = "2026-12-13T10:00:00-05:00";
    w.EndsText = "2026-12-14T06:30:00-05:00";
    w.Sender = "NWS Boston MA";
    w.Url = "https://api.weather.gov/alerts/urn:oid:1";
    return w;
}

// Every control of the window with its place, to compare the layout before and after.
std::map<QString, QRect> Geometries(TfmHint* hint)
{
    std::map<QString, QRect> places;
    for (QWidget* w : hint->findChildren<QWidget*>())
        if (!w->objectName().isEmpty())
            places[w->objectName()] = w->geometry();
    places[QStringLiteral("fmHint")] = hint->geometry();
    return places;
}

} // namespace

TEST_F(ForecastWindowTest, TheWarningStripPushesTheDaysDownAndLeavesNoTraceWhenGone)
{
    Start();
    TfmHint* hint = Windows().fmHint;
    hint->WmUser();
    const std::map<QString, QRect> before = Geometries(hint);
    EXPECT_FALSE(Shown(hint->lbWarning));

    hint->ShowWarnings({MakeWarning("a", 3, "Winter Storm Warning until 6:30 AM"),
                        MakeWarning("b", 2, "Wind Advisory")});
    EXPECT_TRUE(Shown(hint->lbWarning));
    EXPECT_TRUE(hint->lbWarning->text().startsWith(QStringLiteral("Winter Storm")));
    EXPECT_TRUE(hint->lbWarning->toolTip().endsWith(QStringLiteral("(+1)")));
    EXPECT_EQ(hint->lbWarning->palette().color(QPalette::Window), QColor::fromRgb(WarningRgb(3)));
    EXPECT_EQ(hint->lbWarning->geometry(), QRect(0, 24, 225, 17));
    EXPECT_EQ(hint->pnTop->geometry(), QRect(0, 0, 225, 23));
    EXPECT_EQ(hint->Control(QStringLiteral("pn1"))->y(), 24 + 18);
    EXPECT_EQ(hint->cbCity->y(), 205 + 18);
    EXPECT_EQ(hint->btRight->y(), 24 + 18);
    EXPECT_EQ(hint->height(), 235 + 18);
    // The window grows upwards: its bottom stays at the anchor.
    ExpectAtAnchorAndLocked(hint);
    // A red warning takes the strip; paging keeps it as wide as the header.
    hint->ShowWarnings({MakeWarning("c", 4, "Extreme Wind Warning")});
    EXPECT_EQ(hint->height(), 235 + 18);
    EXPECT_EQ(hint->lbWarning->palette().color(QPalette::WindowText), QColor(Qt::white));
    ClickButton(hint->btRight);
    EXPECT_EQ(hint->lbWarning->width(), hint->pnTop->width());
    ClickButton(hint->btLeft);

    QSignalSpy details(hint, &TfmHint::WarningDetailsWanted);
    Click(hint->lbWarning);
    EXPECT_EQ(details.count(), 1);

    hint->ShowWarnings({});
    EXPECT_FALSE(Shown(hint->lbWarning));
    EXPECT_EQ(Geometries(hint), before);
}

TEST_F(ForecastWindowTest, TheWarningDetailsTellEverythingInThePlacesTime)
{
    Start();
    Warning w = MakeWarning("a", 3, "Winter Storm Warning until 6:30 AM");
    w.Description = "Snow <heavy> & blowing.";
    std::vector<WarningSource> sources = {
        {"nws", "National Weather Service", "ok", "Warnings: U.S. National Weather Service", "",
         ""},
        {"metalerts", "MET Norway", "not-covered", "MET Norway CC BY 4.0", "", ""}};
    TfmWarning window;
    window.ShowWarnings(QStringLiteral("Boston"), {w}, sources);
    const QString text = window.tbWarning->toPlainText();
    for (const char* part :
         {"Boston", "Winter Storm Warning until 6:30 AM", "Snow <heavy> & blowing.",
          "Travel could be very difficult.", "NWS Boston MA", "Suffolk", "10:00", "06:30",
          "Warnings: U.S. National Weather Service"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("MET Norway"))); // it says nothing here
    EXPECT_TRUE(window.tbWarning->toHtml().contains(
        QStringLiteral("https://api.weather.gov/alerts/urn:oid:1")));
    // A link that is no web address is not offered.
    w.Url = "javascript:alert(1)";
    window.ShowWarnings(QStringLiteral("Boston"), {w}, sources);
    EXPECT_FALSE(window.tbWarning->toHtml().contains(QStringLiteral("javascript")));
    EXPECT_EQ(PlaceTimeText("2026-12-14T06:30:00-05:00").right(5), QStringLiteral("06:30"));
    EXPECT_TRUE(PlaceTimeText("soon").isEmpty());
}
