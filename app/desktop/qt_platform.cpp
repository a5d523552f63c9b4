#include "app/desktop/qt_platform.h"

#include <cstdlib>
#include <cstring>

namespace nimbrel {

std::string DefaultQtPlatform(const char* waylandDisplay, const char* sessionType,
                              const char* qpaPlatform)
{
    if (qpaPlatform && *qpaPlatform)
        return {};
    if (!waylandDisplay || !*waylandDisplay || !sessionType ||
        std::strcmp(sessionType, "wayland") != 0)
        return {};
    return "xcb;wayland";
}

void ChooseQtPlatform()
{
    const std::string platform =
        DefaultQtPlatform(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"),
                          std::getenv("QT_QPA_PLATFORM"));
    if (!platform.empty())
        ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
}

} // namespace nimbrel
