#include "window_kit/app_state.h"
#include "app/download/downloads.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "city_windows/find_city_window.h"
#include "forecast_window/forecast_window.h"
#include "lang/program_texts.h"
#include "tests/cities_ui/city_windows_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

using FindCityTest = CityWindowsTest;

const std::string kMoscowW = WSearchAnswer({
    "<loc id=\"RSXX0063\" type=\"1\">Moscow, Russia</loc>",
    "<loc id=\"USID0170\" type=\"1\">moscow, ID</loc>",
    "<loc id=\"USPA1102\" type=\"1\">Moscow Mills, MO, United States</loc>",
});
const std::string kMoscowA = ASearchAnswer({
    "<location city=\"Moscow\" state=\"Russia\" location=\"EUR|RU|RS052|MOSCOW\"/>",
    "<location city=\"Moscow Mills\" state=\"MO\" location=\"NAM|US|MO|MOSCOW MILLS\"/>",
});

std::string RequestLine(const std::string& head)
{
    return head.substr(0, head.find("\r\n"));
}

// The header lines a request carried besides Host, in order.
std::vector<std::string> SentHeaders(const std::string& head)
{
    std::vector<std::string> lines;
    std::size_t at = head.find("\r\n") + 2;
    for (std::size_t end; (end = head.find("\r\n", at)) != std::string::npos && end > at;
         at = end + 2) {
        const std::string line = head.substr(at, end - at);
        if (line.rfind("Host: ", 0) != 0)
            lines.push_back(line);
    }
    return lines;
}

// A client standing in for the program: it keeps what it was asked and where its job ran.
class RecordingClient : public CitySearchClient
{
public:
    std::string Site;
    Answer Reply;
    bool Serves = true;
    std::string AskedSite;
    std::string AskedName;
    long AskedTimeout = 0;
    QThread* JobThread = nullptr;

    std::string ChosenSite() const override { return Site; }
    Job PrepareSearch(const std::string& site, const std::string& name,
                      long timeoutSeconds) override
    {
        AskedSite = site;
        AskedName = name;
        AskedTimeout = timeoutSeconds;
        if (!Serves)
            return {};
        return [this] {
            JobThread = QThread::currentThread();
            return Reply;
        };
    }
};

} // namespace

TEST_F(FindCityTest, FaceListsThePreviousResultsAtStart)
{
    Start("LastSite=1", [] {
        AddFoundCity("W", "W-OSL", "Oslo", "Norway");
        AddFoundCity("W", "W-BRG", "Bergen", "Norway");
    });
    TfmFindCity* find = Windows().fmFindCity;
    EXPECT_EQ(find->size(), QSize(422, 256));
    EXPECT_EQ(find->windowTitle(), QStringLiteral("Поиск города"));
    EXPECT_EQ(find->lbHint2->text(),
              QStringLiteral("Затем в списке городов выберите искомый и нажмите \"Добавить\"."));
    EXPECT_EQ(find->lbCity->text(), QStringLiteral("Город"));
    EXPECT_EQ(find->lbStatus->text(), QStringLiteral("Найдено городов:"));
    EXPECT_TRUE(find->lbFindedCities->isHidden());
    EXPECT_TRUE(find->lbFindedCities->font().bold());
    EXPECT_TRUE(find->lbFindedCities->alignment() & Qt::AlignRight);
    EXPECT_TRUE(find->btFind->isDefault());
    EXPECT_EQ(find->btAdd->text(), QStringLiteral("Добавить"));
    EXPECT_EQ(find->btFind->text(), QStringLiteral("Найти"));
    EXPECT_EQ(find->btClose->text(), QStringLiteral("Закрыть"));
    EXPECT_EQ(Rows(find->lvCities), (std::vector<std::string>{"Bergen|Norway", "Oslo|Norway"}));
    find->show();
    find->btCloseClick();
    EXPECT_FALSE(find->isVisible());
}

