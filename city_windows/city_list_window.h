#pragma once

#include <QObject>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace nimbrel {

// The city list window's face: the forecast cities of one service, with Add (the city
// search) and Delete. Its controls are children of the window it is built on, under the
// names the language files know.
class TCityListFace : public QObject
{
    Q_OBJECT
public:
    explicit TCityListFace(QWidget* window);

    QLabel* imTop = nullptr;
    QLabel* lbHint1 = nullptr;
    QLabel* lbHint2 = nullptr;
    QLabel* lbSite = nullptr;
    QComboBox* cbSite = nullptr;
    QTreeWidget* lvCityInfos = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btDel = nullptr;
    QPushButton* btClose = nullptr;

    // The services, `lastSite` chosen; an index outside them chooses none.
    void FillSites(int lastSite);
    void cbSiteChange();
    // The site code of the chosen service, empty when none.
    QString ChosenSite() const;
    // Lists the forecast cities of the chosen service; none when no service is chosen.
    void FillCityInfos();
    void btAddClick();
    void btDelClick();
    void btCloseClick();

signals:
    // Add was pressed with a service chosen: the city search is to be opened.
    void SearchRequested();
    // A forecast city was deleted.
    void CityInfosChanged();

private:
    QWidget* m_window;
};

} // namespace nimbrel
