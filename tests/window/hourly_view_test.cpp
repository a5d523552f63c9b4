// The hourly view of the forecast window and the hour choice.

#include "window_kit/app_state.h"
#include "base/clock.h"
#include "window_kit/screen_facts.h"
#include "app/windows.h"
#include "forecast/city_info.h"
#include "controls/many_shape.h"
#include "forecast_window/hour_pick.h"
#include "tests/window/window_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

struct Request
{
    std::string city;
    QString day;
    QString hour;
};

class HourlyViewTest : public WindowTest
{
protected:
    void StartWithCity(double hourlyNow = 0, const std::string& settings = "LastCity=0")
    {
        CityRecord city;
        city.xml = ReadFixture("xoap_daily_metric.xml");
        city.hourlyNow = hourlyNow;
        Start(settings, {city});
        // The requests are counted here instead of downloaded.
        QObject::disconnect(Hint(), &TfmHint::HourlyWanted, nullptr, nullptr);
        QObject::connect(Hint(), &TfmHint::HourlyWanted,
                         [this](TCityInfo& c, const QString& day, const QString& hour) {
                             m_requests.push_back({c.City, day, hour});
                         });
    }

    std::vector<Request> m_requests;
};

std::vector<QString> RowTexts(TfmHint* hint, const char* part)
{
    std::vector<QString> texts;
    for (int n = 1; n <= 8; ++n)
        texts.push_back(
            hint->Label(QStringLiteral("lbH%1%2").arg(n).arg(QLatin1String(part)))->text());
    return texts;
}

bool NoPagingButton(TfmHint* hint)
{
    return hint->btRight->isHidden() && hint->btRight2->isHidden() && hint->btLeft->isHidden();
}

} // namespace

TEST_F(HourlyViewTest, RowsAreAtTheirPlaces)
{
    StartWithCity();
    TfmHint* hint = Hint();
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const int y = 3 + 22 * (n - 1);
        const QString N = QString::number(n);
        EXPECT_EQ(hint->Control("lbH" + N)->geometry(), QRect(4, y, 18, 20));
        EXPECT_EQ(hint->Control("imH" + N)->geometry(), QRect(28, y, 32, 20));
        EXPECT_EQ(hint->Control("lbH" + N + "t")->geometry(), QRect(60, y, 48, 20));
        EXPECT_EQ(hint->Control("lbH" + N + "w")->geometry(), QRect(108, y, 68, 20));
        EXPECT_EQ(hint->Control("lbH" + N + "p")->geometry(), QRect(176, y, 44, 20));
        EXPECT_EQ(hint->Control("lbH" + N)->parentWidget(), hint->pnHourlyV);
    }
    for (int i = 1; i <= 4; ++i) {
        QWidget* stripe = hint->Control(QStringLiteral("ManyShape%1").arg(i));
        ASSERT_NE(stripe, nullptr);
        EXPECT_TRUE(stripe->isHidden());
    }
}

TEST_F(HourlyViewTest, ClearHoursCountsOnFromNowAcrossMidnight)
{
    StartWithCity();
    SetNowForTests(At(22, 30));
    Hint()->ClearHours();
    EXPECT_EQ(Hint()->lbDayHTop->text(), QStringLiteral("На 22:30, Monday, 15 January"));
    const std::vector<QString> hours = {"22", "23", "0", "1", "2", "3", "4", "5"};
    EXPECT_EQ(RowTexts(Hint(), ""), hours);
    for (const char* part : {"t", "w", "p"})
        EXPECT_EQ(RowTexts(Hint(), part), std::vector<QString>(8, QStringLiteral("-"))) << part;
    for (int n = 1; n <= 8; ++n)
        EXPECT_TRUE(Hint()->Label(QStringLiteral("imH%1").arg(n))->pixmap().isNull());
}

