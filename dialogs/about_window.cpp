#include "dialogs/about_window.h"

#include "window_kit/fonts.h"
#include "controls/window_drag.h"
#include "dialogs/link_label.h"
#include "dialogs/shape.h"

#include <QKeyEvent>
#include <QLabel>

namespace nimbrel {

TfmAbout::TfmAbout(QWidget* parent)
    : TSecondaryWindow("fmAbout", QStringLiteral("О программе"), parent)
{
    // Over the header picture, in its light grey.
    lbAppVersion = AddLabel("lbAppVersion", QRect(386, 40, 12, 10), QString(), false);
    QFont small(QStringLiteral("Small Fonts"));
    small.setPixelSize(8);
    small.setBold(true);
    lbAppVersion->setFont(small);
    SetTextColor(lbAppVersion, kDialogPaleColor);

    lbHeader = AddLabel("lbHeader", QRect(11, 91, 96, 19), QStringLiteral("О программе"), true);
    lbHeader->setFont(Face(16));
    SetTextColor(lbHeader, kDialogHeaderColor);

    lbProduct = AddLabel("lbProduct", QRect(11, 120, 130, 13), QStringLiteral("Nimbrel"), true);
    lbProduct->setFont(Face(11, true));
    SetTextColor(lbProduct, 0);
    // The name ends where lbAbout goes on with the sentence.
    lbProduct->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbAbout = AddLabel("lbAbout", QRect(146, 120, 216, 13),
                       QStringLiteral(" - ваш персональный погодный информер."), false);

    lbWeatherProvided =
        AddLabel("lbWeatherProvided", QRect(11, 160, 252, 13),
                 QStringLiteral("Прогноз погоды любезно предоставлен сайтами:"), true);
    lbWWO =
        AddLink("lbWWO", 180, QStringLiteral("World Meteorological Organization®"), kWwoAddress);
    lbNWS = AddLink("lbNWS", 196, QStringLiteral("National Weather Service®"), kNwsAddress);
    lbWeatherCom = AddLink("lbWeatherCom", 212, QStringLiteral("weather.com®"), "");
    lbAccuWeatherCom = AddLink("lbAccuWeatherCom", 228, QStringLiteral("AccuWeather.com®"), "");
    lbWeatherCom->hide();
    lbAccuWeatherCom->hide();

    shStatus = new TShape(this, "shStatus", QRect(11, 216, 393, 1), ToQColor(kDialogFrameColor));
    Drag()->Bind(shStatus);
    // Under the line, the sources the weather service's forecasts come from, in the words
    // their licence (CC BY 4.0) asks for; MET Norway answers when Open-Meteo does not.
    lbOpenMeteo = AddLink("lbOpenMeteo", 226, QStringLiteral("Weather data by Open-Meteo.com"),
                          kOpenMeteoAddress);
    lbMetNo = AddLink("lbMetNo", 242, QStringLiteral("Weather data by MET Norway (second source)"),
                      kMetNoAddress);
    // Official warnings come from the national services; MeteoAlarm's terms ask for its name.
    lbWarnSources = AddLink("lbWarnSources", 258,
                            QStringLiteral("Warnings: NWS, EUMETNET-MeteoAlarm, MET Norway"),
                            kMeteoAlarmAddress);

    lbTranslateInfo = AddLabel("lbTranslateInfo", QRect(11, 289, 395, 13),
                               QStringLiteral("Русский языковый файл выполнен автором программы."),
                               true, Sizing::Fixed);

    AddCloseButton(QRect(317, 306, 89, 25));
}

TLinkLabel* TfmAbout::AddLink(const char* name, int top, const QString& text, const char* address)
{
    auto* link = new TLinkLabel(this);
    link->setObjectName(QString::fromLatin1(name));
    link->setText(text);
    link->setGeometry(11, top, 393, 13);
    link->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    link->setFont(Face(11, true));
    SetTextColor(link, 12607536);
    link->SetHint(QString::fromLatin1(address));
    return link;
}

void TfmAbout::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1)
        emit HelpWanted(QStringLiteral("About"));
    else
        TSecondaryWindow::keyPressEvent(event);
}

} // namespace nimbrel
