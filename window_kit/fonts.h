#pragma once

#include "cities/settings/settings.h"

#include <QColor>
#include <QFont>

namespace nimbrel {

// The settings and language files name Windows faces ("Small Fonts", "Tahoma",
// "MS Sans Serif"); they keep those names and draw with the nearest installed face.
void InstallFontSubstitutes();

QFont FontFromSpec(const FontSpec& spec);
// Face, size and style from the font; character set and height stay as they were,
// since Qt has no such notions and the file keeps them for other readers.
void UpdateSpecFromFont(const QFont& font, FontSpec& spec, bool keepStyle = true);

QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);

} // namespace nimbrel
