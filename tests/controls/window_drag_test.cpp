#include "controls/window_drag.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace nimbrel {
namespace {

// A borderless window with one bound label and one unbound.
struct DragWindow
{
    DragWindow()
    {
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setGeometry(200, 100, 300, 200);
        bound->setGeometry(20, 30, 80, 20);
        free->setGeometry(120, 30, 80, 20);
        drag->Bind(bound);
        window.show();
    }

    void Send(QWidget* to, QEvent::Type type, QPoint local, Qt::MouseButton button,
              Qt::MouseButtons held)
    {
        QMouseEvent e(type, local, to->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(to, &e);
    }

    QWidget window;
    QLabel* bound = new QLabel(&window);
    QLabel* free = new QLabel(&window);
    TWindowDrag* drag = new TWindowDrag(&window);
};

// Press, an optional move of the pointer, release: where the window goes and whether the
// press grabbed it and the whole was a click.
TEST(WindowDragTest, AClickIsAPressAndReleaseThatLeaveTheWindowInPlace)
{
    const struct
    {
        const char* what;
        QEvent::Type press;
        Qt::MouseButton button;
        QPoint moveBy;
        QPoint releaseAt;
        QPoint expectedMove;
        int grabs;
        int clicks;
    } cases[] = {
        {"left click", QEvent::MouseButtonPress, Qt::LeftButton, {}, {5, 5}, {}, 1, 1},
        {"second press of a double click",
         QEvent::MouseButtonDblClick,
         Qt::LeftButton,
         {},
         {5, 5},
         {},
         1,
         1},
        {"drag", QEvent::MouseButtonPress, Qt::LeftButton, {30, -20}, {5, 5}, {30, -20}, 1, 0},
        {"released outside", QEvent::MouseButtonPress, Qt::LeftButton, {}, {90, 5}, {}, 1, 0},
        {"right press", QEvent::MouseButtonPress, Qt::RightButton, {30, -20}, {5, 5}, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DragWindow w;
        QSignalSpy grabbed(w.drag, &TWindowDrag::Grabbed);
        QSignalSpy clicked(w.drag, &TWindowDrag::Clicked);
        const QPoint start = w.window.pos();
        const QPoint p(5, 5);
        w.Send(w.bound, c.press, p, c.button, c.button);
        if (!c.moveBy.isNull())
            w.Send(w.bound, QEvent::MouseMove, p + c.moveBy, Qt::NoButton, c.button);
        w.Send(w.bound, QEvent::MouseButtonRelease, c.releaseAt, c.button, Qt::NoButton);
        EXPECT_EQ(w.window.pos(), start + c.expectedMove);
        EXPECT_FALSE(w.drag->Dragging());
        EXPECT_EQ(grabbed.count(), c.grabs);
        ASSERT_EQ(clicked.count(), c.clicks);
        if (c.clicks) {
            EXPECT_EQ(clicked.at(0).at(0).value<QWidget*>(), w.bound);
        }
    }
}

TEST(WindowDragTest, TheGrabbedPointStaysUnderThePointerAndUnboundControlsDoNothing)
{
    DragWindow w;
    QSignalSpy grabbed(w.drag, &TWindowDrag::Grabbed);
    w.Send(w.free, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    w.Send(w.free, QEvent::MouseMove, {50, 50}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w.window.pos(), QPoint(200, 100));
    EXPECT_EQ(grabbed.count(), 0);

    w.Send(w.bound, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(w.drag->GrabPoint(), QPoint(25, 35)) << "in the window's coordinates";
    const QPoint screen = w.bound->mapToGlobal(QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(screen + QPoint(-7, 11)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.bound, &move);
    EXPECT_EQ(w.bound->mapToGlobal(QPoint(5, 5)), screen + QPoint(-7, 11));
}

} // namespace
} // namespace nimbrel
