#include "app/window_wiring.h"

#include "app/windows.h"

namespace nimbrel {

// The forecast window, the hour choice, the greeting and About.
void ConnectForecastWindows(ProgramWindows& windows)
{
    (void)windows;
}

// The city list face, the city search and the settings dialog.
void ConnectCityWindows(ProgramWindows& windows)
{
    (void)windows;
}

} // namespace nimbrel