TEST_F(HourlyViewTest, OpeningTheViewAsksForAForecastOnlyWhenTheCityHasNone)
{
    const struct
    {
        double hourlyNow;
        double now;
        std::vector<Request> expected;
    } cases[] = {
        {0, At(22, 30), {{"Moscow", "0", "23"}}},
        {0, At(23, 30), {{"Moscow", "0", "0"}}},
        {At(9), At(22, 30), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        StartWithCity(c.hourlyNow, "LastCity=0\r\nShowDays=9");
        SetNowForTests(c.now);
        TfmHint* hint = Hint();
        hint->show();
        hint->lbDayClick();
        ASSERT_EQ(m_requests.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(m_requests[i].day, c.expected[i].day);
            EXPECT_EQ(m_requests[i].hour, c.expected[i].hour);
        }
        EXPECT_TRUE(hint->Locked());
        EXPECT_TRUE(hint->HourlyViewShown());
        EXPECT_FALSE(hint->lbDayTop->isVisible());
        EXPECT_TRUE(hint->lbDayHTop->isVisible());
        EXPECT_TRUE(hint->pnHourlyV->isVisible());
        EXPECT_EQ(hint->width(), 226) << "three columns";
        EXPECT_EQ(App().Values.ShowDays, 3);
        EXPECT_TRUE(NoPagingButton(hint));

        hint->lbDayHTopClick();
        EXPECT_FALSE(hint->HourlyViewShown());
        EXPECT_TRUE(hint->lbDayTop->isVisible());
        EXPECT_FALSE(hint->lbDayHTop->isVisible());
        EXPECT_TRUE(hint->btRight->isVisible());
        TearDown();
        m_requests.clear();
    }
}

TEST_F(HourlyViewTest, HeaderClicksSwitchTheViews)
{
    StartWithCity(At(9));
    TfmHint* hint = Hint();
    hint->show();
    auto click = [](QWidget* w) {
        const QPoint p(3, 3);
        QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    };
    click(hint->lbDayTop);
    EXPECT_TRUE(hint->HourlyViewShown());
    click(hint->lbDayHTop);
    EXPECT_FALSE(hint->HourlyViewShown());
}

TEST_F(HourlyViewTest, NoCityChosenOpensNothingButLocks)
{
    Start();
    TfmHint* hint = Hint();
    int requests = 0;
    QObject::disconnect(hint, &TfmHint::HourlyWanted, nullptr, nullptr);
    QObject::connect(hint, &TfmHint::HourlyWanted, [&] { ++requests; });
    hint->show();
    hint->lbDayClick();
    EXPECT_TRUE(hint->Locked());
    EXPECT_FALSE(hint->HourlyViewShown());
    EXPECT_EQ(requests, 0);
}

TEST_F(HourlyViewTest, HourChoiceIsClampedToTheHoursTheServiceGives)
{
    const struct
    {
        int row;
        int day;
        int hour;
        const char* expectedDay;
        const char* expectedHour;
    } cases[] = {
        {2, 0, 10, "0", "10"}, {8, 0, 10, "0", "4"},  {1, 2, 23, "2", "17"},
        {8, 0, 0, "0", "0"},   {1, 1, 5, "1", "6"},   {3, 1, 0, "0", "23"},
        {1, 2, 17, "2", "17"}, {1, 2, 16, "2", "17"}, {5, 2, 23, "2", "17"},
    };
    StartWithCity(At(9));
    TfmHint* hint = Hint();
    SetNowForTests(At(10));
    hint->ClearHours();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "row " << c.row << " day " << c.day << " hour " << c.hour);
        m_requests.clear();
        QLabel* label = hint->Label(QStringLiteral("lbH%1").arg(c.row));
        SetHourPickAnswerForTests([&](TfmHourPick& pick) {
            // The hour shown is preselected; the test then chooses.
            EXPECT_EQ(pick.cbTime->currentIndex(), label->text().toInt());
            pick.cbDay->setCurrentIndex(c.day);
            pick.cbTime->setCurrentIndex(c.hour);
            return int(QDialog::Accepted);
        });
        hint->lbH1Click(label);
        ASSERT_EQ(m_requests.size(), 1u);
        EXPECT_EQ(m_requests[0].day, QString::fromLatin1(c.expectedDay));
        EXPECT_EQ(m_requests[0].hour, QString::fromLatin1(c.expectedHour));
    }
}

