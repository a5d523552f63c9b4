#include "window_kit/app_state.h"
#include "app/download/downloads.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "city_windows/find_city_window.h"
#include "forecast_window/forecast_window.h"
#include "tests/cities_ui/city_windows_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

using CityListTest = CityWindowsTest;

void SeedMixedSites()
{
    AddForecastCity("W", "W-ZUR", "Zurich", "Switzerland");
    AddForecastCity("A", "A-BOS", "Boston", "MA");
    AddForecastCity("W", "W-AMS", "amsterdam", "Netherlands");
    AddForecastCity("G", "27612", "Moskva", "Russia");
    AddForecastCity("W", "W-BER", "Berlin", "Germany");
}

} // namespace

TEST_F(CityListTest, FaceHasItsControlsAndTheTwoServicesWithTheirCodes)
{
    Start("LastSite=0");
    TfmMain* main = Windows().fmMain;
    EXPECT_EQ(main->size(), QSize(422, 256));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Прогнозируемые города"));
    EXPECT_EQ(main->Face->lbHint1->text(),
              QStringLiteral("Заполните список городов по которым необходимо получать прогноз."));
    EXPECT_EQ(main->Face->lbHint2->text(),
              QStringLiteral("Для сравнения можно использовать прогнозы из разных источников."));
    EXPECT_FALSE(main->Face->imTop->pixmap().isNull());
    EXPECT_EQ(main->Face->lbSite->text(), QStringLiteral("Источник"));
    ASSERT_EQ(main->Face->cbSite->count(), 2);
    EXPECT_EQ(main->Face->cbSite->itemText(0), QStringLiteral("A. National Weather Service®"));
    EXPECT_EQ(main->Face->cbSite->itemData(0).toString(), QStringLiteral("A"));
    EXPECT_EQ(main->Face->cbSite->itemText(1),
              QStringLiteral("W. World Meteorological Organization®"));
    EXPECT_EQ(main->Face->cbSite->itemData(1).toString(), QStringLiteral("W"));
    EXPECT_TRUE(main->Face->cbSite->font().bold());
    EXPECT_EQ(main->Face->lvCityInfos->headerItem()->text(0), QStringLiteral("Город"));
    EXPECT_EQ(main->Face->lvCityInfos->headerItem()->text(1), QStringLiteral("Адм. границы"));
    EXPECT_EQ(main->Face->lvCityInfos->columnWidth(0), 200);
    EXPECT_EQ(main->Face->lvCityInfos->columnWidth(1), 180);
    EXPECT_EQ(main->Face->lvCityInfos->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(main->Face->btAdd->text(), QStringLiteral("Добавить"));
    EXPECT_TRUE(main->Face->btAdd->isDefault());
    EXPECT_EQ(main->Face->btDel->text(), QStringLiteral("Удалить"));
    EXPECT_EQ(main->Face->btClose->text(), QStringLiteral("Закрыть"));
    for (const char* name : {"cbSite", "lvCityInfos", "btAdd", "btDel", "btClose", "lbSite"})
        EXPECT_NE(main->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;

    main->aSettingsExecute();
    EXPECT_TRUE(main->isVisible());
    main->Face->btCloseClick();
    EXPECT_FALSE(main->isVisible());
}

TEST_F(CityListTest, ListsTheChosenServicesCitiesByNameAndSwitchingStoresLastSite)
{
    Start("LastSite=1", SeedMixedSites);
    TfmMain* main = Windows().fmMain;
    EXPECT_EQ(Rows(main->Face->lvCityInfos),
              (std::vector<std::string>{"amsterdam|Netherlands", "Berlin|Germany",
                                        "Zurich|Switzerland"}));

    main->Face->cbSite->setCurrentIndex(0);
    main->Face->cbSiteChange();
    EXPECT_EQ(App().Values.LastSite, 0);
    EXPECT_EQ(Rows(main->Face->lvCityInfos), (std::vector<std::string>{"Boston|MA"}));
    EXPECT_TRUE(main->Face->btAdd->isEnabled());
    // The G city is in the list of forecast cities but never in this window.
    EXPECT_EQ(App().CityInfos.Count(), 5u);
}

TEST_F(CityListTest, LastSiteOutsideTheServicesShowsNoCitiesAndAddOpensNothing)
{
    Start("LastSite=2", SeedMixedSites);
    TfmMain* main = Windows().fmMain;
    EXPECT_EQ(main->Face->cbSite->currentIndex(), -1);
    EXPECT_EQ(main->Face->lvCityInfos->topLevelItemCount(), 0);
    EXPECT_FALSE(main->Face->btAdd->isEnabled());
    main->Face->btAddClick();
    EXPECT_FALSE(Windows().fmFindCity->isVisible());

    // Choosing a service makes everything work again.
    main->Face->cbSite->setCurrentIndex(1);
    main->Face->cbSiteChange();
    EXPECT_EQ(App().Values.LastSite, 1);
    EXPECT_EQ(main->Face->lvCityInfos->topLevelItemCount(), 3);
    main->Face->btAddClick();
    EXPECT_TRUE(Windows().fmFindCity->isVisible());
}

TEST_F(CityListTest, AddOpensTheSearchTopmostWithItsHintAndKeepsThePreviousResults)
{
    Start("LastSite=1", [] {
        AddFoundCity("W", "W-OSL", "Oslo", "Norway");
        AddFoundCity("W", "W-BRG", "Bergen", "Norway");
    });
    TfmFindCity* find = Windows().fmFindCity;
    find->lbStatus->setText(QStringLiteral("old status"));
    find->lbFindedCities->setText(QStringLiteral("2"));
    find->lbFindedCities->show();
    find->imTop->hide();

    Windows().fmMain->Face->btAddClick();
    EXPECT_TRUE(find->isVisible());
    EXPECT_TRUE(find->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(find->lbHint1->text(),
              QStringLiteral("Введите название города на английском (Moscow) и нажмите "
                             "\"Enter\"."));
    EXPECT_TRUE(find->imTop->isVisible());
    EXPECT_TRUE(find->lbStatus->text().isEmpty());
    EXPECT_EQ(find->lbFindedCities->text(), QStringLiteral("2"));
    EXPECT_TRUE(find->lbFindedCities->isVisible());
    EXPECT_EQ(Rows(find->lvCities), (std::vector<std::string>{"Bergen|Norway", "Oslo|Norway"}));
    // Opening it does not block the city list.
    EXPECT_FALSE(find->isModal());
}

TEST_F(CityListTest, DeleteAsksWithTheCityNameAndOnlyOkDeletes)
{
    struct Case
    {
        QMessageBox::StandardButton answer;
        bool deleted;
    };
    for (const Case c : {Case{QMessageBox::Cancel, false}, Case{QMessageBox::Ok, true}}) {
        SCOPED_TRACE(c.deleted);
        Start("LastSite=1\r\nLastCity=0", SeedMixedSites);
        TfmMain* main = Windows().fmMain;
        AnswerMessages(c.answer);
        SelectRow(main->Face->lvCityInfos, QStringLiteral("Berlin"));
        ASSERT_TRUE(QFile::remove(m_program.Folder() + QStringLiteral("/data.ini")));

        main->Face->btDelClick();
        ASSERT_EQ(m_shown.size(), 1u);
        EXPECT_EQ(m_shown[0].icon, QMessageBox::Question);
        EXPECT_EQ(m_shown[0].title, App().AppTitle);
        EXPECT_EQ(m_shown[0].text, QStringLiteral("Вы действительно хотите удалить город Berlin "
                                                  "из списка прогнозируемых?"));
        const bool berlinKept = App().CityInfos.FindByLink("W-BER") != nullptr;
        EXPECT_EQ(berlinKept, !c.deleted);
        EXPECT_EQ(App().CityInfos.Count(), c.deleted ? 4u : 5u);
        EXPECT_EQ(main->Face->lvCityInfos->topLevelItemCount(), c.deleted ? 2 : 3);
        EXPECT_EQ(Windows().fmHint->cbCity->count(), c.deleted ? 4 : 5);
        // The refill of the forecast window's cities saves the settings file.
        EXPECT_EQ(FileText("data.ini").contains("W-BER"), false);
        EXPECT_EQ(!FileText("data.ini").isEmpty(), c.deleted);
        TearDown();
        m_shown.clear();
    }
}

TEST_F(CityListTest, DeleteWithoutASelectionAsksNothing)
{
    Start("LastSite=1", SeedMixedSites);
    AnswerMessages(QMessageBox::Ok);
    Windows().fmMain->Face->btDelClick();
    EXPECT_TRUE(m_shown.empty());
    EXPECT_EQ(App().CityInfos.Count(), 5u);
}

// Deleting the shown city leaves the choice to the index LastCity; deleting one before it
// keeps the shown city shown.
TEST_F(CityListTest, DeleteKeepsTheForecastWindowsChoiceSound)
{
    struct Case
    {
        const char* lastCity;
        const char* deleted;
        const char* shownAfter; // nullptr: none
        int lastCityAfter;
    };
    const Case cases[] = {
        {"2", "amsterdam", "Moskva", 2}, // the shown city: the next one takes its index
        {"4", "Berlin", nullptr, -1},    // the shown city at the end: none is left at 4
        {"4", "amsterdam", "Berlin", 3}, // a city before the shown one
        {"0", "Berlin", "Zurich", 0},    // a city after the shown one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.deleted) + " with LastCity " + c.lastCity);
        Start(std::string("LastSite=1\r\nLastCity=") + c.lastCity, SeedMixedSites);
        AnswerMessages(QMessageBox::Ok);
        SelectRow(Windows().fmMain->Face->lvCityInfos, QString::fromLatin1(c.deleted));
        Windows().fmMain->Face->btDelClick();
        const TCityInfo* shown = Windows().fmHint->SelectedCity();
        if (c.shownAfter) {
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->City, c.shownAfter);
        } else {
            EXPECT_EQ(shown, nullptr);
        }
        EXPECT_EQ(App().Values.LastCity, c.lastCityAfter);
        TearDown();
    }
}

TEST_F(CityListTest, DeletingACityWhoseDownloadRunsStoresNothingAfterwards)
{
    Start("LastSite=1\r\nLastCity=4", SeedMixedSites);
    AnswerMessages(QMessageBox::Ok);
    TCityInfo* berlin = App().CityInfos.FindByLink("W-BER");
    ASSERT_NE(berlin, nullptr);
    DownloadForecast(*berlin);
    SelectRow(Windows().fmMain->Face->lvCityInfos, QStringLiteral("Berlin"));
    Windows().fmMain->Face->btDelClick();
    WaitForDownloads();
    EXPECT_EQ(App().CityInfos.FindByLink("W-BER"), nullptr);
    EXPECT_EQ(App().CityInfos.Count(), 4u);
}
