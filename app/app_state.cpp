#include "app/app_state.h"

#include "app/app_title.h"
#include "app/error_log.h"
#include "app/fonts.h"
#include "app/settings_writer.h"
#include "cities/settings_file.h"

#include <QLocale>
#include <QTimer>

namespace nimbrel {

namespace {
SettingsWriter& Writer()
{
    // Error.log sits beside data.ini. It is appended from the writer's thread too; an entry
    // is one write of one line.
    static SettingsWriter writer([](const std::string& path, const std::string& message) {
        WriteErrorLog(path.substr(0, path.find_last_of('/') + 1), message);
    });
    return writer;
}
} // namespace

Settings AppState::ValuesToSave() const
{
    Settings values = Values;
    if (LastingValues)
        LastingValues(values);
    return values;
}

AppState& App()
{
    static AppState state;
    return state;
}

LocaleFacts CurrentLocaleFacts()
{
    const QLocale locale;
    LocaleFacts facts;
    const QString point = locale.decimalPoint();
    facts.DecimalSeparator =
        point.size() == 1 && point[0].unicode() < 128 ? static_cast<char>(point[0].unicode()) : '.';
    facts.MetricSystem = locale.measurementSystem() != QLocale::ImperialUSSystem;
    return facts;
}

void InitSharedState(const QString& exePath, const QString& executableFile)
{
    AppState& app = App();
    app.ExePath = exePath.endsWith('/') ? exePath : exePath + '/';
    app.CurrentTemp = QStringLiteral("20");
    app.Locale = CurrentLocaleFacts();
    app.Values = Settings{};

    const std::string path = app.DataIniPath().toLocal8Bit().toStdString();
    // The load empties both lists first, takes the locale's unit system for a missing Metric,
    // and ends with a write-back: comments and unknown keys go, a missing file is made.
    const FileResult loaded = LoadSettings(path, app.Locale, app.Values, app.Cities, app.CityInfos);
    if (!loaded)
        WriteErrorLog(app.ExePath8(), loaded.Message);

    app.IconFont = FontFromSpec(app.Values.IconFont);
    app.HintFont = FontFromSpec(app.Values.HintFont);
    app.PicturesFolder = QStringLiteral("Pictures/");
    app.HelpFile = app.ExePath + QStringLiteral("Help");
    app.RequestProfileA = MakeRequestProfileA();
    app.RequestProfileW = MakeRequestProfileW();
    app.RequestProfileG = MakeRequestProfileG();
    app.XoapPartnerSuffix =
        MakeXoapPartnerSuffix(app.Values.Services.XoapPartnerId, app.Values.Services.XoapKey);
    app.AppTitle = QString::fromStdString(MakeAppTitle(executableFile.toStdString()));
    app.OverTrayIcon = false;
    app.SearchInProgress = false;
}

void FlushSettingsWrites()
{
    Writer().Flush();
}

bool SaveSettings()
{
    // A snapshot still waiting is older than this one: let it land first.
    Writer().Flush();
    AppState& app = App();
    const std::string path = app.DataIniPath().toLocal8Bit().toStdString();
    const FileResult saved =
        nimbrel::SaveSettings(path, app.Locale, app.ValuesToSave(), app.Cities, app.CityInfos);
    if (!saved)
        WriteErrorLog(app.ExePath8(), saved.Message);
    return saved.Ok;
}

void SaveSettingsSoon()
{
    static bool pending = false;
    if (pending)
        return;
    pending = true;
    QTimer::singleShot(0, [] {
        pending = false;
        AppState& app = App();
        // The snapshot is taken here, on the UI thread; the disk work is the writer's.
        Writer().Write(
            app.DataIniPath().toLocal8Bit().toStdString(),
            WriteSettings(app.Locale, app.ValuesToSave(), app.Cities, app.CityInfos).Serialize());
    });
}

void ReleaseSharedState()
{
    SaveSettings();
    App().Cities.Clear();
    App().CityInfos.Clear();
}

} // namespace nimbrel
