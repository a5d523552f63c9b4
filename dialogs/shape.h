#pragma once

#include <QColor>
#include <QWidget>

namespace nimbrel {

// A rectangle with a one-pixel outline and an optional fill; a shape one pixel high is a
// line. Without a fill the window's background shows through.
class TShape : public QWidget
{
    Q_OBJECT
public:
    TShape(QWidget* parent, const char* name, const QRect& geometry, const QColor& pen,
           const QColor& brush = QColor());

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_pen;
    QColor m_brush; // invalid: no fill
};

} // namespace nimbrel
