#include "city_windows/city_window_parts.h"

#include "window_kit/named_widget.h"
#include "window_kit/window_hints.h"

#include "cities/city_list.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTreeWidget>

namespace nimbrel {

namespace {

constexpr int kSerialRole = Qt::UserRole;

// Names compare as the user reads them: case does not split "moscow" from "Moscow".
class CityRow : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QString a = text(column);
        const QString b = other.text(column);
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    }
};

} // namespace

void MakeDialogFrame(QWidget* window, const QString& caption, int width, int height)
{
    window->setWindowTitle(caption);
    // A dialog border with its caption but no buttons in it (Close is the window's own
    // button), and no taskbar entry: the program lives in the tray.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           (window->windowFlags() & Qt::WindowStaysOnTopHint));
    KeepOffTaskbar(window);
    window->setFixedSize(width, height);
    // The face the windows were laid out for; the system's substitutes stand in for it.
    QFont face(QStringLiteral("Tahoma"));
    face.setPointSize(8);
    window->setFont(face);
    if (const QScreen* screen = QApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - QPoint(width / 2, height / 2));
}

TopBand MakeTopBand(QWidget* window, const QString& hint1, const QString& hint2)
{
    auto* band = MakeNamed<QWidget>(window, "pnTop", QRect(0, 0, window->width(), 53));
    band->setAutoFillBackground(true);
    QPalette white = band->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    band->setPalette(white);

    TopBand parts;
    parts.icon = MakeNamed<QLabel>(band, "imTop", QRect(10, 10, 32, 32));
    parts.icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32));
    // Each line has half the band and wraps there when a face or a language makes it long.
    auto makeHint = [&](const char* name, const QString& text, int y) {
        auto* hint = MakeNamed<QLabel>(band, name, QRect(52, y, window->width() - 58, 25));
        hint->setText(text);
        hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        hint->setWordWrap(true);
        return hint;
    };
    parts.hint1 = makeHint("lbHint1", hint1, 2);
    parts.hint2 = makeHint("lbHint2", hint2, 27);

    auto* line = new QFrame(window);
    line->setObjectName(QStringLiteral("bvTop"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, 53, window->width(), 2);
    return parts;
}

void MakeDefaultButton(QWidget* window, QPushButton* button)
{
    button->setDefault(true);
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), window);
        enter->setContext(Qt::WindowShortcut);
        QObject::connect(enter, &QShortcut::activated, button, [window, button] {
            auto* focused = qobject_cast<QPushButton*>(window->focusWidget());
            QPushButton* pressed = focused ? focused : button;
            if (pressed->isEnabled())
                pressed->click();
        });
    }
}

QPushButton* MakeBottomButton(QWidget* window, const char* name, const QString& caption, int x)
{
    auto* button = MakeNamed<QPushButton>(window, name, QRect(x, 224, 75, 25));
    button->setText(caption);
    return button;
}

QTreeWidget* MakeCityView(QWidget* parent, const char* name)
{
    auto* view = new QTreeWidget(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setColumnCount(2);
    view->setHeaderLabels({QStringLiteral("Город"), QStringLiteral("Адм. границы")});
    view->setColumnWidth(0, 200);
    view->setColumnWidth(1, 180);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAllColumnsShowFocus(true);
    view->setSortingEnabled(true);
    view->sortByColumn(0, Qt::AscendingOrder);
    // Sorted by name only; a click on a heading does not re-sort.
    view->header()->setSectionsClickable(false);
    view->header()->setSortIndicatorShown(false);
    return view;
}

void AddCityRow(QTreeWidget* view, const TCityInfo& city)
{
    auto* row = new CityRow;
    row->setText(0, QString::fromLocal8Bit(city.City));
    row->setText(1, QString::fromLocal8Bit(city.Boundary));
    row->setData(0, kSerialRole, QVariant::fromValue<qulonglong>(city.Serial));
    view->addTopLevelItem(row);
}

TCityInfo* ChosenCity(const QTreeWidget* view, CityList& list)
{
    const QList<QTreeWidgetItem*> chosen = view->selectedItems();
    if (chosen.isEmpty())
        return nullptr;
    return list.FindBySerial(chosen.first()->data(0, kSerialRole).toULongLong());
}

} // namespace nimbrel
