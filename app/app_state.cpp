#include "app/app_state.h"

#include "app/app_title.h"
#include "app/error_log.h"
#include "app/fonts.h"
#include "app/program_folders.h"
#include "app/settings_writer.h"
#include "cities/settings_file.h"

#include <QFileInfo>
#include <QLocale>
#include <QTimer>

namespace nimbrel {

namespace {
SettingsWriter& Writer()
{
    // Error.log is appended from the writer's thread too; an entry is one write of one line.
    // The folders are set once at start, before the first save.
    static SettingsWriter writer([](const std::string&, const std::string& message) {
        WriteErrorLog(App().LogPath8(), message);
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

QString AppState::PicturePackPath(const QString& pack) const
{
    if (!UserDataPath.isEmpty()) {
        const QString own = UserDataPath + PicturesFolder + pack;
        if (QFileInfo(own).isDir())
            return own;
    }
    return DataPath + PicturesFolder + pack;
}

QStringList AppState::PicturePackFolders() const
{
    QStringList folders;
    if (!UserDataPath.isEmpty())
        folders << UserDataPath + PicturesFolder;
    folders << DataPath + PicturesFolder;
    return folders;
}

void InitSharedState(const QString& exePath, const QString& executableFile)
{
    AppState& app = App();
    const ProgramFolders folders = ChooseProgramFolders(exePath.toLocal8Bit().toStdString());
    app.ExePath = QString::fromLocal8Bit(folders.Program.c_str());
    app.DataPath = QString::fromLocal8Bit(folders.Data.c_str());
    app.SettingsPath = QString::fromLocal8Bit(folders.Settings.c_str());
    app.LogPath = QString::fromLocal8Bit(folders.Log.c_str());
    app.UserDataPath = QString::fromLocal8Bit(folders.UserData.c_str());
    if (folders.Installed) {
        // Made before the first read: the load writes the file back at once.
        MakeFolders(folders.Settings);
        MakeFolders(folders.Log);
    }
    app.CurrentTemp = QStringLiteral("20");
    app.Locale = CurrentLocaleFacts();
    app.Values = Settings{};

    const std::string path = app.DataIniPath().toLocal8Bit().toStdString();
    // The load empties both lists first, takes the locale's unit system for a missing Metric,
    // and ends with a write-back: comments and unknown keys go, a missing file is made.
    const FileResult loaded = LoadSettings(path, app.Locale, app.Values, app.Cities, app.CityInfos);
    if (!loaded)
        WriteErrorLog(app.LogPath8(), loaded.Message);

    app.IconFont = FontFromSpec(app.Values.IconFont);
    app.HintFont = FontFromSpec(app.Values.HintFont);
    app.PicturesFolder = QStringLiteral("Pictures/");
    app.HelpFile = app.DataPath + QStringLiteral("Help");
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
        WriteErrorLog(app.LogPath8(), saved.Message);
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
