#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

namespace nimbrel {

// The tray icon's picture: 16 x 16 at 15-bit colour (5 bits a channel), background,
// navy 1-pixel frame and the text centred and clipped, every pixel opaque.
QImage PaintTrayIcon(const QString& text, const QFont& font, const QColor& textColor,
                     const QColor& backColor);

} // namespace nimbrel
