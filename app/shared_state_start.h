#pragma once

#include <QString>

namespace nimbrel {

// Runs before any window exists, in a second instance too: folders, settings file, lists,
// fonts, request profiles, title.
void InitSharedState(const QString& exePath, const QString& executableFile);

} // namespace nimbrel
