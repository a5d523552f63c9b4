#include "app/window_wiring.h"

#include "app/download/downloads.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "dialogs/about_window.h"
#include "dialogs/greet_window.h"
#include "forecast_window/forecast_window.h"
#include "forecast_window/hour_pick.h"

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

} // namespace

// The forecast window, the hour choice, the greeting and About.
void ConnectForecastWindows(ProgramWindows& windows)
{
    ConnectHourlyView(windows.fmHint, windows.fmHourPick);
    ConnectTrayIconRedraws(windows.fmMain, windows.fmHint, windows.fmGreet);
    ConnectHelpKeys(windows.fmMain, windows.fmHint, windows.fmHourPick, windows.fmAbout);
    // A right click on the forecast window opens the tray icon's menu.
    windows.fmHint->SetPopupMenu(windows.fmMain->pmMain);
}

// The city list face, the city search and the settings dialog.
void ConnectCityWindows(ProgramWindows& windows)
{
    (void)windows;
}

} // namespace nimbrel
