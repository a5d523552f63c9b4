#include "window_kit/app_state.h"

#include "base/error_log.h"
#include "window_kit/fonts.h"
#include "window_kit/message_box.h"
#include "cities/settings/settings_writer.h"
#include "cities/settings/settings_file.h"
#include "lang/locale_language.h"
#include "lang/program_texts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace nimbrel {

namespace {

// Tells the user once per run that the settings could not be saved: stderr, Error.log when
// it can be written, and a message box once the event loop runs. A failure for the reason
// last logged is not logged again, so a save after every download cannot flood the log.
struct SaveFailureReport
{
    bool Told = false;
    std::string LastLogged;
};
SaveFailureReport saveFailure; // reset at each LoadSharedState

void ReportSaveFailure(const std::string& message, bool mayShowBox)
{
    AppState& app = App();
    if (message != saveFailure.LastLogged) {
        saveFailure.LastLogged = message;
        WriteErrorLog(app.LogPath8(), message);
    }
    if (saveFailure.Told)
        return;
    saveFailure.Told = true;
    const QString path = app.DataIniPath();
    std::fprintf(stderr, "nimbrel: settings cannot be saved to %s; changes are lost at exit: %s\n",
                 path.toLocal8Bit().constData(), message.c_str());
    if (!mayShowBox || QCoreApplication::instance() == nullptr)
        return;
    const QString text = QString::fromStdString(
                             Lang("sESettingsNotSaved", "Настройки не удаётся сохранить в файл:")) +
                         QStringLiteral("\n") + path + QStringLiteral("\n\n") +
                         QString::fromLocal8Bit(message);
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [text] { ShowMessage(QMessageBox::Warning, App().AppTitle, text); });
}

void TellSettingsFileKept(const std::string& message)
{
    AppState& app = App();
    WriteErrorLog(app.LogPath8(), message);
    std::fprintf(stderr, "nimbrel: %s\n", message.c_str());
    if (QCoreApplication::instance() == nullptr)
        return;
    // Shown once the event loop runs: by then the language file is loaded, and a second
    // instance, which ends before its loop, shows nothing.
    const QString path = app.DataIniPath();
    const QString reason = QString::fromLocal8Bit(message);
    QTimer::singleShot(0, QCoreApplication::instance(), [path, reason] {
        const QString text =
            QString::fromStdString(Lang("sESettingsKept",
                                        "Файл настроек не читается. Он оставлен как есть, "
                                        "программа работает с настройками по умолчанию и не "
                                        "сохраняет их:")) +
            QStringLiteral("\n") + path + QStringLiteral("\n\n") + reason;
        ShowMessage(QMessageBox::Warning, App().AppTitle, text);
    });
}

SettingsWriter& Writer()
{
    // The writer's failures are told on the UI thread, where the message box lives.
    static SettingsWriter writer([](const std::string&, const std::string& message) {
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr) {
            WriteErrorLog(App().LogPath8(), message);
            return;
        }
        QMetaObject::invokeMethod(
            application, [message] { ReportSaveFailure(message, true); }, Qt::QueuedConnection);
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

void LoadSharedState()
{
    AppState& app = App();
    app.CurrentTemp.clear();
    app.Locale = CurrentLocaleFacts();
    // A first start speaks the desktop's language when a file of it is shipped.
    app.Locale.LanguageFile = LanguageFileForLocale(
        MessagesLocaleName([](const char* name) { return std::getenv(name); }),
        [&app](const std::string& file) {
            const QString name = QStringLiteral("Lang/") + QString::fromStdString(file);
            return QFileInfo::exists(app.DataPath + name) ||
                   (!app.UserDataPath.isEmpty() && QFileInfo::exists(app.UserDataPath + name));
        });
    app.Values = Settings{};
    saveFailure = {};

    const std::string path = app.DataIniPath().toLocal8Bit().toStdString();
    // The load empties both lists first, takes the locale's unit system for a missing Metric,
    // and ends with a write-back: comments and unknown keys go, a missing file is made.
    const SettingsLoadResult loaded =
        LoadSettings(path, app.Locale, app.Values, app.Cities, app.CityInfos);
    // A file that exists but cannot be read holds the user's cities: no save may replace it.
    app.SettingsFileKept = loaded.FileKept;
    app.FirstRunFile = loaded.FirstRunFile;
    if (loaded.FileKept)
        TellSettingsFileKept(loaded.Message);
    else if (!loaded)
        WriteErrorLog(app.LogPath8(), loaded.Message);
    for (const std::string& note : loaded.Notes)
        WriteErrorLog(app.LogPath8(), note);

    app.IconFont = FontFromSpec(app.Values.IconFont);
    app.HintFont = FontFromSpec(app.Values.HintFont);
    app.PicturesFolder = QStringLiteral("Pictures/");
    app.HelpFolder = app.DataPath + QStringLiteral("Help");
    app.OverTrayIcon = false;
    app.SearchInProgress = false;
}

void FlushSettingsWrites()
{
    Writer().Flush();
}

namespace {
bool SaveSettingsNow(bool mayShowBox)
{
    // A snapshot still waiting is older than this one: let it land first.
    Writer().Flush();
    AppState& app = App();
    if (app.SettingsFileKept)
        return false;
    const std::string path = app.DataIniPath().toLocal8Bit().toStdString();
    const FileResult saved =
        nimbrel::SaveSettings(path, app.Locale, app.ValuesToSave(), app.Cities, app.CityInfos);
    if (!saved)
        ReportSaveFailure(saved.Message, mayShowBox);
    return saved.Ok;
}
} // namespace

bool SaveProgramSettings()
{
    return SaveSettingsNow(true);
}

void SaveSettingsSoon()
{
    static bool pending = false;
    if (pending || App().SettingsFileKept)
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
    // No box at exit: the program must end now; stderr and Error.log still tell.
    SaveSettingsNow(false);
    App().Cities.Clear();
    App().CityInfos.Clear();
}

} // namespace nimbrel
