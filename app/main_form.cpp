#include "app/main_form.h"

#include "app/common/app_state.h"
#include "app/download/downloads.h"
#include "app/common/fonts.h"
#include "app/look_dialogs.h"
#include "app/common/message_box.h"
#include "app/tray/tray_icon.h"
#include "app/tray/tray_icon_painter.h"
#include "app/desktop/wake_watch.h"
#include "app/windows.h"
#include "cities/settings/settings_dialog.h"
#include "dialogs/about_window.h"
#include "dialogs/greet_window.h"
#include "forecast_window/forecast_window.h"
#include "lang/program_texts.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

namespace nimbrel {

namespace {

struct SiteItem
{
    const char* caption;
    const char* code;
};
constexpr SiteItem kSites[] = {
    {"A. National Weather Service®", "A"},
    {"W. World Meteorological Organization®", "W"},
};
} // namespace

TfmMain::TfmMain(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Прогнозируемые города"));
    resize(422, 256);

    cbSite = new QComboBox(this);
    cbSite->setObjectName(QStringLiteral("cbSite"));
    connect(cbSite, &QComboBox::activated, this, [this] { cbSiteChange(); });
    CreateCityListFace();

    auto makeTimer = [this](const char* name, int interval) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(interval);
        return t;
    };
    tmRefresh = makeTimer("tmRefresh", 30 * 60000);
    tmStart = makeTimer("tmStart", 20000);
    tmRefreshTemp = makeTimer("tmRefreshTemp", 30 * 60000);
    connect(tmRefresh, &QTimer::timeout, this, &TfmMain::RefreshAll);
    connect(tmStart, &QTimer::timeout, this, &TfmMain::tmStartTimer);
    connect(tmRefreshTemp, &QTimer::timeout, this, &TfmMain::tmRefreshTempTimer);

    aSettings = MakeAction("aSettings", QStringLiteral("Прогнозируемые города"));
    aSettingForm = MakeAction("aSettingForm", QStringLiteral("Настройки"));
    aRefreshAll = MakeAction("aRefreshAll", QStringLiteral("Обновить все города"));
    aRefreshCurrent = MakeAction("aRefreshCurrent", QStringLiteral("Обновить город"));
    aHelp = MakeAction("aHelp", QStringLiteral("Помощь"));
    aAbout = MakeAction("aAbout", QStringLiteral("О программе"));
    aClose = MakeAction("aClose", QStringLiteral("Выход"));
    aRefreshPeriod0 = MakeAction("aRefreshPeriod0", QStringLiteral("По запросу"));
    aRefreshPeriod1 = MakeAction("aRefreshPeriod1", QStringLiteral("30 минут"));
    aRefreshPeriod2 = MakeAction("aRefreshPeriod2", QStringLiteral("2 часа"));
    aRefreshPeriod3 = MakeAction("aRefreshPeriod3", QStringLiteral("6 часов"));
    for (QAction* a : {aRefreshPeriod0, aRefreshPeriod1, aRefreshPeriod2, aRefreshPeriod3})
        a->setCheckable(true);
    aRefreshOnStart = MakeAction("aRefreshOnStart", QStringLiteral("При включении"));
    aRefreshOnStart->setCheckable(true);
    aRefreshTemp = MakeAction("aRefreshTemp", QStringLiteral("T° каждые 30 минут"));
    aRefreshTemp->setCheckable(true);
    aRefreshTemp->setChecked(true);
    aIconFont = MakeAction("aIconFont", QStringLiteral("Шрифт"));
    aIconTextColor = MakeAction("aIconTextColor", QStringLiteral("Цвет текста"));
    aIconBackColor = MakeAction("aIconBackColor", QStringLiteral("Цвет фона"));
    aHintFont = MakeAction("aHintFont", QStringLiteral("Шрифт"));
    aHintTextColor = MakeAction("aHintTextColor", QStringLiteral("Цвет текста"));
    aHintBackColor = MakeAction("aHintBackColor", QStringLiteral("Цвет фона"));
    aHintTopColor1 = MakeAction("aHintTopColor1", QStringLiteral("Цвет заголовка 1"));
    aHintTopColor2 = MakeAction("aHintTopColor2", QStringLiteral("Цвет заголовка 2"));

