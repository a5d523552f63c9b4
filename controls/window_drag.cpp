#include "controls/window_drag.h"

#include <QMouseEvent>
#include <QWidget>

namespace nimbrel {

TWindowDrag::TWindowDrag(QWidget* window) : QObject(window), m_window(window) {}

void TWindowDrag::Bind(QWidget* control)
{
    control->installEventFilter(this);
}

bool TWindowDrag::eventFilter(QObject* watched, QEvent* event)
{
    auto* control = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPoint at = mouse->position().toPoint();
        m_grab = control == m_window ? at : control->mapTo(m_window, at);
        m_dragging = true;
        return true;
    }
    case QEvent::MouseMove:
        if (!m_dragging)
            return false;
        m_window->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_grab);
        return true;
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            return false;
        m_dragging = false;
        return true;
    default:
        return false;
    }
}

} // namespace nimbrel
