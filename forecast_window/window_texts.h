#pragma once

#include "forecast/forecast_model.h"

namespace nimbrel {

// Day and month names and the time separator of the user's locale, before the language
// file's names are put over them.
TDateNames UserLocaleDateNames();

// The names the window's own dates (the empty views) are written with: the language's names
// over the locale's, as a reading puts them. Writing an empty view adds nothing to the
// language's file.
TDateNames WindowDateNames();

} // namespace nimbrel
