#include "dialogs/shape.h"

#include <QPainter>

namespace nimbrel {

TShape::TShape(QWidget* parent, const char* name, const QRect& geometry, const QColor& pen,
               const QColor& brush)
    : QWidget(parent), m_pen(pen), m_brush(brush)
{
    setObjectName(QString::fromLatin1(name));
    setGeometry(geometry);
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    if (m_brush.isValid())
        p.fillRect(r, m_brush);
    // Drawn as four edges so a shape one pixel high or wide is a clean line.
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), m_pen);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), m_pen);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), m_pen);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), m_pen);
}

} // namespace nimbrel
