#include "app/tray/tray_icon_painter.h"

#include "window_kit/fonts.h"
#include "base/colours.h"

#include <QPainter>
#include <QPolygonF>

namespace nimbrel {

QString NoTemperatureMark()
{
    return QStringLiteral("\u2013");
}

QImage PaintTrayIcon(const QString& text, const QFont& font, const QColor& textColor,
                     const QColor& backColor, qreal devicePixelRatio, const QColor& markColor)
{
    const qreal ratio = devicePixelRatio > 1 ? devicePixelRatio : 1;
    const int side = qRound(16 * ratio);
    // Drawing happens at 5 bits a channel, so colours that differ only in their lowest
    // three bits give the same icon, as on the 15-bit bitmap users know.
    QImage image(side, side, QImage::Format_RGB555);
    image.setDotsPerMeterX(3780); // 96 dpi: point sizes come out as on a usual desktop
    image.setDotsPerMeterY(3780);
    // The painter works in the 16-pixel picture's units and draws at the device's.
    image.setDevicePixelRatio(ratio);
    image.fill(backColor);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(ToQColor(kIconFrameColor), 1));
        p.setBrush(Qt::NoBrush);
        if (ratio == 1) {
            p.drawRect(0, 0, 15, 15);
        } else {
            // A pen stroke straddles its line; the frame is one picture pixel inside the edge.
            const QColor navy = ToQColor(kIconFrameColor);
            p.fillRect(QRectF(0, 0, 16, 1), navy);
            p.fillRect(QRectF(0, 15, 16, 1), navy);
            p.fillRect(QRectF(0, 0, 1, 16), navy);
            p.fillRect(QRectF(15, 0, 1, 16), navy);
        }
        if (markColor.isValid()) {
            // Six picture pixels along the top and the right edge, inside the frame: digits
            // centred in 16 pixels start below its point, so they stay readable.
            const QPolygonF corner({QPointF(9, 1), QPointF(15, 1), QPointF(15, 7)});
            p.setPen(Qt::NoPen);
            p.setBrush(ToQColor(kIconFrameColor));
            p.drawPolygon(corner);
            p.setBrush(markColor);
            p.drawPolygon(QPolygonF({QPointF(10.5, 1), QPointF(15, 1), QPointF(15, 5.5)}));
            p.setBrush(Qt::NoBrush);
        }
        QFont crisp = font; // 16 pixels leave no room for blended edges
        crisp.setStyleStrategy(QFont::NoAntialias);
        // The same glyph placement whatever the platform plugin's default hinting is.
        crisp.setHintingPreference(QFont::PreferFullHinting);
        p.setFont(crisp);
        p.setPen(textColor);
        p.setClipRect(0, 0, 16, 16);
        // A text wider than the icon loses columns on both sides and stays centred.
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip,
                   text);
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace nimbrel
