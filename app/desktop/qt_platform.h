#pragma once

#include <string>

namespace nimbrel {

// The Qt platform plugins to ask for before the application starts, empty to leave Qt's own
// choice. On a Wayland session the program goes through XWayland: its borderless forecast
// window is placed beside the tray icon, which only X11 lets a program do. The user's own
// QT_QPA_PLATFORM always wins; Wayland stays the second choice where XWayland is missing.
std::string DefaultQtPlatform(const char* waylandDisplay, const char* sessionType,
                              const char* qpaPlatform);

// Sets QT_QPA_PLATFORM from the process environment as above; call before QApplication.
void ChooseQtPlatform();

} // namespace nimbrel
