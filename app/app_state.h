#pragma once

#include <QString>

namespace nimbrel {

// The program-wide state every window reads.
struct AppState
{
    QString ExePath; // the program folder, with trailing separator
};

AppState& App();

} // namespace nimbrel
