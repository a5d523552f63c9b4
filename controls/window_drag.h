#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

namespace nimbrel {

// Drags a borderless window by the controls bound to it: a left press grabs the point
// under the pointer and the window follows so that point stays under it. Other buttons
// do nothing; controls not bound (links, buttons) never start a drag.
class TWindowDrag : public QObject
{
    Q_OBJECT
public:
    explicit TWindowDrag(QWidget* window);

    void Bind(QWidget* control);

    bool Dragging() const { return m_dragging; }
    // In the window's coordinates.
    QPoint GrabPoint() const { return m_grab; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    bool m_dragging = false;
    QPoint m_grab;
};

} // namespace nimbrel
