#include "app/windows.h"

#include "app/main_form.h"
#include "app/window_wiring.h"
#include "city_windows/find_city_window.h"
#include "dialogs/about_window.h"
#include "dialogs/greet_window.h"
#include "forecast_window/forecast_window.h"
#include "forecast_window/hour_pick.h"
#include "forecast_window/warning_window.h"
#include "settings_window/settings_dialog.h"

namespace nimbrel {

ProgramWindows& Windows()
{
    static ProgramWindows windows;
    return windows;
}

void CreateMainWindow()
{
    Windows().fmMain = new TfmMain;
}

void CreateOtherWindows()
{
    ProgramWindows& w = Windows();
    w.fmHint = new TfmHint;
    w.fmGreet = new TfmGreet;
    w.fmSettings = new TfmSettings;
    w.fmFindCity = new TfmFindCity;
    w.fmAbout = new TfmAbout;
    w.fmHourPick = new TfmHourPick;
    w.fmWarning = new TfmWarning;
    w.fmMain->CreateControls();
    ConnectForecastWindows(w);
    ConnectCityWindows(w);
}

void CreateWindows()
{
    CreateMainWindow();
    CreateOtherWindows();
}

void CompleteStart()
{
    ProgramWindows& w = Windows();
    if (!w.fmMain || w.fmHint)
        return;
    CreateOtherWindows();
    w.fmMain->StartAfterIcon();
}

void DestroyWindows()
{
    ProgramWindows& w = Windows();
    // Reverse order: the main form still refers to the others while it goes.
    delete w.fmMain;
    delete w.fmWarning;
    delete w.fmHourPick;
    delete w.fmAbout;
    delete w.fmFindCity;
    delete w.fmSettings;
    delete w.fmGreet;
    delete w.fmHint;
    w = ProgramWindows{};
}

} // namespace nimbrel
