#include "dialogs/greet_window.h"

#include "window_kit/app_state.h"
#include "window_kit/fonts.h"
#include "controls/window_drag.h"
#include "dialogs/shape.h"
#include "lang/program_texts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

namespace nimbrel {

namespace {
// The design's places: the text column from lbText's top down to the tray picture's frame,
// the city's line sitting on that frame, and the window's height.
constexpr int kTextTop = 123;
constexpr int kColumnBottom = 260;
constexpr int kCityBottom = 258;
constexpr int kDesignHeight = 342;
// Between the greeting's last line and the city's first.
constexpr int kParagraphGap = 6;
} // namespace

TfmGreet::TfmGreet(QWidget* parent)
    : TSecondaryWindow("fmGreet", QStringLiteral("Приветствие"), parent)
{
    lbCongratulation =
        AddLabel("lbCongratulation", QRect(16, 91, 100, 19), QStringLiteral("Поздравляем!"), true);
    lbCongratulation->setFont(Face(16));
    SetTextColor(lbCongratulation, kDialogHeaderColor);

    lbText = AddLabel(
        "lbText", QRect(16, 123, 385, 137),
        QStringLiteral(
            "Ваш персональный погодный информер успешно установлен и готов к работе. Обратите "
            "внимание на значок в системном трее (область уведомлений возле часов на рабочем "
            "столе). Значок показывает текущую температуру воздуха, кликните на нем для "
            "появления окна прогноза левой кнопкой мыши, либо правой кнопкой для меню."),
        true, Sizing::Fixed);
    lbText->setFont(Face(13));
    lbText->setWordWrap(true);
    lbText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Empty until a city is chosen, so that no language file takes a city's name for a text.
    lbFirstCity = AddLabel("lbFirstCity", QRect(16, 218, 385, 40), QString(), true, Sizing::Fixed);
    lbFirstCity->setFont(Face(12));
    lbFirstCity->setWordWrap(true);
    lbFirstCity->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    SetTextColor(lbFirstCity, kDialogHeaderColor);

    shImageBG = new TShape(this, "shImageBG", QRect(132, 260, 156, 29), ToQColor(kDialogFrameColor),
                           ToQColor(kDialogPaleColor));
    Drag()->Bind(shImageBG);
    imTray = AddPicture("imTray", QRect(136, 264, 149, 22), QStringLiteral("tray.png"), true);
    imTrayFlash =
        AddPicture("imTrayFlash", QRect(154, 267, 16, 16), QStringLiteral("tray_icon.png"), false);

    // Created after the button, as the language files list them.
    AddCloseButton(QRect(312, 301, 89, 25));
    cbDontShowAgain = new QCheckBox(QStringLiteral("Больше не показывать это сообщение"), this);
    cbDontShowAgain->setObjectName(QStringLiteral("cbDontShowAgain"));
    cbDontShowAgain->setGeometry(16, 304, 286, 17);
    cbDontShowAgain->setChecked(true);
    for (QWidget* below :
         std::initializer_list<QWidget*>{shImageBG, imTray, imTrayFlash, btClose, cbDontShowAgain})
        m_below.push_back({below, below->y()});

    tmFlash = new QTimer(this);
    tmFlash->setObjectName(QStringLiteral("tmFlash"));
    tmFlash->setInterval(1000);
    connect(tmFlash, &QTimer::timeout, this, &TfmGreet::tmFlashTimer);

    FlashColor1 = kGreetingFlashColor1;
    FlashColor2 = kGreetingFlashColor2;

    // Quitting first closes every window, which must not count as the user's close: the
    // quit request is seen before that. A loop ended without one still says so at its end.
    qApp->installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TfmGreet::ApplicationEnding);
}

bool TfmGreet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::Quit)
        ApplicationEnding();
    return TSecondaryWindow::eventFilter(watched, event);
}

TfmGreet::~TfmGreet()
{
    // Saves after this window is gone write the values as they are.
    App().LastingValues = nullptr;
}

void TfmGreet::ShowFirstCity(const QString& city)
{
    m_firstCity = city;
    lbFirstCity->setText(
        city.isEmpty()
            ? QString()
            : QString::fromStdString(Lang("sTFirstCity",
                                          "Показан прогноз для города %s по часовому поясу "
                                          "компьютера. Другой город можно выбрать в меню значка: "
                                          "«Прогнозируемые города»."))
                  .replace(QStringLiteral("%s"), city));
    FitTexts();
}

void TfmGreet::FitTexts()
{
    const int textHeight = lbText->heightForWidth(lbText->width());
    int columnBottom = kTextTop + textHeight;
    if (lbFirstCity->text().isEmpty()) {
        lbText->resize(lbText->width(), std::max(kColumnBottom - kTextTop, textHeight));
    } else {
        // On the picture's frame as designed, unless the greeting's text reaches down to it.
        const int cityHeight = lbFirstCity->heightForWidth(lbFirstCity->width());
        const int cityTop = std::max(kCityBottom - cityHeight, columnBottom + kParagraphGap);
        lbFirstCity->setGeometry(lbFirstCity->x(), cityTop, lbFirstCity->width(), cityHeight);
        lbText->resize(lbText->width(), cityTop - kTextTop);
        columnBottom = cityTop + cityHeight + (kColumnBottom - kCityBottom);
    }
    const int grow = std::max(0, columnBottom - kColumnBottom);
    for (const Below& b : m_below)
        b.widget->move(b.widget->x(), b.designY + grow);
    const int oldHeight = height();
    setFixedSize(width(), kDesignHeight + grow);
    shBackground->resize(width(), height());
    // A greeting on the screen keeps its middle where it was.
    if (isVisible() && height() != oldHeight)
        move(x(), y() - (height() - oldHeight) / 2);
}

void TfmGreet::SetIconBackColor(TColor color)
{
    App().Values.IconBackColor = color;
    emit IconColorChanged();
}

void TfmGreet::showEvent(QShowEvent* event)
{
    // Before the window is placed in the middle of the desktop, which takes its height.
    FitTexts();
    TSecondaryWindow::showEvent(event);
    if (!event->spontaneous())
        TntFormShow();
}

void TfmGreet::hideEvent(QHideEvent* event)
{
    TSecondaryWindow::hideEvent(event);
    if (!event->spontaneous())
        TntFormHide();
}

void TfmGreet::TntFormShow()
{
    m_savedBackColor = App().Values.IconBackColor;
    App().LastingValues = [saved = m_savedBackColor](Settings& s) { s.IconBackColor = saved; };
    tmFlash->start();
    m_flash = false;
    SetIconBackColor(FlashColor2);
}

void TfmGreet::tmFlashTimer()
{
    m_flash = !m_flash;
    imTrayFlash->setVisible(!imTrayFlash->isVisible());
    SetIconBackColor(m_flash ? FlashColor1 : FlashColor2);
}

void TfmGreet::TntFormHide()
{
    if (m_ending) {
        App().Values.IconBackColor = m_savedBackColor;
    } else {
        App().Values.FirstRun = !cbDontShowAgain->isChecked();
        tmFlash->stop();
        SetIconBackColor(m_savedBackColor);
    }
    App().LastingValues = nullptr;
    SaveProgramSettings();
}

void TfmGreet::ApplicationEnding()
{
    if (!isVisible())
        return;
    m_ending = true;
    tmFlash->stop();
    hide();
}

} // namespace nimbrel
