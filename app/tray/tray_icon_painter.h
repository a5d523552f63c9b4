#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

namespace nimbrel {

// The tray icon's picture: 16 x 16 at 15-bit colour (5 bits a channel), background,
// navy 1-pixel frame and the text centred and clipped, every pixel opaque. At a device
// pixel ratio above 1 the picture has that many device pixels a side per logical pixel,
// drawn at that resolution (frame and text scaled, glyphs rendered at the larger size).
// What the icon shows while no temperature is known: a dash, drawn as the numbers are.
QString NoTemperatureMark();

// A valid markColor adds a warning's mark: a small triangle in the top right corner, under
// the text and outlined in the frame's navy, so that it shows on any background and the
// temperature stays whole.
QImage PaintTrayIcon(const QString& text, const QFont& font, const QColor& textColor,
                     const QColor& backColor, qreal devicePixelRatio = 1,
                     const QColor& markColor = QColor());

} // namespace nimbrel
