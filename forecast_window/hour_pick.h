#pragma once

#include <QDialog>
#include <QRect>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace nimbrel {

// fmHourPick: the choice of day and hour for the hourly view. It opens on Ask and tells
// the choice through HourChosen.
class TfmHourPick : public QDialog
{
    Q_OBJECT
public:
    explicit TfmHourPick(QWidget* parent = nullptr);

    QLabel* lbWhend = nullptr;
    QComboBox* cbDay = nullptr; // index = day offset 0 to 2
    QLabel* lbWhent = nullptr;
    QComboBox* cbTime = nullptr; // index = hour
    QPushButton* btHourly = nullptr;

    // The day names of the current language; the chosen day stays chosen.
    void FillDays();

    // Places the dialog below the label (or above it) inside the work area by its frame's
    // size; the frame is known only once the window manager has framed the dialog, so the
    // place is worked out again when the frame turns out other than assumed.
    void PlaceAt(const QRect& label, const QRect& workArea);
    // Where a dialog of the given frame size opens for an hour label (screen rectangle).
    static QPoint HourPickPlace(const QRect& label, const QSize& dialog, const QRect& workArea);

    // Shows the dialog modally, or lets a test answer instead.
    int Choose();

    // Opens the choice below the hour label (screen rectangle) with its hour preselected;
    // the day keeps its last choice. Tells the choice unless it is cancelled.
    void Ask(int hourShown, const QRect& label);

signals:
    // The day offset (0 to 2) and the hour (0 to 23) chosen.
    void HourChosen(int day, int hour);
    // F1: the help topic of this window.
    void HelpWanted(const QString& topic);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Place();
    QRect m_label;
    QRect m_workArea;
    QSize m_placedFrame;
};

// A test answers the dialog (it may set cbDay and cbTime) and returns the result.
using HourPickAnswer = std::function<int(TfmHourPick&)>;
void SetHourPickAnswerForTests(std::optional<HourPickAnswer> answer);

} // namespace nimbrel
