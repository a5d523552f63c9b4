#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace nimbrel {

// How the city search reaches the weather services; the program supplies it.
class CitySearchClient
{
public:
    struct Answer
    {
        bool Failed = false;
        std::string FailureText; // the error's message when Failed
        std::string Body;
    };
    using Job = std::function<Answer()>;

    virtual ~CitySearchClient() = default;
    // The site code chosen in the city list window, empty when none.
    virtual std::string ChosenSite() const = 0;
    // The search for the cities named `name` at `site`, prepared on this thread and sent
    // by the returned job on another; an empty job when no service serves the site.
    virtual Job PrepareSearch(const std::string& site, const std::string& name,
                              long timeoutSeconds) = 0;
    // The weather service's place nearest to a position, answered as W's search answers; an
    // empty job when there is no service to ask.
    virtual Job PreparePlaceSearch(double latitude, double longitude, long timeoutSeconds)
    {
        (void)latitude, (void)longitude, (void)timeoutSeconds;
        return {};
    }
};

// fmFindCity: the city search. Asks the service chosen in the city list window for the
// cities matching a name, lists them (the Cities list) and adds the chosen one to the
// forecast cities.
class TfmFindCity : public QWidget
{
    Q_OBJECT
public:
    explicit TfmFindCity(QWidget* parent = nullptr);

    QLabel* imTop = nullptr;
    QLabel* lbHint1 = nullptr;
    QLabel* lbHint2 = nullptr;
    QLabel* lbCity = nullptr;
    QLineEdit* edCity = nullptr;
    QLabel* lbStatus = nullptr;
    QLabel* lbFindedCities = nullptr;
    QTreeWidget* lvCities = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btFind = nullptr;
    QPushButton* btClose = nullptr;
    // "Find my place": shown only where the desktop can tell the position.
    QPushButton* btFindMyPlace = nullptr;

    void SetSearchClient(std::unique_ptr<CitySearchClient> client) { m_client = std::move(client); }
    // Asked each time the window opens: whether the position can be found (the button shows).
    void SetPlaceFinding(std::function<bool()> available) { m_placeFinding = std::move(available); }
    // Opens the window for a new search, the edit focused.
    void ShowForSearch();

    void btFindClick();
    void btAddClick();
    void btCloseClick();
    void btFindMyPlaceClick();
    // The answer to PlaceWanted: the position found, whose nearest place is listed, or none.
    void PlaceLocated(double latitude, double longitude);
    void PlaceUnknown();

    // A search that receives nothing for this long (and a connection not made in it)
    // ends as a failed one; tests shorten it.
    void SetSearchTimeoutSeconds(long seconds) { m_timeoutSeconds = seconds; }

signals:
    // A city new to the forecast cities was added at `index` of them.
    void CityAdded(int index);
    // The person asked for their position, once.
    void PlaceWanted();

private:
    // The job on a thread of its own while this thread keeps handling events; false when
    // the program is ending before the answer came.
    bool Request(const CitySearchClient::Job& job, CitySearchClient::Answer& answer);
    void SearchFailed(const std::string& message);
    // Runs the job and lists its answer; false when nothing was listed (no job: noJobText
    // is the failure).
    bool AskAndList(const CitySearchClient::Job& job, const std::string& site,
                    const std::string& noJobText);
    // Lists the cities of a search answer as the found ones; false when the answer was no list.
    bool ListFound(const std::string& site, const std::string& body);

    long m_timeoutSeconds = 20;
    std::unique_ptr<CitySearchClient> m_client;
    std::function<bool()> m_placeFinding;
};

} // namespace nimbrel
