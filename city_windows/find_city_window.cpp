#include "city_windows/find_city_window.h"

#include "window_kit/app_state.h"
#include "window_kit/message_box.h"
#include "window_kit/named_widget.h"
#include "base/error_log.h"
#include "cities/city_search.h"
#include "city_windows/city_window_parts.h"
#include "lang/program_texts.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <exception>

namespace nimbrel {

namespace {

class SearchRequest : public QThread
{
public:
    CitySearchClient::Job Job;
    CitySearchClient::Answer Result;

protected:
    void run() override { Result = Job(); }
};

// However a search ends, the flag is cleared and the cursor is normal again.
struct SearchGuard
{
    SearchGuard()
    {
        App().SearchInProgress = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~SearchGuard()
    {
        QApplication::restoreOverrideCursor();
        App().SearchInProgress = false;
    }
    SearchGuard(const SearchGuard&) = delete;
    SearchGuard& operator=(const SearchGuard&) = delete;
};

} // namespace

TfmFindCity::TfmFindCity(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fmFindCity"));
    MakeDialogFrame(this, QStringLiteral("Поиск города"), 422, 256);

    const TopBand band = MakeTopBand(
        this, QString::fromStdString(Texts().sTTypeInEnglish),
        QStringLiteral("Затем в списке городов выберите искомый и нажмите \"Добавить\"."));
    imTop = band.icon;
    lbHint1 = band.hint1;
    lbHint2 = band.hint2;

    lbCity = MakeNamed<QLabel>(this, "lbCity", QRect(8, 66, 60, 17));
    lbCity->setText(QStringLiteral("Город"));
    edCity = MakeNamed<QLineEdit>(this, "edCity", QRect(72, 63, 342, 22));
    lbCity->setBuddy(edCity);

    lbStatus = MakeNamed<QLabel>(this, "lbStatus", QRect(8, 91, 300, 17));
    lbStatus->setText(QStringLiteral("Найдено городов:"));
    lbFindedCities = MakeNamed<QLabel>(this, "lbFindedCities", QRect(314, 91, 100, 17));
    lbFindedCities->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = lbFindedCities->font();
    bold.setBold(true);
    lbFindedCities->setFont(bold);
    lbFindedCities->hide();

    lvCities = MakeCityView(this, "lvCities");
    lvCities->setGeometry(8, 110, 406, 106);

    btAdd = MakeBottomButton(this, "btAdd", QStringLiteral("Добавить"), 176);
    btFind = MakeBottomButton(this, "btFind", QStringLiteral("Найти"), 258);
    btClose = MakeBottomButton(this, "btClose", QStringLiteral("Закрыть"), 340);
    MakeDefaultButton(this, btFind);
    connect(btAdd, &QPushButton::clicked, this, &TfmFindCity::btAddClick);
    connect(btFind, &QPushButton::clicked, this, &TfmFindCity::btFindClick);
    connect(btClose, &QPushButton::clicked, this, &TfmFindCity::btCloseClick);
    btFindMyPlace = MakeNamed<QPushButton>(this, "btFindMyPlace", QRect(8, 224, 160, 25));
    btFindMyPlace->setText(QStringLiteral("Найти моё место"));
    btFindMyPlace->hide();
    connect(btFindMyPlace, &QPushButton::clicked, this, &TfmFindCity::btFindMyPlaceClick);
    connect(lvCities, &QTreeWidget::itemDoubleClicked, this, [this] { btAddClick(); });
    // Enter in the edit searches, whether the edit or the window's shortcut takes the key.
    connect(edCity, &QLineEdit::returnPressed, this, &TfmFindCity::btFindClick);

    // The results of the last search, kept in the settings file.
    for (const auto& city : App().Cities)
        AddCityRow(lvCities, *city);
}

void TfmFindCity::ShowForSearch()
{
    lbHint1->setText(QString::fromStdString(Texts().sTTypeInEnglish));
    imTop->show();
    lbStatus->clear();
    btFindMyPlace->setVisible(m_placeFinding && m_placeFinding());
    show();
    raise();
    activateWindow();
    edCity->setFocus();
}

void TfmFindCity::btFindClick()
{
    AppState& app = App();
    if (app.SearchInProgress)
        return;
    const SearchGuard guard;

    lbStatus->setText(QString::fromStdString(Texts().sTSearching));
    lbFindedCities->hide();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    const std::string site = m_client ? m_client->ChosenSite() : std::string();
    const CitySearchClient::Job job =
        m_client ? m_client->PrepareSearch(site, edCity->text().toLocal8Bit().toStdString(),
                                           m_timeoutSeconds)
                 : CitySearchClient::Job();
    AskAndList(job, site, "No weather service is chosen for the city search");
}

bool TfmFindCity::AskAndList(const CitySearchClient::Job& job, const std::string& site,
                             const std::string& noJobText)
{
    if (!job) {
        SearchFailed(noJobText);
        return false;
    }
    CitySearchClient::Answer result;
    if (!Request(job, result))
        return false;
    if (result.Failed) {
        SearchFailed(result.FailureText);
        return false;
    }
    return ListFound(site, result.Body);
}

bool TfmFindCity::ListFound(const std::string& site, const std::string& body)
{
    AppState& app = App();
    std::vector<FoundCity> found;
    try {
        found = ReadSearchAnswer(site, body);
    } catch (const std::exception& e) {
        SearchFailed(e.what());
        return false;
    }
    lvCities->clear();
    app.Cities.Clear();
    for (FoundCity& f : found) {
        TCityInfo& city = app.Cities.AppendNew();
        city.City = std::move(f.City);
        city.Boundary = std::move(f.Boundary);
        city.Link = std::move(f.Link);
        city.Site = std::move(f.Site);
        AddCityRow(lvCities, city);
    }
    lbStatus->setText(QString::fromStdString(Texts().sTFindedCities));
    lbFindedCities->setText(QString::number(app.Cities.Count()));
    lbFindedCities->show();
    return true;
}

void TfmFindCity::btFindMyPlaceClick()
{
    if (App().SearchInProgress)
        return;
    lbStatus->setText(QString::fromStdString(Lang("sTFindingPlace", "Определяем ваше место…")));
    lbFindedCities->hide();
    btFindMyPlace->setEnabled(false);
    emit PlaceWanted();
}

void TfmFindCity::PlaceUnknown()
{
    btFindMyPlace->setEnabled(true);
    lbStatus->setText(
        QString::fromStdString(Lang("sTPlaceUnknown", "Определить ваше место не удалось.")));
}

void TfmFindCity::PlaceLocated(double latitude, double longitude)
{
    btFindMyPlace->setEnabled(true);
    if (App().SearchInProgress)
        return;
    const SearchGuard guard;
    const CitySearchClient::Job job =
        m_client ? m_client->PreparePlaceSearch(latitude, longitude, m_timeoutSeconds)
                 : CitySearchClient::Job();
    if (!AskAndList(job, "W", "No weather service to ask for the nearest place"))
        return;
    if (App().Cities.Count() == 0) {
        lbStatus->setText(
            QString::fromStdString(Lang("sTNoPlaceNear", "Рядом с вами город не найден.")));
        return;
    }
    // The nearest place is offered: chosen in the list, added with "Add".
    lvCities->setCurrentItem(lvCities->topLevelItem(0));
    lvCities->setFocus();
}

bool TfmFindCity::Request(const CitySearchClient::Job& job, CitySearchClient::Answer& result)
{
    auto* thread = new SearchRequest;
    thread->Job = job;
    bool answered = false;
    QEventLoop wait;
    connect(thread, &QThread::finished, &wait, [&] {
        answered = true;
        wait.quit();
    });
    thread->start();
    wait.exec();
    if (!answered) {
        // Every event loop was told to quit: the program is ending. The thread frees itself.
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        return false;
    }
    thread->wait();
    result = std::move(thread->Result);
    delete thread;
    return true;
}

void TfmFindCity::SearchFailed(const std::string& message)
{
    WriteErrorLog(App().LogPath8(), message);
    lbStatus->setText(QString::fromStdString(Texts().sTError));
    lbFindedCities->hide();
}

void TfmFindCity::btAddClick()
{
    AppState& app = App();
    const TCityInfo* chosen = ChosenCity(lvCities, app.Cities);
    if (!chosen) {
        ShowMessage(QMessageBox::Information, QString::fromStdString(Texts().sTInfo),
                    QString::fromStdString(Texts().sTFocusCityRow), QMessageBox::Ok, this);
        return;
    }
    // One forecast city per Link, whatever its site.
    if (!app.CityInfos.FindByLink(chosen->Link)) {
        TCityInfo& city = app.CityInfos.AppendNew();
        city.City = chosen->City;
        city.Boundary = chosen->Boundary;
        city.Link = chosen->Link;
        city.Site = chosen->Site;
        emit CityAdded(static_cast<int>(app.CityInfos.IndexOf(&city)));
    }
    hide();
}

void TfmFindCity::btCloseClick()
{
    hide();
}

} // namespace nimbrel
