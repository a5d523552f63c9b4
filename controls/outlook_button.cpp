#include "controls/outlook_button.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace nimbrel {

void DrawTransparentBitmap(QPainter& painter, const QImage& bitmap, int x, int y,
                           const QColor& transparentColor)
{
    if (bitmap.isNull())
        return;
    QImage masked = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = transparentColor.rgba();
    for (int row = 0; row < masked.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(row));
        for (int column = 0; column < masked.width(); ++column)
            if (line[column] == key)
                line[column] = 0;
    }
    painter.drawImage(x, y, masked);
}

TOutlookBtn::TOutlookBtn(QWidget* parent)
    : QWidget(parent), m_font(QStringLiteral("MS Sans Serif"), 8)
{
    resize(30, 30);
    // Hover without a button held is what lights the flat styles.
    setMouseTracking(true);
}

QColor TOutlookBtn::TransparentColor() const
{
    if (m_transparentColor.isValid() || m_bitmap.isNull())
        return m_transparentColor;
    return QColor::fromRgba(m_bitmap.pixel(0, m_bitmap.height() - 1));
}

void TOutlookBtn::SetBitmap(const QImage& value)
{
    m_bitmap = value.isNull() ? QImage() : value.copy();
    update();
}

void TOutlookBtn::SetCaption(const QString& value)
{
    // Captions were limited to 43 characters; a longer one is cut rather than refused,
    // so a long language text still shows its beginning. A surrogate pair is not split.
    QString caption = value.left(kMaxCaption);
    if (caption.size() == kMaxCaption && value.size() > kMaxCaption &&
        caption.back().isHighSurrogate())
        caption.chop(1);
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void TOutlookBtn::SetStyle(BStyle value)
{
    if (value == m_style || value < bsNone || value > bsOutlook)
        return;
    m_style = value;
    update();
}

void TOutlookBtn::SetChecked(bool value)
{
    if (value == m_checked)
        return;
    m_checked = value;
    update();
}

void TOutlookBtn::SetFont(const QFont& value)
{
    m_font = value;
    update();
}

void TOutlookBtn::SetFontColor(const QColor& value)
{
    m_fontColor = value;
    update();
}

void TOutlookBtn::SetTransparentColor(const QColor& value)
{
    m_transparentColor = value;
    update();
}

void TOutlookBtn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    QColor textColor = m_fontColor;
    if (m_hot && m_style == bsOutlook) {
        painter.fillRect(rect(), pal.color(QPalette::Button));
        textColor = pal.color(QPalette::ButtonText);
    }

    const int th = QFontMetrics(m_font).height();
    const int shift = m_pressed ? 1 : 0;
    if (!m_bitmap.isNull()) {
        // Signed positions: a picture larger than the button is centred and cut, not lost.
        const int x = (width() - m_bitmap.width()) / 2;
        const int y = m_caption.isEmpty() ? (height() - m_bitmap.height()) / 2
                                          : (height() - m_bitmap.height() - th) / 2;
        m_pictureRect = QRect(x, y, m_bitmap.width(), m_bitmap.height());
        DrawTransparentBitmap(painter, m_bitmap, x + shift, y + shift, TransparentColor());
    }

    if (!m_caption.isEmpty()) {
        const int top =
            (m_bitmap.isNull() ? (height() - th) / 2 : m_pictureRect.bottom() + 1 + 3) + shift;
        const QRect textRect(QPoint(m_pressed ? 2 : 0, top), QPoint(width() - 1, top + th - 1));
        const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextExpandTabs;
        painter.setFont(m_font);
        if (m_checked) {
            painter.fillRect(painter.boundingRect(textRect, flags, m_caption) & textRect,
                             pal.color(QPalette::Button));
            textColor = pal.color(QPalette::ButtonText);
        }
        painter.setPen(textColor);
        painter.drawText(textRect, flags, m_caption);
    }

    PaintFrame(painter);
}

void TOutlookBtn::PaintFrame(QPainter& painter) const
{
    bool raised = false;
    bool sunken = false;
    switch (m_style) {
    case bsNormal:
        sunken = m_pressed;
        raised = !m_pressed;
        break;
    case bsMSOffice:
    case bsOutlook:
        sunken = m_pressed;
        raised = !m_pressed && m_hot;
        break;
    case bsNone:
        break;
    }
    if (!raised && !sunken)
        return;
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor topLeft = raised ? light : dark;
    const QColor bottomRight = raised ? dark : light;
    const int w = width();
    const int h = height();
    // The bottom-right colour also takes the top-right and bottom-left corner pixels.
    painter.fillRect(0, 0, 1, h - 1, topLeft);
    painter.fillRect(0, 0, w - 1, 1, topLeft);
    painter.fillRect(w - 1, 0, 1, h, bottomRight);
    painter.fillRect(0, h - 1, w, 1, bottomRight);
}

void TOutlookBtn::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hot = true;
    if (FollowsPointer())
        update();
}

void TOutlookBtn::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hot = false;
    if (FollowsPointer())
        update();
}

void TOutlookBtn::mouseMoveEvent(QMouseEvent* event)
{
    if (m_style != bsNone)
        m_hot = true;
    emit MouseMove(event->modifiers(), event->position().toPoint());
}

void TOutlookBtn::mousePressEvent(QMouseEvent* event)
{
    QPointer<TOutlookBtn> self(this);
    emit MouseDown(event->button(), event->modifiers(), event->position().toPoint());
    if (!self || event->button() != Qt::LeftButton)
        return;
    m_leftDown = true;
    m_pressed = true;
    update();
}

void TOutlookBtn::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const bool left = event->button() == Qt::LeftButton;
    const bool click = left && m_leftDown && rect().contains(pos);
    if (left)
        m_leftDown = false;
    // Handlers may hide or even delete the button (the lock and close buttons swap).
    QPointer<TOutlookBtn> self(this);
    emit MouseUp(event->button(), event->modifiers(), pos);
    if (!self)
        return;
    if (click) {
        emit Click();
        if (!self)
            return;
    }
    if (!left)
        return;
    m_hot = rect().contains(pos);
    m_pressed = false;
    update();
}

} // namespace nimbrel