    connect(aClose, &QAction::triggered, this, &TfmMain::aCloseExecute);
    connect(aIconFont, &QAction::triggered, this, &TfmMain::aIconFontExecute);
    connect(aIconTextColor, &QAction::triggered, this, &TfmMain::aIconTextColorExecute);
    connect(aIconBackColor, &QAction::triggered, this, &TfmMain::aIconBackColorExecute);
    connect(aHintFont, &QAction::triggered, this, &TfmMain::aHintFontExecute);
    connect(aHintTextColor, &QAction::triggered, this,
            [this] { aHintColorExecute(App().Values.HintTextColor); });
    connect(aHintBackColor, &QAction::triggered, this,
            [this] { aHintColorExecute(App().Values.HintBackColor); });
    connect(aHintTopColor1, &QAction::triggered, this,
            [this] { aHintColorExecute(App().Values.HintTopColor1); });
    connect(aHintTopColor2, &QAction::triggered, this,
            [this] { aHintColorExecute(App().Values.HintTopColor2); });
    connect(aSettings, &QAction::triggered, this, &TfmMain::aSettingsExecute);
    connect(aSettingForm, &QAction::triggered, this, &TfmMain::aSettingFormExecute);
    connect(aRefreshAll, &QAction::triggered, this, &TfmMain::aRefreshAllExecute);
    connect(aRefreshCurrent, &QAction::triggered, this, &TfmMain::aRefreshCurrentExecute);
    connect(aHelp, &QAction::triggered, this, &TfmMain::aHelpExecute);
    connect(aAbout, &QAction::triggered, this, &TfmMain::aAboutExecute);
    connect(aRefreshPeriod0, &QAction::triggered, this, [this] { aRefreshPeriodExecute(10080); });
    connect(aRefreshPeriod1, &QAction::triggered, this, [this] { aRefreshPeriodExecute(30); });
    connect(aRefreshPeriod2, &QAction::triggered, this, [this] { aRefreshPeriodExecute(120); });
    connect(aRefreshPeriod3, &QAction::triggered, this, [this] { aRefreshPeriodExecute(360); });
    connect(aRefreshOnStart, &QAction::triggered, this, &TfmMain::aRefreshOnStartExecute);
    connect(aRefreshTemp, &QAction::triggered, this, &TfmMain::aRefreshTempExecute);
    auto* periods = new QActionGroup(this);
    for (QAction* a : {aRefreshPeriod0, aRefreshPeriod1, aRefreshPeriod2, aRefreshPeriod3})
        periods->addAction(a);