TEST_F(HourlyViewTest, HourChoiceStopsOnCancelEmptyOrNonNumericLabels)
{
    StartWithCity(At(9));
    TfmHint* hint = Hint();
    hint->ClearHours();
    int asked = 0;
    SetHourPickAnswerForTests([&](TfmHourPick&) {
        ++asked;
        return int(QDialog::Rejected);
    });
    hint->lbH1Click(hint->Label("lbH1"));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m_requests.empty()) << "cancelled";

    hint->Label("lbH2")->setText("  ");
    hint->lbH1Click(hint->Label("lbH2"));
    hint->Label("lbH3")->setText("1a");
    m_messageCount = 0;
    hint->lbH1Click(hint->Label("lbH3"));
    EXPECT_EQ(asked, 1) << "no dialog for an empty or unreadable hour";
    EXPECT_EQ(m_messageCount, 1) << "an unreadable hour is reported";
    EXPECT_TRUE(m_requests.empty());
    EXPECT_TRUE(hint->Locked());
}

TEST_F(HourlyViewTest, HourChoiceDialogOpensBelowOrAboveTheLabelInsideTheWorkArea)
{
    const QSize dialog(174, 51);
    const QRect area(0, 0, 1024, 744);
    const struct
    {
        QRect label;
        QPoint expected;
    } cases[] = {
        {QRect(100, 100, 18, 20), QPoint(100, 120)},      // below
        {QRect(100, 673, 18, 20), QPoint(100, 693)},      // bottom exactly at the edge
        {QRect(100, 674, 18, 20), QPoint(100, 674 - 51)}, // above
        {QRect(850, 100, 18, 20), QPoint(850, 120)},      // right edge exactly at the edge
        {QRect(851, 100, 18, 20), QPoint(1024 - 174, 120)},
        {QRect(1000, 720, 18, 20), QPoint(1024 - 174, 720 - 51)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfmHourPick::HourPickPlace(c.label, dialog, area), c.expected)
            << c.label.x() << "," << c.label.y();
    // A work area that does not start at the origin.
    EXPECT_EQ(TfmHourPick::HourPickPlace(QRect(1900, 100, 18, 20), dialog, QRect(1024, 0, 1000, 700)),
              QPoint(2024 - 174, 120));
}

TEST_F(HourlyViewTest, HourChoiceDialogIsPlacedAtTheClickedLabel)
{
    StartWithCity(At(9));
    TfmHint* hint = Hint();
    hint->ClearHours();
    hint->lbDayClick();
    hint->MoveToAnchor();
    QPoint shownAt;
    SetHourPickAnswerForTests([&](TfmHourPick& pick) {
        shownAt = pick.pos();
        return int(QDialog::Rejected);
    });
    // The window sits at the bottom right: the dialog goes above the last row's label and
    // is kept inside the work area on the right.
    QLabel* label = hint->Label("lbH8");
    hint->lbH1Click(label);
    const QPoint labelAt = label->mapToGlobal(QPoint(0, 0));
    const QSize frame = Windows().fmHourPick->frameGeometry().size();
    EXPECT_EQ(shownAt.y(), labelAt.y() + label->height() + frame.height() > 744
                               ? labelAt.y() - frame.height()
                               : labelAt.y() + label->height());
    EXPECT_LE(shownAt.x() + frame.width(), 1024);

    hint->move(10, 10);
    hint->lbH1Click(hint->Label("lbH1"));
    const QPoint firstAt = hint->Label("lbH1")->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(shownAt, firstAt + QPoint(0, 20));
}

TEST_F(HourlyViewTest, HourPickDialogLayoutAndEscape)
{
    Start();
    TfmHourPick* pick = Windows().fmHourPick;
    EXPECT_EQ(pick->windowTitle(), QStringLiteral("Выбор часа"));
    EXPECT_EQ(pick->size(), QSize(174, 51));
    ASSERT_EQ(pick->cbDay->count(), 3);
    EXPECT_EQ(pick->cbDay->itemText(2), QStringLiteral("послезавтра"));
    EXPECT_EQ(pick->cbDay->currentIndex(), 0);
    ASSERT_EQ(pick->cbTime->count(), 24);
    EXPECT_EQ(pick->cbTime->currentIndex(), 16);
    EXPECT_TRUE(pick->btHourly->isDefault());
    EXPECT_EQ(pick->btHourly->geometry(), QRect(99, 26, 73, 23));

    // Escape cancels, also while the focus is in a list.
    QTimer::singleShot(0, pick, [pick] {
        pick->cbTime->setFocus();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(pick->cbTime, &escape);
    });
    EXPECT_EQ(pick->exec(), int(QDialog::Rejected));
    QTimer::singleShot(0, pick, [pick] { pick->btHourly->click(); });
    EXPECT_EQ(pick->exec(), int(QDialog::Accepted));

    pick->cbDay->setCurrentIndex(2);
    pick->FillDays();
    EXPECT_EQ(pick->cbDay->currentIndex(), 2) << "the chosen day stays after new texts";
}

TEST_F(HourlyViewTest, ShowHourlyFillsTheRowsAndAReaderErrorKeepsTheRest)
{
    WritePicture("small", "06", Qt::green);
    StartWithCity(At(15, 16));
    TfmHint* hint = Hint();
    TCityInfo& city = *hint->SelectedCity();
    city.HourlyDay = "0";
    city.HourlyFromHour = "16";
    const std::string document = ReadFixture("xoap_hourly_metric.xml");
    city.HourlyRaw = document;
    SetNowForTests(At(15, 20));
    m_messages.clear();
    m_messageCount = 0;
    hint->ShowHourly(city, document);
    EXPECT_EQ(hint->lbDayHTop->text(), QStringLiteral("На 15:00, Monday, 15 January"));
    EXPECT_EQ(hint->Label("lbH1")->text(), QStringLiteral("16"));
    EXPECT_EQ(hint->Label("lbH1t")->text(), QStringLiteral("-5°C"));
    EXPECT_EQ(hint->Label("lbH1w")->text(), QStringLiteral("ssw 9 kph"));
    EXPECT_EQ(hint->Label("lbH1p")->text(), QStringLiteral("10 %"));
    EXPECT_EQ(PictureColor(hint->Label("imH1")), QColor(Qt::green));
    EXPECT_EQ(hint->Label("imH1")->toolTip(), QStringLiteral("Mostly Cloudy"));
    EXPECT_EQ(hint->Label("lbH8")->text(), QStringLiteral("23"));
    EXPECT_EQ(m_messageCount, 0) << m_messages.toStdString();

    // The third hour's icon is no number: rows 1 and 2 are read, row 3 up to its
    // temperature, and the rows after it keep the empty view.
    std::string broken = document;
    const std::size_t third = broken.find("<hour h=\"3\"");
    const std::size_t icon = broken.find("<icon>", third);
    broken.replace(icon, 8, "<icon>x6");
    SetNowForTests(At(10));
    hint->ClearHours();
    city.HourlyRaw = broken;
    hint->ShowHourly(city, broken);
    EXPECT_EQ(m_messageCount, 1);
    const std::vector<QString> hours = {"16", "17", "18", "13", "14", "15", "16", "17"};
    EXPECT_EQ(RowTexts(hint, ""), hours);
    const std::vector<QString> temps = {"-5°C", "-6°C", "-7°C", "-", "-", "-", "-", "-"};
    EXPECT_EQ(RowTexts(hint, "t"), temps);
    EXPECT_EQ(RowTexts(hint, "w")[2], QStringLiteral("-"));
}

TEST_F(HourlyViewTest, SiteWithoutAnHourlyReaderChangesNothing)
{
    CityRecord g;
    g.site = "G";
    Start("LastCity=0", {g});
    TfmHint* hint = Hint();
    hint->ClearHours();
    const std::vector<QString> before = RowTexts(hint, "");
    hint->ShowHourly(*hint->SelectedCity(), ReadFixture("g_page.htm"));
    EXPECT_EQ(RowTexts(hint, ""), before);
    EXPECT_EQ(m_messageCount, 0);
}

TEST_F(HourlyViewTest, StripesArePlainOpaqueBandsBehindTheEvenRows)
{
    Start();
    TfmHint* hint = Hint();
    const QColor stripe(252, 235, 177); // 11660284
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        auto* shape = hint->pnHourlyV->findChild<TManyShape*>(QStringLiteral("ManyShape%1").arg(i));
        ASSERT_NE(shape, nullptr);
        EXPECT_TRUE(shape->isHidden()) << "the stripes stay hidden";
        EXPECT_EQ(shape->SurfaceType(), stBrushOpaque);
        EXPECT_EQ(shape->Pattern(), bsSolid);
        EXPECT_EQ(shape->ForeColor(), stripe);
        EXPECT_EQ(shape->OutlineStyle(), psClear);
        // Row 2i lies inside the band, the rows next to it outside.
        const QRect row = hint->Label(QStringLiteral("lbH%1t").arg(2 * i))->geometry();
        EXPECT_TRUE(shape->geometry().contains(row)) << row.y();
        const QRect above = hint->Label(QStringLiteral("lbH%1t").arg(2 * i - 1))->geometry();
        EXPECT_FALSE(shape->geometry().intersects(above));
        EXPECT_EQ(shape->width(), hint->pnHourlyV->width());
        // Behind the row's controls, and one flat colour without a border.
        EXPECT_LT(
            hint->pnHourlyV->children().indexOf(shape),
            hint->pnHourlyV->children().indexOf(hint->Label(QStringLiteral("lbH%1").arg(2 * i))));
        const QImage painted = shape->grab().toImage();
        for (const QPoint p : {QPoint(0, 0), QPoint(painted.width() / 2, painted.height() / 2),
                               QPoint(painted.width() - 1, painted.height() - 1)})
            EXPECT_EQ(painted.pixelColor(p), stripe) << p.x() << "," << p.y();
    }
}

