#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

namespace nimbrel {

// Drags a borderless window by the controls bound to it: a left press grabs the point
// under the pointer and the window follows so that point stays under it. Other buttons
// do nothing; controls not bound (links, buttons) never start a drag. A press and release
// that leave the window where it was are a click on the control.
class TWindowDrag : public QObject
{
    Q_OBJECT
public:
    explicit TWindowDrag(QWidget* window);

    void Bind(QWidget* control);

    bool Dragging() const { return m_dragging; }
    // In the window's coordinates.
    QPoint GrabPoint() const { return m_grab; }

signals:
    // A left press on a bound control took hold of the window.
    void Grabbed();
    // A left press and release on the same bound control, the window not moved between.
    void Clicked(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Grab(QWidget* control, const QPoint& at);
    bool Follow(const QPoint& pointer);
    bool Release(QWidget* control, Qt::MouseButton button, const QPoint& at);

    QWidget* m_window;
    bool m_dragging = false;
    bool m_moved = false;
    QPoint m_grab;
};

} // namespace nimbrel
