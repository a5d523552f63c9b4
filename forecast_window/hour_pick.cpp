#include "forecast_window/hour_pick.h"

#include "window_kit/named_widget.h"
#include "window_kit/screen_facts.h"
#include "lang/program_texts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace nimbrel {

namespace {
std::optional<HourPickAnswer> testAnswer;
} // namespace

void SetHourPickAnswerForTests(std::optional<HourPickAnswer> answer)
{
    testAnswer = std::move(answer);
}

TfmHourPick::TfmHourPick(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmHourPick"));
    setWindowTitle(QStringLiteral("Выбор часа"));
    setFixedSize(174, 51);
    setModal(true);

    lbWhend = MakeNamed<QLabel>(this, "lbWhend", QRect(4, 2, 42, 21));
    lbWhend->setText(QStringLiteral("День"));
    cbDay = MakeNamed<QComboBox>(this, "cbDay", QRect(48, 2, 124, 21));
    FillDays();
    cbDay->setCurrentIndex(0);

    lbWhent = MakeNamed<QLabel>(this, "lbWhent", QRect(4, 26, 42, 21));
    lbWhent->setText(QStringLiteral("Час"));
    cbTime = MakeNamed<QComboBox>(this, "cbTime", QRect(48, 26, 49, 21));
    for (int hour = 0; hour < 24; ++hour)
        cbTime->addItem(QString::number(hour));
    cbTime->setCurrentIndex(16);

    btHourly = MakeNamed<QPushButton>(this, "btHourly", QRect(99, 26, 73, 23));
    btHourly->setText(QStringLiteral("Прогноз"));
    btHourly->setDefault(true);
    connect(btHourly, &QPushButton::clicked, this, &QDialog::accept);

    // Escape cancels even while a list is open: the dialog sees keys before its controls.
    for (QWidget* w : {static_cast<QWidget*>(cbDay), static_cast<QWidget*>(cbTime),
                       static_cast<QWidget*>(btHourly), static_cast<QWidget*>(cbDay->view()),
                       static_cast<QWidget*>(cbTime->view())})
        w->installEventFilter(this);
}

void TfmHourPick::FillDays()
{
    const int chosen = cbDay->currentIndex();
    cbDay->clear();
    const ProgramTexts& texts = Texts();
    cbDay->addItems({QString::fromStdString(texts.sTToday),
                     QString::fromStdString(texts.sTTomorrow),
                     QString::fromStdString(texts.sTAfterTomorrow)});
    if (chosen >= 0)
        cbDay->setCurrentIndex(chosen);
}

void TfmHourPick::PlaceAt(const QRect& label, const QRect& workArea)
{
    m_label = label;
    m_workArea = workArea;
    // A native window knows its frame where the platform tells it before showing.
    if (!testAttribute(Qt::WA_WState_Created))
        winId();
    Place();
}

QPoint TfmHourPick::HourPickPlace(const QRect& label, const QSize& dialog, const QRect& workArea)
{
    QPoint place(label.left(), label.top() + label.height());
    const int areaRight = workArea.left() + workArea.width();
    const int areaBottom = workArea.top() + workArea.height();
    if (place.y() + dialog.height() > areaBottom)
        place.setY(place.y() - dialog.height() - label.height());
    if (place.x() + dialog.width() > areaRight)
        place.setX(areaRight - dialog.width());
    return place;
}

void TfmHourPick::Place()
{
    m_placedFrame = frameGeometry().size();
    move(HourPickPlace(m_label, m_placedFrame, m_workArea));
}

bool TfmHourPick::event(QEvent* event)
{
    const bool done = QDialog::event(event);
    switch (event->type()) {
    case QEvent::Show:
        // The window manager frames the dialog after it is mapped.
        QTimer::singleShot(100, this, [this] {
            if (isVisible() && m_label.isValid() && frameGeometry().size() != m_placedFrame)
                Place();
        });
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
        if (isVisible() && m_label.isValid() && frameGeometry().size() != m_placedFrame)
            Place();
        break;
    default:
        break;
    }
    return done;
}

int TfmHourPick::Choose()
{
    if (testAnswer)
        return (*testAnswer)(*this);
    return exec();
}

void TfmHourPick::Ask(int hourShown, const QRect& label)
{
    cbTime->setCurrentIndex(hourShown);
    PlaceAt(label, WorkArea());
    if (Choose() == QDialog::Accepted)
        emit HourChosen(cbDay->currentIndex(), cbTime->currentIndex());
}

void TfmHourPick::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1)
        emit HelpWanted(QStringLiteral("Hourly"));
    else
        QDialog::keyPressEvent(event);
}

bool TfmHourPick::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cbDay->hidePopup();
        cbTime->hidePopup();
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace nimbrel