    pmMain = new QMenu(this);
    pmMain->setObjectName(QStringLiteral("pmMain"));
    // Menu items of their own, which show their command and are translated under their
    // own names (the commands' captions stay built-in).
    auto addItem = [this](const char* name, QAction* command) {
        auto* item = new QAction(command->text(), pmMain);
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, command, &QAction::trigger);
        connect(command, &QAction::enabledChanged, item, &QAction::setEnabled);
        pmMain->addAction(item);
    };
    addItem("miSettings", aSettings);
    addItem("miSettingForm", aSettingForm);
    pmMain->addSeparator();
    addItem("miRefreshAllCities", aRefreshAll);
    addItem("miRefreshCity", aRefreshCurrent);
    pmMain->addSeparator();
    addItem("miHelp", aHelp);
    addItem("miAbout", aAbout);
    addItem("miClose", aClose);

    icTemp = new TTrayIcon(this);
    icTemp->setObjectName(QStringLiteral("icTemp"));
    icTemp->setContextMenu(pmMain);
    // The forecast window sets CurrentTemp from what it reads; the icon follows.
    if (TfmHint* hint = Windows().fmHint) {
        connect(hint, &TfmHint::CurrentTempChanged, this, &TfmMain::DrawTrayIcon);
        connect(hint->cbCity, &QComboBox::currentIndexChanged, this, &TfmMain::DrawTrayIcon);
    }
    connect(icTemp, &TTrayIcon::MouseEnter, this, &TfmMain::icTempMouseEnter);
    connect(icTemp, &TTrayIcon::MouseExit, this, &TfmMain::icTempMouseExit);
    connect(icTemp, &TTrayIcon::MouseDown, this, &TfmMain::icTempMouseDown);
    connect(icTemp, &TTrayIcon::Click, this, &TfmMain::icTempDblClick);
    // A menu a tray host opens itself (StatusNotifier) says nothing of the press before it.
    connect(pmMain, &QMenu::aboutToShow, this, [this] {
        if (icTemp->isVisible() && !icTemp->Embedded() && !Windows().fmHint->underMouse())
            icTempMouseDown(Qt::RightButton);
    });

    CreateLanguageEngine();
    qApp->installEventFilter(this);
}

QAction* TfmMain::MakeAction(const char* name, const QString& caption)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QString TfmMain::ChosenSite() const
{
    const int i = cbSite->currentIndex();
    return i >= 0 ? cbSite->itemData(i).toString() : QString();
}

void TfmMain::cbSiteChange()
{
    App().Values.LastSite = cbSite->currentIndex();
    FillCityInfos();
}

void TfmMain::FormCreate()
{
    AppState& app = App();
    Settings& s = app.Values;
    TfmSettings* settings = Windows().fmSettings;
    TfmHint* hint = Windows().fmHint;

    // 1. Units
    if (settings)
        settings->cbMeasured->setCurrentIndex(s.Metric == "1" ? 1 : 0);

    // 2. Services of the city list
    cbSite->clear();
    for (const SiteItem& site : kSites)
        cbSite->addItem(QString::fromUtf8(site.caption), QString::fromLatin1(site.code));
    // An index outside the two services selects nothing, so no code that does not exist
    // is handed out.
    cbSite->setCurrentIndex(s.LastSite >= 0 && s.LastSite < cbSite->count() ? s.LastSite : -1);
    if (cbSite->currentIndex() >= 0)
        cbSiteChange();

    // 3. The icon's drawing surface
    IconBitmap = QImage(16, 16, QImage::Format_RGB555);

    // 4. Refresh period
    int periodItem = 0;
    QAction* periodAction = aRefreshPeriod0;
    switch (s.RefreshPeriod) {
    case 30:
        periodItem = 1;
        periodAction = aRefreshPeriod1;
        break;
    case 120:
        periodItem = 2;
        periodAction = aRefreshPeriod2;
        break;
    case 360:
        periodItem = 3;
        periodAction = aRefreshPeriod3;
        break;
    default:
        break;
    }
    periodAction->setChecked(true);
    if (settings)
        settings->cbRefresh->setCurrentIndex(periodItem);
    tmRefresh->setInterval(s.RefreshPeriod * 60000);
    tmRefresh->stop();

    // 5. Temperature refresh
    aRefreshTemp->setChecked(s.RefreshTempPeriod == 30);
    tmRefreshTemp->setInterval(s.RefreshTempPeriod * 60000);
    tmRefreshTemp->stop();
    tmStart->stop();

    // 6. Settings dialog controls
    if (settings) {
        settings->cbRefreshTemp->setChecked(aRefreshTemp->isChecked());
        settings->ShowProxySettings();
        settings->cbAutorun->setChecked(true);
        settings->LinkCommands(this);
    }

    // 7. The search client's proxy is read from the settings at each search.

    // 8. Icon font
    SetIconFont(app.IconFont);

    // 9. Language, whose after-load step refills the forecast window's cities. Without a
    // language the program goes on with its built-in texts.
    if (!LoadLanguageAtStart() && hint)
        hint->FillCityCombo();

    // 10. Tray icon
    DrawTrayIcon();

    // 11. Forecast window look
    if (hint)
        hint->ApplyLook();

    // 12. Version
    if (TfmAbout* about = Windows().fmAbout)
        about->lbAppVersion->setText(
            QStringLiteral("%1.%2").arg(app.AppVersion / 10).arg(app.AppVersion % 10));

    // 13. Picture packs
    if (settings)
        settings->FillPicturePacks(app.PicturePackFolders());

    // 14. Flags
    app.SearchInProgress = false;
    ForecastReceived = false;
    StartRefresh = s.RefreshOnStart;
    aRefreshOnStart->setChecked(s.RefreshOnStart);
    if (settings)
        settings->cbRefreshOnStart->setChecked(s.RefreshOnStart);

    // 15. Start-up refresh
    StartUpRefresh();

    // 16. Timer and tray icon
    tmRefresh->start();
    // Not left to chance: the temperature refresh runs while its command is checked.
    if (aRefreshTemp->isChecked())
        tmRefreshTemp->start();
    app.OverTrayIcon = false;
    icTemp->show();
    if (!WakeWatch) {
        WakeWatch = new TWakeWatch(this);
        connect(WakeWatch, &TWakeWatch::Woken, this, &TfmMain::RefreshAfterWake);
    }

    // 17. First run; start with the system until the greeting is dismissed.
    if (s.FirstRun) {
        if (TfmGreet* greet = Windows().fmGreet)
            greet->show();
        SetStartWithSystem(true);
    }
}

