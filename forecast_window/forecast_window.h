#pragma once

#include "forecast/city_info.h"
#include "forecast/warnings.h"
#include "forecast_window/window_controls.h"

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QMenu;
class QTimer;

namespace nimbrel {

class TWindowDrag;
struct TPictureOrder;

// fmHint: the borderless forecast window above the notification area. It is the
// program's main window: closing it ends the program.
//
// The window is a one-pixel frame around `Client`; every control sits in Client at its
// place in the client area. Numbered controls (lbDay1, im1n, lbH3t...) are reached by
// their names. What the window cannot do itself (downloads, the hour choice, help, the
// tray icon) it asks for through its signals.
class TfmHint : public QWidget
{
    Q_OBJECT
public:
    explicit TfmHint(QWidget* parent = nullptr);

    QWidget* Client = nullptr;
    QWidget* pnTop = nullptr;
    TGradientBand* TopLine = nullptr;
    QLabel* lbDayTop = nullptr;
    QLabel* lbDayHTop = nullptr;
    TFlatButton* LockBtn = nullptr;
    TFlatButton* CloseBtn = nullptr;
    QLabel* Shadow = nullptr;
    TFlatButton* btRight = nullptr;
    TFlatButton* btRight2 = nullptr;
    TFlatButton* btLeft = nullptr;
    QComboBox* cbCity = nullptr;
    QWidget* pnHourlyV = nullptr;
    // The warning strip under the header; hidden, and taking no room, while no warning applies.
    QLabel* lbWarning = nullptr;
    QTimer* TimerShow = nullptr;
    QTimer* TimerHide = nullptr;
    // One line over the day columns while there is nothing to show: no city chosen (with
    // lbAddCity under it), a first city being looked for, or a forecast still awaited.
    QLabel* lbNoCity = nullptr;
    QLabel* lbAddCity = nullptr;

    // A control of the window by its name, nullptr when there is none.
    template <typename T = QWidget> T* Control(const QString& name) const
    {
        return Client->findChild<T*>(name);
    }
    QLabel* Label(const QString& name) const;

    // The record behind cbCity's chosen item, or nullptr.
    TCityInfo* SelectedCity() const;
    // Shows the chosen city's cached forecast again, as on a new choice of the same city.
    void ShowChosenCity();
    // The place a first run is looking up, told while no city is chosen; empty: none.
    void SetAwaitedPlace(const QString& place);
    // The menu a right click on the window opens (the tray icon's).
    void SetPopupMenu(QMenu* menu) { m_popupMenu = menu; }

    void ShowDaily(TCityInfo& city, const std::string& document);
    void ShowCurrentTemperature(TCityInfo& city, const std::string& document);
    // Whether the city's kept forecast is a document (a cache of blanks and line ends is not).
    static bool HoldsForecast(const TCityInfo& city);
    // The document's temperature becomes the one the icon shows, when it holds one; false
    // when the city's site has no reader.
    static bool TakeTemperature(TCityInfo& city, const std::string& document);
    void ShowHourly(TCityInfo& city, const std::string& document);
    void ClearDays();
    void ClearHours();
    // The warnings that apply to the chosen city, worst first: the strip shows the first one's
    // headline in its colour. With none the strip goes and the window is as it was.
    void ShowWarnings(const std::vector<Warning>& warnings);
    void FillCityCombo();
    void ApplyLook();

    // The lock state is the close button's visibility.
    bool Locked() const;
    void LockBtnClick();
    void CloseBtnClick();
    void MoveToAnchor();
    // A second start asked to see the window.
    void WmUser();
    void TimerShowTimer();
    void TimerHideTimer();

    void btRightClick();
    void btLeftClick();

    // Hourly view
    bool HourlyViewShown() const;
    void lbDayClick();
    void lbDayHTopClick();
    void lbH1Click(QLabel* hourLabel);
    // The answer to HourChoiceWanted: the hours from this day offset (0 to 2) and hour
    // are asked for, counted back to the row that was clicked.
    void RequestHoursFrom(int day, int hour);

signals:
    // Lets the main form redraw the tray icon after CurrentTemp changed.
    void CurrentTempChanged();
    // cbCity's choice changed, or none is left: the tray icon names another city.
    void ChosenCityChanged();
    // The hourly forecast of the city from a day offset ("0" to "2") and hour ("0" to "23").
    void HourlyWanted(TCityInfo& city, const QString& day, const QString& hour);
    // The user clicked an hour: the hour choice opens at that label (screen rectangle)
    // with the hour shown preselected, and answers through RequestHoursFrom.
    void HourChoiceWanted(int hourShown, const QRect& label);
    // F1: the help topic of this window.
    void HelpWanted(const QString& topic);
    // The warning strip was clicked: the full text of the warnings is wanted.
    void WarningDetailsWanted();
    // "Add a city..." of the empty window: the city search should open.
    void AddCityWanted();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateHeader();
    void CreateDayColumns();
    void CreateHourlyPanel();
    void CreateNotice();
    // Shows or hides the notice as the chosen city and its forecast are now.
    void ShowNotice();
    void FormCreate();

    void cbCityChange(int index);
    // The cached documents of the city, or the empty day view when it has none.
    void ShowCachedForecast(TCityInfo& city);
    // Sizes of the table for 3, 6 or 9 columns (any other number: the design sizes), with
    // the paging button that goes with them.
    void ApplyColumns(int days);
    void ToThreeColumns();
    void ShowLockedAgain();
    void ApplyPicture(QLabel* image, const TPictureOrder& order,
                      const std::optional<std::string>& hint);
    void SetUnderline(QLabel* label, bool on);
    void SetHeader(QLabel* header, const QString& text);

    // Where presses lock the window and start dragging it.
    void WatchPresses(QWidget* widget);
    // A click that did not drag the window.
    void ControlClicked(QWidget* control);
    static bool IsHourLabel(const QWidget* widget);

    void ElideWarningText();

    bool m_filling = false;
    // How far the strip pushes the controls under the header down (0: no strip).
    int m_stripShift = 0;
    QString m_warningText;
    TWindowDrag* m_drag = nullptr;
    QMenu* m_popupMenu = nullptr;
    // The row of the hour label whose choice is open, 0 when none is.
    int m_pickRow = 0;
    QString m_awaitedPlace;
};

} // namespace nimbrel
