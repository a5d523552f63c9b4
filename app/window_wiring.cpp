#include "app/window_wiring.h"

#include "app/city_search_client.h"
#include "app/desktop/desktop_notifier.h"
#include "window_kit/app_state.h"
#include "app/desktop/geoclue_locator.h"
#include "app/desktop/start_with_system.h"
#include "app/download/downloads.h"
#include "app/language_handlers.h"
#include "app/main_form.h"
#include "app/refresh_timers.h"
#include "app/tray/tray_icon.h"
#include "app/warning_watch.h"
#include "app/windows.h"
#include "base/error_log.h"
#include "city_windows/city_list_window.h"
#include "city_windows/find_city_window.h"
#include "dialogs/about_window.h"
#include "dialogs/greet_window.h"
#include "forecast_window/forecast_window.h"
#include "forecast_window/hour_pick.h"
#include "forecast_window/warning_window.h"
#include "base/error_log.h"
#include "lang/mc_lang.h"
#include "lang/program_texts.h"
#include "settings_window/settings_dialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>

namespace nimbrel {

namespace {

// What the forecast window and the hour choice ask for: hourly downloads and the choice.
void ConnectHourlyView(TfmHint* hint, TfmHourPick* pick)
{
    QObject::connect(hint, &TfmHint::HourlyWanted, hint,
                     [](TCityInfo& city, const QString& day, const QString& hour) {
                         DownloadHourly(city, day, hour);
                     });
    QObject::connect(hint, &TfmHint::HourChoiceWanted, pick, &TfmHourPick::Ask);
    QObject::connect(pick, &TfmHourPick::HourChosen, hint, &TfmHint::RequestHoursFrom);
}

// The tray icon shows the chosen city's temperature in the settings' colours.
void ConnectTrayIconRedraws(TfmMain* main, TfmHint* hint, TfmGreet* greet)
{
    QObject::connect(hint, &TfmHint::CurrentTempChanged, main, &TfmMain::DrawTrayIcon);
    QObject::connect(hint, &TfmHint::ChosenCityChanged, main, &TfmMain::DrawTrayIcon);
    QObject::connect(greet, &TfmGreet::IconColorChanged, main, &TfmMain::DrawTrayIcon);
}

void ConnectHelpKeys(TfmMain* main, TfmHint* hint, TfmHourPick* pick, TfmAbout* about)
{
    QObject::connect(hint, &TfmHint::HelpWanted, main, &TfmMain::ShowHelpTopic);
    QObject::connect(pick, &TfmHourPick::HelpWanted, main, &TfmMain::ShowHelpTopic);
    QObject::connect(about, &TfmAbout::HelpWanted, main, &TfmMain::ShowHelpTopic);
}

// A finished download ends the start-up retries when it brings a daily forecast, and shows
// in the forecast window when its city is the one on display.
void ConnectDownloadReports(TfmMain* main, TfmHint* hint)
{
    TDownloadReports* reports = &DownloadReports();
    QObject::connect(reports, &TDownloadReports::DocumentReceived, main,
                     [main](TCityInfo&, DownloadKind kind, const std::string&) {
                         if (kind == DownloadKind::Daily)
                             main->Timers->ForecastReceived = true;
                     });
    QObject::connect(reports, &TDownloadReports::DocumentReceived, hint,
                     [hint](TCityInfo& city, DownloadKind kind, const std::string& document) {
                         if (hint->SelectedCity() != &city)
                             return;
                         switch (kind) {
                         case DownloadKind::Daily:
                             hint->ShowDaily(city, document);
                             hint->ShowCurrentTemperature(city, document);
                             break;
                         case DownloadKind::Current:
                             hint->ShowCurrentTemperature(city, document);
                             break;
                         case DownloadKind::Hourly:
                             hint->ShowHourly(city, document);
                             break;
                         }
                     });
}

// Warnings and rain soon: told through the desktop's notifications (the tray's balloon where
// there are none), shown in the forecast window's strip and as the tray icon's mark.
void ConnectWarnings(TfmMain* main, TfmHint* hint, TfmWarning* details)
{
    TWarningWatch* watch = main->Warnings;
    auto* notifier = new TDesktopNotifier(main);
    const auto openForecast = [hint] {
        hint->WmUser();
        hint->activateWindow();
    };
    QObject::connect(watch, &TWarningWatch::TellWanted, notifier,
                     [notifier](const QString& summary, const QString& body, int urgency) {
                         notifier->Notify(summary, body,
                                          static_cast<TDesktopNotifier::Urgency>(urgency),
                                          QString::fromStdString(
                                              Lang("sWarnOpen", "Открыть прогноз")));
                     });
    QObject::connect(notifier, &TDesktopNotifier::Failed, notifier, [](const QString& reason) {
        WriteErrorLog(App().LogPath8(),
                      "Notification not taken by the desktop, shown by the tray instead: " +
                          reason.toStdString());
    });
    QObject::connect(notifier, &TDesktopNotifier::BalloonWanted, main->icTemp,
                     &TTrayIcon::ShowMessage);
    QObject::connect(notifier, &TDesktopNotifier::OpenWanted, hint, openForecast);
    QObject::connect(main->icTemp, &TTrayIcon::MessageClicked, hint, openForecast);

    const auto showChosen = [hint, watch, main] {
        hint->ShowWarnings(watch->For(hint->SelectedCity()));
        main->DrawTrayIcon();
    };
    QObject::connect(watch, &TWarningWatch::WarningsChanged, hint, showChosen);
    QObject::connect(hint, &TfmHint::ChosenCityChanged, watch, [watch, showChosen] {
        showChosen();
        watch->FetchRain();
    });
    QObject::connect(main->Timers, &TRefreshTimers::RoundStarted, watch,
                     &TWarningWatch::FetchRound);
    QObject::connect(hint, &TfmHint::WarningDetailsWanted, details, [hint, watch, details] {
        const TCityInfo* city = hint->SelectedCity();
        if (!city)
            return;
        details->ShowWarnings(QString::fromLocal8Bit(city->City.c_str()), watch->For(city),
                              watch->SourcesFor(city));
    });
}

} // namespace

// The forecast window, the hour choice, the greeting and About, and what the downloads
// report to them.
void ConnectForecastWindows(ProgramWindows& windows)
{
    ConnectDownloadReports(windows.fmMain, windows.fmHint);
    ConnectHourlyView(windows.fmHint, windows.fmHourPick);
    ConnectTrayIconRedraws(windows.fmMain, windows.fmHint, windows.fmGreet);
    ConnectHelpKeys(windows.fmMain, windows.fmHint, windows.fmHourPick, windows.fmAbout);
    if (windows.fmWarning)
        ConnectWarnings(windows.fmMain, windows.fmHint, windows.fmWarning);
    // A right click on the forecast window opens the tray icon's menu.
    windows.fmHint->SetPopupMenu(windows.fmMain->pmMain);
}

namespace {

// A city new to the forecast cities at `index` becomes the chosen one and is downloaded.
void ChooseAddedCity(TCityListFace* face, TfmHint* hint, int index)
{
    face->cbSiteChange();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The refilled list chooses it: the window waits for its forecast, the tray names it.
    App().Values.LastCity = index;
    if (hint)
        hint->FillCityCombo();
    if (TCityInfo* city = App().CityInfos.At(index))
        DownloadForecast(*city);
    QApplication::restoreOverrideCursor();
}

void ConnectCitySearch(TfmMain* main, TfmFindCity* find, TfmHint* hint)
{
    TCityListFace* face = main->Face;
    find->SetSearchClient(std::make_unique<ProgramSearchClient>(face));
    QObject::connect(face, &TCityListFace::SearchRequested, find, &TfmFindCity::ShowForSearch);
    QObject::connect(find, &TfmFindCity::CityAdded, main,
                     [face, hint](int index) { ChooseAddedCity(face, hint, index); });
    if (hint)
        QObject::connect(hint, &TfmHint::AddCityWanted, find, &TfmFindCity::ShowForSearch);

    // "Find my place": the position from the desktop, its nearest place from the service.
    auto* locator = new TGeoClueLocator(find);
    find->SetPlaceFinding(&TGeoClueLocator::Available);
    QObject::connect(find, &TfmFindCity::PlaceWanted, locator, &TGeoClueLocator::Locate);
    QObject::connect(locator, &TGeoClueLocator::Located, find, &TfmFindCity::PlaceLocated);
    QObject::connect(locator, &TGeoClueLocator::Failed, find, [find](const QString& reason) {
        WriteErrorLog(App().LogPath8(), "The position is unknown: " + reason.toStdString());
        find->PlaceUnknown();
    });
}

// A first run's city: awaited in the forecast window, then added, chosen and told in the
// greeting.
void ConnectFirstCity(TfmMain* main, TfmHint* hint, TfmGreet* greet)
{
    TFirstCityLookup* lookup = main->FirstCity;
    TCityListFace* face = main->Face;
    if (hint) {
        QObject::connect(lookup, &TFirstCityLookup::Looking, hint, &TfmHint::SetAwaitedPlace);
        QObject::connect(lookup, &TFirstCityLookup::NotFound, hint,
                         [hint] { hint->SetAwaitedPlace(QString()); });
    }
    QObject::connect(lookup, &TFirstCityLookup::Found, main,
                     [main, face, hint, greet](const FoundCity& f) {
                         CityList& cities = App().CityInfos;
                         // The person may have added a city meanwhile: theirs stays the chosen one.
                         if (hint)
                             hint->SetAwaitedPlace(QString());
                         if (cities.Count() != 0)
                             return;
                         TCityInfo& city = cities.AppendNew();
                         city.City = f.City;
                         city.Boundary = f.Boundary;
                         city.Link = f.Link;
                         city.Site = f.Site;
                         ChooseAddedCity(face, hint, static_cast<int>(cities.IndexOf(&city)));
                         main->Timers->RetryUntilForecast();
                         if (greet)
                             greet->ShowFirstCity(QString::fromLocal8Bit(city.City.c_str()));
                         SaveSettingsSoon();
                     });
    if (greet) {
        // The walk over the windows takes no city's name for a text of the language file.
        TLanguageHandlers* language = main->Language;
        QObject::connect(language, &TLanguageHandlers::LanguageLoading, greet,
                         [greet] { greet->lbFirstCity->clear(); });
        QObject::connect(language, &TLanguageHandlers::LanguageLoaded, greet,
                         [greet] { greet->ShowFirstCity(greet->FirstCity()); });
    }
}

void ConnectSettingsDialog(TfmMain* main, TfmSettings* settings, TfmHint* hint)
{
    settings->LinkCommands(main);
    settings->SetAutorunQuery(&StartsWithSystem);
    QObject::connect(settings, &TfmSettings::AutorunChosen, settings, &SetStartWithSystem);
    // The refresh choices go through the commands of the menu, which set the timers.
    QObject::connect(settings, &TfmSettings::RefreshPeriodChosen, main, [main](int minutes) {
        main->CheckRefreshPeriod(minutes);
        main->aRefreshPeriodExecute(minutes);
    });
    QObject::connect(settings, &TfmSettings::RefreshOnStartChosen, main, [main](bool on) {
        main->aRefreshOnStart->setChecked(on);
        main->aRefreshOnStartExecute();
    });
    QObject::connect(settings, &TfmSettings::RefreshTempChosen, main, [main](bool on) {
        main->aRefreshTemp->setChecked(on);
        main->aRefreshTempExecute();
    });
    QObject::connect(settings, &TfmSettings::WarningsChosen, main->Warnings,
                     &TWarningWatch::SettingsChanged);
    QObject::connect(settings, &TfmSettings::LookDefaultsRestored, main, [main, hint] {
        main->DrawTrayIcon();
        if (hint)
            hint->ApplyLook();
    });
    if (hint)
        // The chosen city's forecast is shown again, with the new pictures.
        QObject::connect(settings, &TfmSettings::PicturePackChanged, hint,
                         &TfmHint::ShowChosenCity);

    TLanguageHandlers* language = main->Language;
    QObject::connect(settings, &TfmSettings::LanguageChosen, language,
                     [language](QAction* item) { language->mcLang->SelectLangItem(item); });
    QObject::connect(language, &TLanguageHandlers::LanguageLoading, settings,
                     &TfmSettings::KeepChoicesOverLoad);
    QObject::connect(language, &TLanguageHandlers::LanguageLoaded, settings,
                     &TfmSettings::RestoreChoicesAfterLoad);
    QObject::connect(language, &TLanguageHandlers::LangListCleared, settings,
                     &TfmSettings::ClearLanguages);
    QObject::connect(language, &TLanguageHandlers::LangListItemLoaded, settings,
                     &TfmSettings::AddLanguage);
}

} // namespace

// The city list face, the city search and the settings dialog.
void ConnectCityWindows(ProgramWindows& windows)
{
    TfmMain* main = windows.fmMain;
    if (!main)
        return;
    if (windows.fmHint)
        QObject::connect(main->Face, &TCityListFace::CityInfosChanged, windows.fmHint,
                         &TfmHint::FillCityCombo);
    if (windows.fmFindCity)
        ConnectCitySearch(main, windows.fmFindCity, windows.fmHint);
    if (windows.fmSettings)
        ConnectSettingsDialog(main, windows.fmSettings, windows.fmHint);
    ConnectFirstCity(main, windows.fmHint, windows.fmGreet);
}

} // namespace nimbrel