void TfmMain::SetIconFont(const QFont& font)
{
    App().IconFont = font;
}

void TfmMain::DrawTrayIcon()
{
    const AppState& app = App();
    const auto paint = [&app](qreal ratio) {
        return PaintTrayIcon(app.CurrentTemp, app.IconFont, ToQColor(app.Values.IconTextColor),
                             ToQColor(app.Values.IconBackColor), ratio);
    };
    IconBitmap = paint(icTemp->DevicePixelRatio());
    // StatusNotifier hosts pick the size they draw; 16 and 32 pixels cover usual panels.
    icTemp->SetPicture(IconBitmap, {paint(1), paint(2)});
    icTemp->SetToolTip(TrayToolTip());
}

TTrayToolTip TfmMain::TrayToolTip() const
{
    const TfmHint* hint = Windows().fmHint;
    const TCityInfo* city = hint ? hint->SelectedCity() : nullptr;
    const QString name = city ? QString::fromLocal8Bit(city->City.c_str()) : QString();
    return MakeTrayToolTip(App().AppTitle, name, App().CurrentTemp);
}

void TfmMain::aIconFontExecute()
{
    if (auto font = PickFont(this, App().IconFont, [this](const QFont& f) { dFontApply(f); }))
        dFontApply(*font);
}

void TfmMain::dFontApply(const QFont& font)
{
    SetIconFont(font);
    UpdateSpecFromFont(font, App().Values.IconFont);
    DrawTrayIcon();
}

void TfmMain::aIconTextColorExecute()
{
    if (auto c = PickColor(this, ToQColor(App().Values.IconTextColor))) {
        App().Values.IconTextColor = FromQColor(*c);
        App().Values.IconFont.Color = App().Values.IconTextColor;
        DrawTrayIcon();
    }
}

void TfmMain::aIconBackColorExecute()
{
    if (auto c = PickColor(this, ToQColor(App().Values.IconBackColor))) {
        App().Values.IconBackColor = FromQColor(*c);
        DrawTrayIcon();
    }
}

void TfmMain::aHintFontExecute()
{
    if (auto font = PickFont(this, App().HintFont, [this](const QFont& f) { dFontHintApply(f); }))
        dFontHintApply(*font);
}

