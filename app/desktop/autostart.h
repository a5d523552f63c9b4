#pragma once

#include <string>

namespace nimbrel {

// Start with the system is the desktop's per-user autostart entry:
// $XDG_CONFIG_HOME/autostart/nimbrel.desktop (default ~/.config/autostart).
std::string AutostartEntryPath();
// Writes the entry whose Exec is the given executable; false on failure.
bool WriteAutostartEntry(const std::string& executable);
bool DeleteAutostartEntry();
// On exactly when the entry exists and names this executable.
bool AutostartEntryNames(const std::string& executable);

} // namespace nimbrel
