#pragma once

#include <QPoint>
#include <QRect>
#include <optional>

namespace nimbrel {

// The screen's work area and the pointer, with overrides so tests never depend on the
// display they run on.
QRect WorkArea();
QPoint CursorPos();
void SetWorkAreaForTests(std::optional<QRect> area);
void SetCursorPosForTests(std::optional<QPoint> pos);

} // namespace nimbrel
