#pragma once

#include "forecast/forecast_model.h"

namespace nimbrel {

// Day and month names and the time separator of the user's locale, before the language
// file's names are put over them.
TDateNames UserLocaleDateNames();

// The names the window's own dates (the empty views) are written with: the locale's until
// a reading has run, then those of the last reading, which puts the language's names over
// the locale's. Writing an empty view asks the language for nothing.
const TDateNames& WindowDateNames();
// A reading is about to run: the names become the language's. Returns the locale's names
// they were made from, which the readers take as they are.
TDateNames RenewWindowDateNames();

} // namespace nimbrel
