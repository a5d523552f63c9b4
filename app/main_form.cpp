#include "app/main_form.h"

#include "app/desktop/start_with_system.h"
#include "app/desktop/wake_watch.h"
#include "app/download/downloads.h"
#include "app/language_handlers.h"
#include "app/look_dialogs.h"
#include "app/refresh_timers.h"
#include "app/tray/tray_icon.h"
#include "app/tray/tray_icon_painter.h"
#include "app/warning_watch.h"
#include "app/windows.h"
#include "city_windows/city_list_window.h"
#include "dialogs/about_window.h"
#include "dialogs/greet_window.h"
#include "forecast_window/forecast_window.h"
#include "lang/program_texts.h"
#include "settings_window/settings_dialog.h"
#include "window_kit/app_state.h"
#include "window_kit/fonts.h"
#include "window_kit/message_box.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

namespace nimbrel {

TfmMain::TfmMain(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Прогнозируемые города"));
    resize(422, 256);
    CreateTrayIcon();
    qApp->installEventFilter(this);
}

void TfmMain::CreateControls()
{
    if (Face)
        return;
    Face = new TCityListFace(this);
    CreateCommands();
    Timers = new TRefreshTimers(
        this,
        [] {
            TfmHint* hint = Windows().fmHint;
            return hint ? hint->SelectedCity() : nullptr;
        },
        [this] { return aRefreshTemp->isChecked(); });
    CreatePopupMenu();
    Language = new TLanguageHandlers(this);
    Warnings = new TWarningWatch(this, [] {
        TfmHint* hint = Windows().fmHint;
        return hint ? hint->SelectedCity() : nullptr;
    });
    FirstCity = new TFirstCityLookup(this, Face);
}

void TfmMain::CreateCommands()
{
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
}

void TfmMain::CreatePopupMenu()
{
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

    icTemp->setContextMenu(pmMain);
    // A menu a tray host opens itself (StatusNotifier) says nothing of the press before it.
    connect(pmMain, &QMenu::aboutToShow, this, [this] {
        if (icTemp->isVisible() && !icTemp->Embedded() && !Windows().fmHint->underMouse())
            icTempMouseDown(Qt::RightButton);
    });
}

void TfmMain::CreateTrayIcon()
{
    icTemp = new TTrayIcon(this);
    icTemp->setObjectName(QStringLiteral("icTemp"));
    connect(icTemp, &TTrayIcon::MouseEnter, this, &TfmMain::icTempMouseEnter);
    connect(icTemp, &TTrayIcon::MouseExit, this, &TfmMain::icTempMouseExit);
    connect(icTemp, &TTrayIcon::MouseDown, this, &TfmMain::icTempMouseDown);
    // icTempDblClick handles the single click, its name notwithstanding.
    connect(icTemp, &TTrayIcon::Click, this, &TfmMain::icTempDblClick);
}

QAction* TfmMain::MakeAction(const char* name, const QString& caption)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

void TfmMain::FormCreate()
{
    ShowIconFirst();
    StartAfterIcon();
}

void TfmMain::ShowIconFirst()
{
    AppState& app = App();
    IconBitmap = QImage(16, 16, QImage::Format_RGB555);
    SetIconFont(app.IconFont);
    // The forecast window, made later, shows the chosen city's kept forecast and with it
    // this temperature; the icon has it from the start.
    if (TCityInfo* city = ChosenCity(); city && TfmHint::HoldsForecast(*city))
        TfmHint::TakeTemperature(*city, city->XML);
    DrawTrayIcon();
    ShowTrayIcon();
}

void TfmMain::StartAfterIcon()
{
    AppState& app = App();
    Face->FillSites(app.Values.LastSite);
    ShowRefreshChoices();
    Timers->SetUpFromSettings();
    LoadLanguageOrBuiltInTexts();
    // The forecast window has chosen its city and read its kept forecast by now.
    DrawTrayIcon();
    if (TfmHint* hint = Windows().fmHint)
        hint->ApplyLook();
    ShowVersionInAbout();
    app.SearchInProgress = false;
    Timers->StartUpRefresh();
    Timers->StartRunning();
    Warnings->Start();
    WatchForWake();
    FindFirstCity();
    GreetOnFirstRun();
}

void TfmMain::FindFirstCity()
{
    // Only a first run's file: a person who removed every city keeps the empty list.
    if (App().FirstRunFile && App().CityInfos.Count() == 0)
        FirstCity->Start(TFirstCityLookup::SystemZoneSources());
}

void TfmMain::CheckRefreshPeriod(int minutes)
{
    switch (minutes) {
    case 30:
        aRefreshPeriod1->setChecked(true);
        break;
    case 120:
        aRefreshPeriod2->setChecked(true);
        break;
    case 360:
        aRefreshPeriod3->setChecked(true);
        break;
    default:
        aRefreshPeriod0->setChecked(true);
        break;
    }
}

void TfmMain::ShowRefreshChoices()
{
    const Settings& s = App().Values;
    CheckRefreshPeriod(s.RefreshPeriod);
    aRefreshTemp->setChecked(s.RefreshTempPeriod == 30);
    aRefreshOnStart->setChecked(s.RefreshOnStart);
}

void TfmMain::LoadLanguageOrBuiltInTexts()
{
    // The after-load step refills the forecast window's cities. Without a language the
    // program goes on with its built-in texts.
    if (!Language->LoadLanguageAtStart())
        if (TfmHint* hint = Windows().fmHint)
            hint->FillCityCombo();
}

void TfmMain::ShowVersionInAbout()
{
    const AppState& app = App();
    if (TfmAbout* about = Windows().fmAbout)
        about->lbAppVersion->setText(
            QStringLiteral("%1.%2").arg(app.AppVersion / 10).arg(app.AppVersion % 10));
}

void TfmMain::ShowTrayIcon()
{
    App().OverTrayIcon = false;
    icTemp->show();
}

void TfmMain::WatchForWake()
{
    if (WakeWatch)
        return;
    WakeWatch = new TWakeWatch(this);
    connect(WakeWatch, &TWakeWatch::Woken, Timers, &TRefreshTimers::RefreshAfterWake);
}

void TfmMain::GreetOnFirstRun()
{
    // Start with the system until the greeting is dismissed.
    if (!App().Values.FirstRun)
        return;
    if (TfmGreet* greet = Windows().fmGreet)
        greet->show();
    SetStartWithSystem(true);
}

void TfmMain::SetIconFont(const QFont& font)
{
    App().IconFont = font;
}

void TfmMain::DrawTrayIcon()
{
    const AppState& app = App();
    const int level = Warnings ? Warnings->MarkLevel() : 0;
    const QColor mark = level ? QColor::fromRgb(WarningRgb(level)) : QColor();
    const QString shown = ShownTemperature();
    const auto paint = [&app, &mark, &shown](qreal ratio) {
        return PaintTrayIcon(shown.isEmpty() ? NoTemperatureMark() : shown, app.IconFont,
                             ToQColor(app.Values.IconTextColor), ToQColor(app.Values.IconBackColor),
                             ratio, mark);
    };
    IconBitmap = paint(icTemp->DevicePixelRatio());
    // StatusNotifier hosts pick the size they draw; 16 and 32 pixels cover usual panels.
    icTemp->SetPicture(IconBitmap, {paint(1), paint(2)});
    icTemp->SetToolTip(TrayToolTip());
}

TCityInfo* TfmMain::ChosenCity() const
{
    // Before the forecast window is made: the city it will choose.
    const TfmHint* hint = Windows().fmHint;
    return hint ? hint->SelectedCity() : App().CityInfos.At(App().Values.LastCity);
}

TTrayToolTip TfmMain::TrayToolTip() const
{
    const TCityInfo* city = ChosenCity();
    const QString name = city ? QString::fromLocal8Bit(city->City.c_str()) : QString();
    return MakeTrayToolTip(App().AppTitle, name, ShownTemperature());
}

QString TfmMain::ShownTemperature() const
{
    // Without a chosen city no temperature is anybody's.
    return ChosenCity() ? App().CurrentTemp : QString();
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

void TfmMain::aRefreshPeriodExecute(int minutes)
{
    Timers->SetRefreshPeriod(minutes);
}

void TfmMain::aRefreshOnStartExecute()
{
    Timers->SetRefreshOnStart(aRefreshOnStart->isChecked());
}

void TfmMain::aRefreshTempExecute()
{
    Timers->SetTempRefresh(aRefreshTemp->isChecked());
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
    Timers->RefreshAll();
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
    const QString folder = App().HelpFolder;
    // Topics are named as in the old compiled help ("Forecast"); the pages are HTML files.
    const QString page = topic.contains('.') ? topic : topic + QStringLiteral(".html");
    QString path = folder.isEmpty() ? QString() : QDir(folder).filePath(page);
    // A language whose help lacks this page shows the program's own (English) page.
    if (!path.isEmpty() && !QFileInfo::exists(path)) {
        const QString own = QDir(App().DataPath + QStringLiteral("Help")).filePath(page);
        if (QFileInfo::exists(own))
            path = own;
    }
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        ShowMessage(QMessageBox::Warning, App().AppTitle,
                    QString::fromStdString(Lang("sEHelpNotFound", "Справка не найдена:")) +
                        QStringLiteral("\n") + (path.isEmpty() ? folder : path));
        return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

TfmHint* TfmMain::Hint()
{
    CompleteStart();
    return Windows().fmHint;
}

void TfmMain::icTempMouseEnter()
{
    App().OverTrayIcon = true;
    TfmHint* hint = Hint();
    if (!hint->isVisible())
        hint->TimerShow->start();
}

void TfmMain::icTempMouseExit()
{
    App().OverTrayIcon = false;
    TfmHint* hint = Hint();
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
    TfmHint* hint = Hint();
    hint->TimerShow->stop();
    hint->TimerHide->stop();
    if (hint->isVisible())
        hint->LockBtnClick();
}

void TfmMain::icTempDblClick()
{
    App().OverTrayIcon = true;
    TfmHint* hint = Hint();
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

} // namespace nimbrel