TEST_F(FindCityTest, SearchAsksTheChosenServiceAndListsItsAnswer)
{
    struct Case
    {
        int lastSite;
        QString typed;
        std::string requestLine;
        const RequestProfile& (*profile)();
        std::vector<std::string> rows;  // sorted by name
        std::vector<std::string> links; // in answer order
    };
    const Case cases[] = {
        {1,
         QStringLiteral("  New York\t"),
         "GET /search/search?where=New%20York HTTP/1.1",
         []() -> const RequestProfile& { return RequestProfiles().RequestProfileW; },
         {"Moscow|Russia", "moscow|ID", "Moscow Mills|MO, United States"},
         {"RSXX0063", "USID0170", "USPA1102"}},
        {0,
         QStringLiteral("Москва"),
         "GET /adcbin/forecastfox/locate_city.asp?location=%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0"
         "&partner=forecastfox&forcerecache=6179 HTTP/1.1",
         []() -> const RequestProfile& { return RequestProfiles().RequestProfileA; },
         {"Moscow|Russia", "Moscow Mills|MO"},
         {"EUR|RU|RS052|MOSCOW", "NAM|US|MO|MOSCOW%20MILLS"}},
        // Signs of the query's own syntax are sent as part of the one value typed.
        {1,
         QStringLiteral("Paris&x=1?y#z"),
         "GET /search/search?where=Paris%26x%3D1%3Fy%23z HTTP/1.1",
         []() -> const RequestProfile& { return RequestProfiles().RequestProfileW; },
         {"Moscow|Russia", "moscow|ID", "Moscow Mills|MO, United States"},
         {"RSXX0063", "USID0170", "USPA1102"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requestLine);
        m_wAnswer = kMoscowW;
        m_aAnswer = kMoscowA;
        Start("LastSite=" + std::to_string(c.lastSite), [] { AddFoundCity("W", "OLD", "Old"); });
        TfmFindCity* find = Windows().fmFindCity;
        find->edCity->setText(c.typed);
        const std::size_t before = Requests().size();
        find->btFindClick();

        const std::vector<std::string> heads = Requests();
        ASSERT_EQ(heads.size(), before + 1);
        EXPECT_EQ(RequestLine(heads.back()), c.requestLine);
        EXPECT_EQ(SentHeaders(heads.back()), c.profile().HeaderLines());
        EXPECT_EQ(find->lbStatus->text(), QStringLiteral("Найдено городов:"));
        EXPECT_EQ(find->lbFindedCities->text(), QString::number(c.links.size()));
        EXPECT_FALSE(find->lbFindedCities->isHidden());
        EXPECT_EQ(Rows(find->lvCities), c.rows);
        std::vector<std::string> links;
        for (const auto& city : App().Cities)
            links.push_back(city->Link);
        EXPECT_EQ(links, c.links);
        EXPECT_FALSE(App().SearchInProgress);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(FileText("Error.log").isEmpty());
        TearDown();
    }
}

TEST_F(FindCityTest, WhileTheRequestWaitsTheWindowShowsSearchingAndASecondSearchWaitsItsTurn)
{
    m_wAnswer = kMoscowW;
    Start("LastSite=1");
    TfmFindCity* find = Windows().fmFindCity;
    find->lbFindedCities->show();
    m_holdSearch = true;
    QString status;
    bool inProgress = false;
    bool countHidden = false;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    std::size_t requestsDuring = 0;
    // Runs inside the search's own event loop, while the server holds its answer back.
    QTimer::singleShot(50, find, [&] {
        status = find->lbStatus->text();
        inProgress = App().SearchInProgress;
        countHidden = find->lbFindedCities->isHidden();
        if (const QCursor* c = QApplication::overrideCursor())
            cursor = c->shape();
        find->btFindClick(); // refused: one search at a time
        requestsDuring = Requests().size();
        m_releaseSearch = true;
    });
    find->btFindClick();
    EXPECT_EQ(status, QStringLiteral("Поиск..."));
    EXPECT_TRUE(inProgress);
    EXPECT_TRUE(countHidden);
    EXPECT_EQ(cursor, Qt::WaitCursor);
    EXPECT_LE(requestsDuring, 1u);
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(find->lbFindedCities->text(), QStringLiteral("3"));
    EXPECT_FALSE(App().SearchInProgress);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FindCityTest, AnAnswerWithoutMarkersEmptiesThePreviousResults)
{
    m_wAnswer = "<html><body>Service unavailable</body></html>";
    Start("LastSite=1", [] { AddFoundCity("W", "OLD", "Old"); });
    TfmFindCity* find = Windows().fmFindCity;
    find->btFindClick();
    EXPECT_EQ(App().Cities.Count(), 0u);
    EXPECT_EQ(find->lvCities->topLevelItemCount(), 0);
    EXPECT_EQ(find->lbStatus->text(), QStringLiteral("Найдено городов:"));
    EXPECT_EQ(find->lbFindedCities->text(), QStringLiteral("0"));
    EXPECT_FALSE(find->lbFindedCities->isHidden());
}

TEST_F(FindCityTest, RedirectsAreFollowed)
{
    Start("LastSite=1");
    m_server.SetResponder([](const std::string& head) {
        if (head.rfind("GET /search/search", 0) == 0)
            return RawHttpServer::Status(302, "Found", "Location: /moved/search\r\n");
        return RawHttpServer::Ok(kMoscowW);
    });
    Windows().fmFindCity->btFindClick();
    EXPECT_EQ(RequestLines(), (std::vector<std::string>{"GET /search/search?where= HTTP/1.1",
                                                        "GET /moved/search HTTP/1.1"}));
    EXPECT_EQ(App().Cities.Count(), 3u);
}

// A failed request is logged and shown as an error; the previous results stay.
TEST_F(FindCityTest, FailuresAreLoggedAndKeepThePreviousResults)
{
    enum class Fault
    {
        NotFound,
        Refused,
        Silent,
        NoService,
    };
    struct Case
    {
        Fault fault;
        const char* logged;
    };
    const Case cases[] = {
        {Fault::NotFound, "404 Not Found"},
        {Fault::Refused, "127.0.0.1"},
        {Fault::Silent, "too slow"},
        {Fault::NoService, "No weather service is chosen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        m_releaseSearch = false;
        m_holdSearch = c.fault == Fault::Silent;
        Start(c.fault == Fault::NoService ? "LastSite=5" : "LastSite=1",
              [] { AddFoundCity("W", "W-OSL", "Oslo", "Norway"); });
        TfmFindCity* find = Windows().fmFindCity;
        find->SetSearchTimeoutSeconds(1);
        if (c.fault == Fault::NotFound)
            App().Values.Services.HostWSearch = m_server.HostPort() + "/missing";
        if (c.fault == Fault::Refused)
            App().Values.Services.HostWSearch = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
        find->lbFindedCities->show();
        find->btFindClick();

        EXPECT_EQ(find->lbStatus->text(), QStringLiteral("Ошибка"));
        EXPECT_TRUE(find->lbFindedCities->isHidden());
        EXPECT_EQ(Rows(find->lvCities), (std::vector<std::string>{"Oslo|Norway"}));
        ASSERT_EQ(App().Cities.Count(), 1u);
        EXPECT_EQ(App().Cities[0].Link, "W-OSL");
        const QByteArray log = FileText("Error.log");
        EXPECT_EQ(log.count("\r\n"), 1) << log.toStdString();
        EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
        EXPECT_FALSE(App().SearchInProgress);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        m_releaseSearch = true;
        TearDown();
        QFile::remove(m_program.Folder() + QStringLiteral("/Error.log"));
    }
}

TEST_F(FindCityTest, AddWithoutASelectionAsksForOneAndChangesNothing)
{
    Start("LastSite=1", [] { AddFoundCity("W", "W-OSL", "Oslo", "Norway"); });
    AnswerMessages(QMessageBox::Ok);
    TfmFindCity* find = Windows().fmFindCity;
    find->show();
    find->btAddClick();
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].icon, QMessageBox::Information);
    EXPECT_EQ(m_shown[0].title, QStringLiteral("Информация"));
    EXPECT_EQ(m_shown[0].text, QStringLiteral("Выделите пожалуйста нужный город в списке"));
    EXPECT_TRUE(find->isVisible());
    EXPECT_EQ(App().CityInfos.Count(), 0u);
}

