#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace nimbrel {

class CityList;
struct TCityInfo;

// What the city list and the city search windows share: the fixed dialog frame, the white
// band with an icon and two hint lines, the default button, and the city list control.

// A fixed-size dialog frame without minimise and maximise buttons, centred on the screen.
void MakeDialogFrame(QWidget* window, const QString& caption, int width, int height);

struct TopBand
{
    QLabel* icon = nullptr;
    QLabel* hint1 = nullptr;
    QLabel* hint2 = nullptr;
};
TopBand MakeTopBand(QWidget* window, const QString& hint1, const QString& hint2);

// One of the buttons along the bottom of both windows, 75 x 25 at y 224.
QPushButton* MakeBottomButton(QWidget* window, const char* name, const QString& caption, int x);

// Enter in the window presses `button`, unless another button has the focus.
void MakeDefaultButton(QWidget* window, QPushButton* button);

// A read-only report list with the columns "Город" and "Адм. границы", whole-row selection,
// sorted by the first column.
QTreeWidget* MakeCityView(QWidget* parent, const char* name);
// A row with City and Boundary that carries the record's serial.
void AddCityRow(QTreeWidget* view, const TCityInfo& city);
// The record of the chosen row, looked up in `list` by the row's serial; nullptr when no
// row is chosen or its record is gone.
TCityInfo* ChosenCity(const QTreeWidget* view, CityList& list);

} // namespace nimbrel
