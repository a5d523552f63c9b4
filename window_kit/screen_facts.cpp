#include "window_kit/screen_facts.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace nimbrel {

namespace {
std::optional<QRect> workAreaOverride;
std::optional<QPoint> cursorOverride;
} // namespace

QRect WorkArea()
{
    if (workAreaOverride)
        return *workAreaOverride;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return QRect(0, 0, 1024, 768);
}

QPoint CursorPos()
{
    return cursorOverride ? *cursorOverride : QCursor::pos();
}

void SetWorkAreaForTests(std::optional<QRect> area)
{
    workAreaOverride = area;
}

void SetCursorPosForTests(std::optional<QPoint> pos)
{
    cursorOverride = pos;
}

} // namespace nimbrel
