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

// The main form alone: it owns the tray icon, which the program shows before anything else.
void CreateMainWindow();
// The other windows in their fixed order, connected to the main form and to each other.
void CreateOtherWindows();
// Every window: the main form, then the others. Runs no start-up sequence.
void CreateWindows();
// What follows the icon at start: the other windows and the rest of the main form's
// start-up sequence. Runs once; later calls, and calls once all windows exist, do nothing.
void CompleteStart();
void DestroyWindows();

} // namespace nimbrel