void TfmMain::dFontHintApply(const QFont& font)
{
    // The hint font is kept plain; the window makes its own labels bold.
    QFont plain = font;
    plain.setBold(false);
    plain.setItalic(false);
    plain.setUnderline(false);
    plain.setStrikeOut(false);
    App().HintFont = plain;
    UpdateSpecFromFont(plain, App().Values.HintFont);
    if (TfmHint* hint = Windows().fmHint)
        hint->ApplyLook();
}

void TfmMain::aHintColorExecute(TColor& color)
{
    if (auto c = PickColor(this, ToQColor(color))) {
        color = FromQColor(*c);
        App().Values.HintFont.Color = App().Values.HintTextColor;
        if (TfmHint* hint = Windows().fmHint)
            hint->ApplyLook();
    }
}

void TfmMain::aCloseExecute()
{
    ExitRequested = true;
    if (TfmHint* hint = Windows().fmHint)
        hint->close();
    // Not quit(): that first asks every window to close and gives up as soon as one refuses,
    // and this window refuses (closing it only hides it). exit() leaves every event loop,
    // a modal box's or a running search's included, and keeps new ones from starting; the
    // settings are saved once the main loop has returned.
    QCoreApplication::exit(0);
}

void TfmMain::StartUpRefresh()
{
    TfmHint* hint = Windows().fmHint;
    if (!App().Values.RefreshOnStart || !hint)
        return;
    if (TCityInfo* city = hint->SelectedCity()) {
        DownloadForecast(*city);
        tmStart->start();
    }
}

void TfmMain::RefreshAfterWake()
{
    // Back from sleep the forecast is as old as the sleep was long: refresh as at start,
    // retrying until the network is back.
    BeginRefreshRound();
    ForecastReceived = false;
    StartRefresh = App().Values.RefreshOnStart;
    StartUpRefresh();
}

void TfmMain::RefreshAll()
{
    BeginRefreshRound();
    const std::size_t count = App().CityInfos.Count();
    for (std::size_t i = 0; i < count; ++i)
        DownloadForecast(App().CityInfos[i]);
}

void TfmMain::tmStartTimer()
{
    TfmHint* hint = Windows().fmHint;
    TCityInfo* city = hint ? hint->SelectedCity() : nullptr;
    if (!StartRefresh || ForecastReceived || !city) {
        tmStart->stop();
        return;
    }
    tmStart->stop();
    DownloadForecast(*city);
    if (StartRefresh && !ForecastReceived && hint->SelectedCity())
        tmStart->start();
}

void TfmMain::tmRefreshTempTimer()
{
    if (aRefreshTemp->isChecked() && App().Values.RefreshTempPeriod != App().Values.RefreshPeriod)
        DownloadCurrent();
}

void TfmMain::aRefreshPeriodExecute(int minutes)
{
    App().Values.RefreshPeriod = minutes;
    // A changed interval restarts the countdown; the same one leaves it running.
    if (tmRefresh->interval() != minutes * 60000) {
        const bool active = tmRefresh->isActive();
        tmRefresh->setInterval(minutes * 60000);
        if (active)
            tmRefresh->start();
    }
}

void TfmMain::aRefreshOnStartExecute()
{
    App().Values.RefreshOnStart = aRefreshOnStart->isChecked();
    if (tmStart->isActive() && !App().Values.RefreshOnStart)
        tmStart->stop();
}

void TfmMain::aRefreshTempExecute()
{
    App().Values.RefreshTempPeriod = aRefreshTemp->isChecked() ? 30 : 10080;
    if (tmRefreshTemp->interval() != App().Values.RefreshTempPeriod * 60000)
        tmRefreshTemp->setInterval(App().Values.RefreshTempPeriod * 60000);
    if (!aRefreshTemp->isChecked())
        tmRefreshTemp->stop();
    else if (!tmRefreshTemp->isActive())
        tmRefreshTemp->start();
}

