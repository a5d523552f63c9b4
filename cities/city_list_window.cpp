// The city list face of the main form: the forecast cities of one service, with Add
// (the city search) and Delete.

#include "app/common/app_state.h"
#include "app/main_form.h"
#include "app/common/message_box.h"
#include "app/windows.h"
#include "cities/city_window_parts.h"
#include "cities/find_city_window.h"
#include "forecast_window/forecast_window.h"
#include "lang/program_texts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace nimbrel {

void TfmMain::CreateCityListFace()
{
    MakeDialogFrame(this, QStringLiteral("Прогнозируемые города"), 422, 256);
    const TopBand band = MakeTopBand(
        this, QStringLiteral("Заполните список городов по которым необходимо получать прогноз."),
        QStringLiteral("Для сравнения можно использовать прогнозы из разных источников."));
    imTop = band.icon;
    lbHint1 = band.hint1;
    lbHint2 = band.hint2;

    lbSite = new QLabel(QStringLiteral("Источник"), this);
    lbSite->setObjectName(QStringLiteral("lbSite"));
    lbSite->setGeometry(8, 67, 60, 17);
    lbSite->setBuddy(cbSite);
    cbSite->setGeometry(72, 63, 342, 22);
    QFont bold = cbSite->font();
    bold.setBold(true);
    cbSite->setFont(bold);

    lvCityInfos = MakeCityView(this, "lvCityInfos");
    lvCityInfos->setGeometry(8, 93, 406, 123);

    btAdd = MakeBottomButton(this, "btAdd", QStringLiteral("Добавить"), 176);
    btDel = MakeBottomButton(this, "btDel", QStringLiteral("Удалить"), 258);
    btClose = MakeBottomButton(this, "btClose", QStringLiteral("Закрыть"), 340);
    MakeDefaultButton(this, btAdd);
    connect(btAdd, &QPushButton::clicked, this, &TfmMain::btAddClick);
    connect(btDel, &QPushButton::clicked, this, &TfmMain::btDelClick);
    connect(btClose, &QPushButton::clicked, this, &TfmMain::btCloseClick);
    // Until a service is chosen there is nothing to search at.
    btAdd->setEnabled(false);
}

void TfmMain::FillCityInfos()
{
    const std::string site = ChosenSite().toStdString();
    lvCityInfos->clear();
    if (!site.empty())
        for (TCityInfo* city : App().CityInfos.OfSite(site))
            AddCityRow(lvCityInfos, *city);
    btAdd->setEnabled(!site.empty());
}

void TfmMain::btAddClick()
{
    // A LastSite outside the services leaves none chosen: no search to open.
    if (ChosenSite().isEmpty())
        return;
    TfmFindCity* find = Windows().fmFindCity;
    if (!find)
        return;
    find->lbHint1->setText(QString::fromStdString(Texts().sTTypeInEnglish));
    find->imTop->show();
    find->lbStatus->clear();
    find->show();
    find->raise();
    find->activateWindow();
    find->edCity->setFocus();
}

void TfmMain::btDelClick()
{
    AppState& app = App();
    const TCityInfo* city = ChosenCity(lvCityInfos, app.CityInfos);
    if (!city)
        return;
    const std::uint64_t serial = city->Serial;
    const QString question = QString::fromStdString(Texts().sQDeleteConfirm)
                                 .replace(QStringLiteral("%s"), QString::fromLocal8Bit(city->City));
    if (ShowMessage(QMessageBox::Question, app.AppTitle, question,
                    QMessageBox::Ok | QMessageBox::Cancel, this) != QMessageBox::Ok)
        return;
    // The question ran an event loop: look the record up again.
    city = app.CityInfos.FindBySerial(serial);
    if (!city)
        return;

    const long long index = app.CityInfos.IndexOf(city);
    // LastCity is an index: a city taken out before the chosen one would otherwise pass
    // the choice on to its neighbour.
    if (index < app.Values.LastCity)
        --app.Values.LastCity;
    for (QTreeWidgetItem* row : lvCityInfos->selectedItems())
        delete row;
    app.CityInfos.Remove(city);
    if (TfmHint* hint = Windows().fmHint)
        hint->FillCityCombo();
}

void TfmMain::btCloseClick()
{
    hide();
}

} // namespace nimbrel