TEST_F(HourlyViewTest, TheHourlyHeaderIsCentred)
{
    Start();
    EXPECT_EQ(Hint()->lbDayHTop->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST_F(HourlyViewTest, TheFirstHourChoiceIsPlacedByItsFrameInsideTheWorkArea)
{
    StartWithCity(At(9));
    TfmHint* hint = Hint();
    hint->ClearHours();
    hint->lbDayClick();
    hint->move(10, 10);
    QLabel* label = hint->Label("lbH8");
    const QRect labelAt(label->mapToGlobal(QPoint(0, 0)), label->size());
    // Room below the last row for the dialog's client area but not for its frame.
    const int areaBottom = labelAt.bottom() + 1 + 51 + 2;
    SetWorkAreaForTests(QRect(0, 0, 1024, areaBottom));
    QRect shown;
    SetHourPickAnswerForTests([&](TfmHourPick& pick) {
        shown = pick.frameGeometry();
        return int(QDialog::Rejected);
    });
    hint->lbH1Click(label);
    ASSERT_GT(shown.height(), 51) << "the platform gives the dialog a frame";
    EXPECT_LE(shown.bottom() + 1, areaBottom);
    EXPECT_EQ(shown.top(), labelAt.top() - shown.height()) << "above the label";
}

TEST_F(HourlyViewTest, AnHourLabelOpensTheChoiceOnAClickButNotAfterDraggingTheWindow)
{
    StartWithCity(At(9));
    TfmHint* hint = Hint();
    hint->ClearHours();
    hint->lbDayClick();
    hint->move(300, 300);
    hint->show();
    int asked = 0;
    SetHourPickAnswerForTests([&](TfmHourPick& pick) {
        ++asked;
        pick.cbDay->setCurrentIndex(1);
        pick.cbTime->setCurrentIndex(5);
        return int(QDialog::Accepted);
    });
    QLabel* label = hint->Label("lbH1");
    auto send = [label](QEvent::Type type, QPoint local, Qt::MouseButton button,
                        Qt::MouseButtons held) {
        QMouseEvent e(type, local, label->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(label, &e);
    };
    const QPoint p(3, 3);
    const struct
    {
        const char* what;
        QPoint moveBy; // null: no move between press and release
        QPoint releaseAt;
        int expectedAsks;
    } cases[] = {
        {"a click", QPoint(), p, 1},
        {"a drag of the window", QPoint(25, 10), p, 0},
        {"released outside the label", QPoint(), QPoint(-40, 3), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        asked = 0;
        m_requests.clear();
        const QPoint before = hint->pos();
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        EXPECT_TRUE(hint->Locked());
        if (!c.moveBy.isNull())
            send(QEvent::MouseMove, p + c.moveBy, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, c.releaseAt, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(hint->pos(), before + c.moveBy);
        EXPECT_EQ(asked, c.expectedAsks);
        ASSERT_EQ(m_requests.size(), std::size_t(c.expectedAsks));
        if (c.expectedAsks) {
            // Tomorrow at 5, shown from row 1: one hour earlier.
            EXPECT_EQ(m_requests[0].day, QStringLiteral("1"));
            EXPECT_EQ(m_requests[0].hour, QStringLiteral("6"));
        }
    }
}
