#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QTimer;

namespace nimbrel {

struct TCityInfo;

// fmHint: the borderless forecast window above the notification area. It is the
// program's main window: closing it ends the program.
class TfmHint : public QWidget
{
    Q_OBJECT
public:
    explicit TfmHint(QWidget* parent = nullptr);

    QComboBox* cbCity = nullptr;
    QLabel* lbDayTop = nullptr;
    QTimer* TimerShow = nullptr;
    QTimer* TimerHide = nullptr;

    // The record behind cbCity's chosen item, or nullptr.
    TCityInfo* SelectedCity() const;

    void ShowDaily(TCityInfo& city, const std::string& document);
    void ShowCurrentTemperature(TCityInfo& city, const std::string& document);
    void ShowHourly(TCityInfo& city, const std::string& document);
    void ClearDays();
    void ClearHours();
    void FillCityCombo();
    void ApplyLook();

    bool Locked() const { return m_locked; }
    void LockBtnClick();
    void CloseBtnClick();
    void MoveToAnchor();
    // A second start asked to see the window.
    void WmUser();
    void TimerShowTimer();
    void TimerHideTimer();

signals:
    // Lets the main form redraw the tray icon after CurrentTemp changed.
    void CurrentTempChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cbCityChange(int index);

    bool m_locked = false;
    bool m_filling = false;
};


} // namespace nimbrel
