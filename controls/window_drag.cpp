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
    // The second press of a double click grabs as the first one did.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        return Grab(control, mouse->position().toPoint());
    }
    case QEvent::MouseMove:
        return Follow(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        return Release(control, mouse->button(), mouse->position().toPoint());
    }
    default:
        return false;
    }
}

bool TWindowDrag::Grab(QWidget* control, const QPoint& at)
{
    m_grab = control == m_window ? at : control->mapTo(m_window, at);
    m_dragging = true;
    m_moved = false;
    emit Grabbed();
    return true;
}

bool TWindowDrag::Follow(const QPoint& pointer)
{
    if (!m_dragging)
        return false;
    const QPoint target = pointer - m_grab;
    if (target != m_window->pos()) {
        m_window->move(target);
        m_moved = true;
    }
    return true;
}

bool TWindowDrag::Release(QWidget* control, Qt::MouseButton button, const QPoint& at)
{
    if (!m_dragging)
        return false;
    m_dragging = false;
    // The pointer is grabbed by the pressed control, so the release comes to it wherever
    // the pointer is: only one inside it is a click.
    if (button == Qt::LeftButton && !m_moved && control->rect().contains(at))
        emit Clicked(control);
    return true;
}

} // namespace nimbrel
