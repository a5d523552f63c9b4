#pragma once

namespace nimbrel {

struct ProgramWindows;

// The windows never call each other: each emits signals and offers a small interface, and
// these connect them, once, right after the windows are created.
void ConnectForecastWindows(ProgramWindows& windows);
void ConnectCityWindows(ProgramWindows& windows);

} // namespace nimbrel
