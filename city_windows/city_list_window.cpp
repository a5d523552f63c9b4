#include "city_windows/city_list_window.h"

#include "city_windows/city_window_parts.h"
#include "window_kit/app_state.h"
#include "window_kit/message_box.h"
#include "lang/program_texts.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace nimbrel {

namespace {

struct SiteItem
{
    const char* caption;
    const char* code;
};
constexpr SiteItem kSites[] = {
    {"A. National Weather Service®", "A"},
    {"W. World Meteorological Organization®", "W"},
};

} // namespace

TCityListFace::TCityListFace(QWidget* window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("CityListFace"));
    // cbSite first, as the window's children were always ordered.
    cbSite = new QComboBox(window);
    cbSite->setObjectName(QStringLiteral("cbSite"));
    connect(cbSite, &QComboBox::activated, this, [this] { cbSiteChange(); });
    MakeDialogFrame(window, QStringLiteral("Прогнозируемые города"), 422, 256);
    const TopBand band = MakeTopBand(
        window, QStringLiteral("Заполните список городов по которым необходимо получать прогноз."),
        QStringLiteral("Для сравнения можно использовать прогнозы из разных источников."));
    imTop = band.icon;
    lbHint1 = band.hint1;
    lbHint2 = band.hint2;

    lbSite = new QLabel(QStringLiteral("Источник"), window);
    lbSite->setObjectName(QStringLiteral("lbSite"));
    lbSite->setGeometry(8, 67, 60, 17);
    lbSite->setBuddy(cbSite);
    cbSite->setGeometry(72, 63, 342, 22);
    QFont bold = cbSite->font();
    bold.setBold(true);
    cbSite->setFont(bold);

    lvCityInfos = MakeCityView(window, "lvCityInfos");
    lvCityInfos->setGeometry(8, 93, 406, 123);

    btAdd = MakeBottomButton(window, "btAdd", QStringLiteral("Добавить"), 176);
    btDel = MakeBottomButton(window, "btDel", QStringLiteral("Удалить"), 258);
    btClose = MakeBottomButton(window, "btClose", QStringLiteral("Закрыть"), 340);
    MakeDefaultButton(window, btAdd);
    connect(btAdd, &QPushButton::clicked, this, &TCityListFace::btAddClick);
    connect(btDel, &QPushButton::clicked, this, &TCityListFace::btDelClick);
    connect(btClose, &QPushButton::clicked, this, &TCityListFace::btCloseClick);
    // Until a service is chosen there is nothing to search at.
    btAdd->setEnabled(false);
}

void TCityListFace::FillSites(int lastSite)
{
    cbSite->clear();
    for (const SiteItem& site : kSites)
        cbSite->addItem(QString::fromUtf8(site.caption), QString::fromLatin1(site.code));
    // An index outside the services selects nothing, so no code that does not exist is
    // handed out.
    cbSite->setCurrentIndex(lastSite >= 0 && lastSite < cbSite->count() ? lastSite : -1);
    if (cbSite->currentIndex() >= 0)
        cbSiteChange();
}

QString TCityListFace::ChosenSite() const
{
    const int i = cbSite->currentIndex();
    return i >= 0 ? cbSite->itemData(i).toString() : QString();
}

void TCityListFace::cbSiteChange()
{
    App().Values.LastSite = cbSite->currentIndex();
    FillCityInfos();
}

void TCityListFace::FillCityInfos()
{
    const std::string site = ChosenSite().toStdString();
    lvCityInfos->clear();
    if (!site.empty())
        for (TCityInfo* city : App().CityInfos.OfSite(site))
            AddCityRow(lvCityInfos, *city);
    btAdd->setEnabled(!site.empty());
}

void TCityListFace::btAddClick()
{
    // A LastSite outside the services leaves none chosen: no search to open.
    if (ChosenSite().isEmpty())
        return;
    emit SearchRequested();
}

void TCityListFace::btDelClick()
{
    AppState& app = App();
    const TCityInfo* city = ChosenCity(lvCityInfos, app.CityInfos);
    if (!city)
        return;
    const std::uint64_t serial = city->Serial;
    const QString question = QString::fromStdString(Texts().sQDeleteConfirm)
                                 .replace(QStringLiteral("%s"), QString::fromLocal8Bit(city->City));
    if (ShowMessage(QMessageBox::Question, app.AppTitle, question,
                    QMessageBox::Ok | QMessageBox::Cancel, m_window) != QMessageBox::Ok)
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
    emit CityInfosChanged();
}

void TCityListFace::btCloseClick()
{
    m_window->hide();
}

} // namespace nimbrel
