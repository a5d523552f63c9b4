#pragma once

#include "forecast/forecast_model.h"

#include <QString>

namespace nimbrel {

class LangLookup;

// The language texts the forecast windows read. The built-in texts until a language
// engine is installed here.
const LangLookup& WindowLang();
void SetWindowLang(const LangLookup* lang);
QString WindowText(const char* key, const char* builtIn);

// Day and month names and the time separator of the user's locale, before the language
// file's names are put over them.
TDateNames UserLocaleDateNames();

// The names the window's own dates are written with: the locale's, then the language's.
TDateNames WindowDateNames();

} // namespace nimbrel
