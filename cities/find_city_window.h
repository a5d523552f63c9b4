#pragma once

#include "base/http_get.h"

#include <QWidget>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace nimbrel {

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

    void btFindClick();
    void btAddClick();
    void btCloseClick();

    // A search that receives nothing for this long (and a connection not made in it)
    // ends as a failed one; tests shorten it.
    void SetSearchTimeoutSeconds(long seconds) { m_timeoutSeconds = seconds; }

private:
    // The request on a thread of its own while this thread keeps handling events; false
    // when the program is ending before the answer came.
    bool Request(const HttpRequestSpec& request, HttpResult& result);
    void SearchFailed(const std::string& message);
    void ShowFoundCities();

    long m_timeoutSeconds = 20;
};

} // namespace nimbrel