void TfmMain::aRefreshCurrentExecute()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    BeginRefreshRound();
    // A LastCity past the end of the list (a hand-edited file) refreshes nothing.
    if (TCityInfo* city = App().CityInfos.At(App().Values.LastCity))
        DownloadForecast(*city);
    QApplication::restoreOverrideCursor();
}

void TfmMain::aRefreshAllExecute()
{
    // Busy only while the downloads are started, not while they run.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    RefreshAll();
    QApplication::restoreOverrideCursor();
}

void TfmMain::aSettingsExecute()
{
    show();
    raise();
    activateWindow();
}

void TfmMain::aSettingFormExecute()
{
    TfmSettings* settings = Windows().fmSettings;
    settings->show();
    settings->raise();
    settings->activateWindow();
}

void TfmMain::aAboutExecute()
{
    Windows().fmAbout->exec();
}

void TfmMain::aHelpExecute()
{
    ShowHelpTopic(QStringLiteral("About.html"));
}

bool TfmMain::ShowHelpTopic(const QString& topic)
{
    const QString folder = App().HelpFile;
    // Topics are named as in the old compiled help ("Forecast"); the pages are HTML files.
    const QString page = topic.contains('.') ? topic : topic + QStringLiteral(".html");
    const QString path = folder.isEmpty() ? QString() : QDir(folder).filePath(page);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        ShowMessage(QMessageBox::Warning, App().AppTitle,
                    QString::fromStdString(Lang("sEHelpNotFound", "Справка не найдена:")) +
                        QStringLiteral("\n") + (path.isEmpty() ? folder : path));
        return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TfmMain::icTempMouseEnter()
{
    App().OverTrayIcon = true;
    TfmHint* hint = Windows().fmHint;
    if (!hint->isVisible())
        hint->TimerShow->start();
}

void TfmMain::icTempMouseExit()
{
    App().OverTrayIcon = false;
    TfmHint* hint = Windows().fmHint;
    if (hint->isVisible())
        hint->TimerHide->start();
    else
        hint->TimerShow->stop();
}

void TfmMain::icTempMouseDown(Qt::MouseButton button)
{
    if (button != Qt::RightButton)
        return;
    App().OverTrayIcon = false;
    TfmHint* hint = Windows().fmHint;
    hint->TimerShow->stop();
    hint->TimerHide->stop();
    if (hint->isVisible())
        hint->LockBtnClick();
}

void TfmMain::icTempDblClick()
{
    App().OverTrayIcon = true;
    TfmHint* hint = Windows().fmHint;
    if (hint->isVisible()) {
        hint->CloseBtnClick();
        hint->TimerShow->stop();
        hint->TimerHide->stop();
        hint->hide();
        return;
    }
    hint->MoveToAnchor();
    hint->LockBtnClick();
    hint->TimerShow->stop();
    hint->TimerHide->stop();
    hint->show();
    // Showing unlocks; a window opened by a click stays until the next click or its
    // close button, so it is locked again.
    hint->LockBtnClick();
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event)
{
    // A quit request from anywhere (the session manager's, for one) leaves through Exit. The
    // request goes on to the other windows that watch for it; whether the toolkit's own
    // handling then gives up no longer matters.
    if (watched == qApp && event->type() == QEvent::Quit)
        aCloseExecute();
    return QWidget::eventFilter(watched, event);
}

void TfmMain::closeEvent(QCloseEvent* event)
{
    // Closing the city list only hides it.
    event->ignore();
    hide();
}

bool ShowHelpOnF1(const QKeyEvent* event, const QString& topic)
{
    if (event->key() != Qt::Key_F1)
        return false;
    if (TfmMain* main = Windows().fmMain)
        main->ShowHelpTopic(topic);
    return true;
}

} // namespace nimbrel
