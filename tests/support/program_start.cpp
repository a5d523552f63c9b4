#include "tests/support/program_start.h"

#include "app/app_state.h"
#include "app/downloads.h"

#include <QDir>
#include <QFile>

namespace nimbrel::test {

bool StartSharedStateIn(const QString& dir, const std::string& settingsText)
{
    QFile ini(dir + QStringLiteral("/data.ini"));
    if (!ini.open(QIODevice::WriteOnly) ||
        ini.write(settingsText.data(), static_cast<qint64>(settingsText.size())) !=
            static_cast<qint64>(settingsText.size()))
        return false;
    ini.close();
    QDir(dir).mkpath(QStringLiteral("Lang"));
    QFile lang(dir + QStringLiteral("/Lang/english.lng"));
    if (!lang.open(QIODevice::WriteOnly))
        return false;
    lang.close();
    InitSharedState(dir, dir + QStringLiteral("/nimbrel"));
    return true;
}

void StartDownload(TCityInfo& city, DownloadKind kind, const QString& day, const QString& hour)
{
    switch (kind) {
    case DownloadKind::Daily:
        DownloadForecast(city);
        break;
    case DownloadKind::Current:
        DownloadCurrent();
        break;
    case DownloadKind::Hourly:
        DownloadHourly(city, day, hour);
        break;
    }
}

} // namespace nimbrel::test
