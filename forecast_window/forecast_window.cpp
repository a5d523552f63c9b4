#include "forecast_window/forecast_window.h"

#include "app/app_state.h"
#include "app/screen_facts.h"
#include "controls/outlook_button.h"

#include <QComboBox>
#include <QLabel>
#include <QTimer>

namespace nimbrel {

TfmHint::TfmHint(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fmHint"));
    // Never shown (no title bar), but it names the window for other instances.
    setWindowTitle(QStringLiteral("fmHint"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(226, 233);

    // Hidden and first of the flat buttons: language files made for this window list its
    // hint first, and keep matching.
    auto* outlookBtn1 = new TOutlookBtn(this);
    outlookBtn1->setObjectName(QStringLiteral("OutlookBtn1"));
    outlookBtn1->setToolTip(QStringLiteral("Lock the tooltip"));
    outlookBtn1->hide();

    lbDayTop = new QLabel(this);
    lbDayTop->setObjectName(QStringLiteral("lbDayTop"));
    lbDayTop->move(5, 4);

    cbCity = new QComboBox(this);
    cbCity->setObjectName(QStringLiteral("cbCity"));
    cbCity->setGeometry(7, 205, 209, 21);
    connect(cbCity, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling)
            cbCityChange(index);
    });

    TimerShow = new QTimer(this);
    TimerShow->setObjectName(QStringLiteral("TimerShow"));
    TimerShow->setInterval(500);
    connect(TimerShow, &QTimer::timeout, this, &TfmHint::TimerShowTimer);
    TimerHide = new QTimer(this);
    TimerHide->setObjectName(QStringLiteral("TimerHide"));
    TimerHide->setInterval(1000);
    connect(TimerHide, &QTimer::timeout, this, &TfmHint::TimerHideTimer);
}

TCityInfo* TfmHint::SelectedCity() const
{
    const int index = cbCity->currentIndex();
    if (index < 0)
        return nullptr;
    // Items carry the record's serial: a deleted record is never dereferenced.
    return App().CityInfos.FindBySerial(cbCity->itemData(index).toULongLong());
}

void TfmHint::ShowDaily(TCityInfo&, const std::string&) {}

void TfmHint::ShowCurrentTemperature(TCityInfo&, const std::string&)
{
    emit CurrentTempChanged();
}

void TfmHint::ShowHourly(TCityInfo&, const std::string&) {}

void TfmHint::ClearDays() {}

void TfmHint::ClearHours() {}

void TfmHint::FillCityCombo()
{
    m_filling = true;
    cbCity->clear();
    for (const auto& city : App().CityInfos) {
        const QString text = QString::fromLocal8Bit(city->Site + ". " + city->City + " - " +
                                                    city->Boundary);
        cbCity->addItem(text, QVariant::fromValue<qulonglong>(city->Serial));
    }
    m_filling = false;
    const int last = App().Values.LastCity;
    if (last < 0 || last >= cbCity->count()) {
        cbCity->setCurrentIndex(-1);
        ClearDays();
    } else {
        m_filling = true;
        cbCity->setCurrentIndex(last);
        m_filling = false;
        cbCityChange(last);
    }
    SaveSettings();
}

void TfmHint::cbCityChange(int index)
{
    App().Values.LastCity = index;
    SaveSettings();
    TCityInfo* city = SelectedCity();
    if (!city)
        return;
    if (city->XML.find_first_not_of(' ') != std::string::npos) {
        ShowCurrentTemperature(*city, city->XML);
        ShowDaily(*city, city->XML);
        if (city->HourlyNow != 0)
            ShowHourly(*city, city->HourlyRaw);
        else
            ClearHours();
    } else {
        ClearDays();
    }
}

void TfmHint::ApplyLook() {}

void TfmHint::LockBtnClick()
{
    m_locked = true;
    TimerHide->stop();
}

void TfmHint::CloseBtnClick()
{
    m_locked = false;
    TimerHide->start();
}

void TfmHint::MoveToAnchor()
{
    const QRect area = WorkArea();
    move(area.right() + 1 - width() - 2, area.bottom() + 1 - height() - 2);
}

void TfmHint::WmUser()
{
    if (isVisible())
        return;
    MoveToAnchor();
    LockBtnClick();
    TimerShow->stop();
    TimerHide->stop();
    show();
    LockBtnClick();
}

void TfmHint::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_locked = false;
    TimerHide->start();
    raise();
}

void TfmHint::TimerShowTimer()
{
    MoveToAnchor();
    TimerShow->stop();
    show();
}

void TfmHint::TimerHideTimer()
{
    const QRect r = frameGeometry();
    const QPoint p = CursorPos();
    // Edges count as inside.
    if (p.x() >= r.left() && p.x() <= r.right() + 1 && p.y() >= r.top() && p.y() <= r.bottom() + 1)
        return;
    if (App().OverTrayIcon || m_locked)
        return;
    TimerHide->stop();
    hide();
}

} // namespace nimbrel
