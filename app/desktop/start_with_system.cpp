#include "app/desktop/start_with_system.h"

#include "app/desktop/autostart.h"

#include <QCoreApplication>
#include <QFile>

namespace nimbrel {

namespace {

// The executable as the autostart entry names it.
std::string ThisExecutable()
{
    return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}

} // namespace

void SetStartWithSystem(bool on)
{
    if (on)
        WriteAutostartEntry(ThisExecutable());
    else
        DeleteAutostartEntry();
}

bool StartsWithSystem()
{
    return AutostartEntryNames(ThisExecutable());
}

} // namespace nimbrel
