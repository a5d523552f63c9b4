#pragma once

namespace nimbrel {

class TfmHint;
class TfmGreet;
class TfmSettings;
class TfmFindCity;
class TfmAbout;
class TfmHourPick;
class TfmWarning;
class TfmMain;

// The program's windows, each created once at start and living until exit.
struct ProgramWindows
{
    TfmHint* fmHint = nullptr;
    TfmGreet* fmGreet = nullptr;
    TfmSettings* fmSettings = nullptr;
    TfmFindCity* fmFindCity = nullptr;
    TfmAbout* fmAbout = nullptr;
    TfmHourPick* fmHourPick = nullptr;
    TfmWarning* fmWarning = nullptr;
    TfmMain* fmMain = nullptr;
};

ProgramWindows& Windows();

// Creates the windows in their fixed order: the forecast window first (the main window),
// the main form last, whose start-up sequence works on the others. Does not run it.
void CreateWindows();
void DestroyWindows();

} // namespace nimbrel