TEST_F(FindCityTest, AddingALinkThatAnotherSitesCityHasOnlyHides)
{
    Start("LastSite=1\r\nLastCity=0", [] {
        AddForecastCity("A", "SAME-LINK", "Oslo", "Norway");
        AddFoundCity("W", "SAME-LINK", "Oslo", "Norway");
    });
    AnswerMessages(QMessageBox::Ok);
    TfmFindCity* find = Windows().fmFindCity;
    find->show();
    SelectRow(find->lvCities, QStringLiteral("Oslo"));
    // A double click on a row adds it as the button does.
    emit find->lvCities->itemDoubleClicked(find->lvCities->currentItem(), 0);
    EXPECT_TRUE(m_shown.empty());
    EXPECT_FALSE(find->isVisible());
    EXPECT_EQ(App().CityInfos.Count(), 1u);
    EXPECT_EQ(App().CityInfos[0].Site, "A");
    EXPECT_EQ(Windows().fmMain->Face->lvCityInfos->topLevelItemCount(), 0);
    EXPECT_TRUE(RequestLines().empty());
}

TEST_F(FindCityTest, AddingANewCityListsChoosesAndDownloadsIt)
{
    m_wAnswer = kMoscowW;
    Start("LastSite=1\r\nLastCity=0", [] { AddForecastCity("W", "W-OSL", "Oslo", "Norway"); });
    TfmFindCity* find = Windows().fmFindCity;
    TfmHint* hint = Windows().fmHint;
    ASSERT_EQ(hint->SelectedCity()->City, "Oslo");
    find->edCity->setText(QStringLiteral("Moscow"));
    find->btFindClick();
    find->show();
    SelectRow(find->lvCities, QStringLiteral("Moscow Mills"));
    find->btAddClick();

    EXPECT_FALSE(find->isVisible());
    ASSERT_EQ(App().CityInfos.Count(), 2u);
    TCityInfo& added = App().CityInfos[1];
    EXPECT_EQ(added.City, "Moscow Mills");
    EXPECT_EQ(added.Boundary, "MO, United States");
    EXPECT_EQ(added.Link, "USPA1102");
    EXPECT_EQ(added.Site, "W");
    EXPECT_NE(&added, App().Cities.FindByLink("USPA1102")); // a copy; the result stays
    EXPECT_EQ(App().Cities.Count(), 3u);
    EXPECT_EQ(Rows(Windows().fmMain->Face->lvCityInfos),
              (std::vector<std::string>{"Moscow Mills|MO, United States", "Oslo|Norway"}));
    EXPECT_EQ(hint->cbCity->count(), 2);
    EXPECT_EQ(hint->cbCity->currentIndex(), 1);
    EXPECT_EQ(hint->cbCity->currentText(), QStringLiteral("W. Moscow Mills - MO, United States"));
    EXPECT_EQ(App().Values.LastCity, 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    WaitForDownloads();
    EXPECT_EQ(RequestLines().back().rfind("GET /weather/local/USPA1102?", 0), 0u)
        << RequestLines().back();
    EXPECT_NE(added.XMLNow, 0);
    // Shown at once as the chosen city: the reader keeps its trimmed copy of the document.
    EXPECT_NE(added.XML.find("<tmp>-3</tmp></cc>"), std::string::npos);
    EXPECT_EQ(hint->SelectedCity(), &added);
    EXPECT_TRUE(FileText("data.ini").contains("USPA1102"));
}

TEST_F(FindCityTest, TheSearchNeedsNothingButItsClient)
{
    Start("LastSite=1");
    struct Case
    {
        const char* name;
        bool serves;
        CitySearchClient::Answer reply;
        std::string status;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"answered",
         true,
         {false, "", kMoscowW},
         Texts().sTFindedCities,
         {"Moscow|Russia", "moscow|ID", "Moscow Mills|MO, United States"}},
        {"failed", true, {true, "Connection refused", ""}, Texts().sTError, {}},
        {"no service", false, {}, Texts().sTError, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A window of its own, connected to no other.
        TfmFindCity find;
        auto client = std::make_unique<RecordingClient>();
        RecordingClient* asked = client.get();
        client->Site = "W";
        client->Serves = c.serves;
        client->Reply = c.reply;
        find.SetSearchClient(std::move(client));
        find.SetSearchTimeoutSeconds(7);
        find.edCity->setText(QStringLiteral("Moscow"));
        find.btFindClick();

        EXPECT_EQ(asked->AskedSite, "W");
        EXPECT_EQ(asked->AskedName, "Moscow");
        EXPECT_EQ(asked->AskedTimeout, 7);
        if (c.serves) {
            EXPECT_NE(asked->JobThread, QThread::currentThread()) << "the job runs aside";
        }
        EXPECT_EQ(find.lbStatus->text(), QString::fromStdString(c.status));
        if (!c.rows.empty()) {
            EXPECT_EQ(Rows(find.lvCities), c.rows);
        }
        EXPECT_FALSE(App().SearchInProgress);
    }
}
