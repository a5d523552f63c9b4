#include "forecast_window/hour_pick.h"

#include "app/main_form.h"
#include "app/windows.h"
#include "lang/program_texts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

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

    lbWhend = new QLabel(QStringLiteral("День"), this);
    lbWhend->setObjectName(QStringLiteral("lbWhend"));
    lbWhend->setGeometry(4, 2, 42, 21);
    cbDay = new QComboBox(this);
    cbDay->setObjectName(QStringLiteral("cbDay"));
    cbDay->setGeometry(48, 2, 124, 21);
    FillDays();
    cbDay->setCurrentIndex(0);

    lbWhent = new QLabel(QStringLiteral("Час"), this);
    lbWhent->setObjectName(QStringLiteral("lbWhent"));
    lbWhent->setGeometry(4, 26, 42, 21);
    cbTime = new QComboBox(this);
    cbTime->setObjectName(QStringLiteral("cbTime"));
    cbTime->setGeometry(48, 26, 49, 21);
    for (int hour = 0; hour < 24; ++hour)
        cbTime->addItem(QString::number(hour));
    cbTime->setCurrentIndex(16);

    btHourly = new QPushButton(QStringLiteral("Прогноз"), this);
    btHourly->setObjectName(QStringLiteral("btHourly"));
    btHourly->setGeometry(99, 26, 73, 23);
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

int TfmHourPick::Choose()
{
    if (testAnswer)
        return (*testAnswer)(*this);
    return exec();
}

void TfmHourPick::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        if (TfmMain* main = Windows().fmMain)
            main->ShowHelpTopic(QStringLiteral("Hourly"));
        return;
    }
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
