#pragma once

#include "cities/city_list.h"
#include "cities/settings/settings.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>

namespace nimbrel {

// The program-wide state every window reads. Lives from the start-up's InitSharedState to
// ReleaseSharedState and is touched by the UI thread only.
struct AppState
{
    QString ExePath;      // the executable's folder, with trailing separator
    QString DataPath;     // the shipped Lang/, Pictures/, Help/, Buttons/, Dialogs/
    QString SettingsPath; // the folder of data.ini
    QString LogPath;      // the folder of Error.log
    // The user's own Lang/ and Pictures/ beside the shipped ones; empty when the program
    // writes beside itself (ProgramFolders).
    QString UserDataPath;
    QString PicturesFolder = QStringLiteral("Pictures/");
    // The chosen city's temperature; empty while none is known, and the tray icon then shows
    // a neutral mark rather than a made-up number.
    QString CurrentTemp;
    CityList Cities;    // results of the last city search
    CityList CityInfos; // the forecast cities
    QFont IconFont;
    QFont HintFont;
    Settings Values;
    LocaleFacts Locale;
    QString AppTitle;
    QString HelpFolder; // folder of the help topics; the language file may name another
    // Set while a window shows a passing value in Values (the greeting blinks the icon's
    // background): saves write the lasting one, so a crash meanwhile cannot keep the blink.
    std::function<void(Settings&)> LastingValues;
    // data.ini exists but could not be read: it is left as it is, and no save replaces it.
    bool SettingsFileKept = false;
    // data.ini was a first run's (IsFirstRunFile): a first city may be chosen for the person.
    bool FirstRunFile = false;
    int AppVersion = 15;
    bool OverTrayIcon = false;
    bool SearchInProgress = false;

    std::string LogPath8() const { return LogPath.toLocal8Bit().toStdString(); }
    QString DataIniPath() const { return SettingsPath + QStringLiteral("data.ini"); }
    // The folder of a picture pack: the user's own when there is one of that name.
    QString PicturePackPath(const QString& pack) const;
    // The folders whose entries are the picture packs, the user's first.
    QStringList PicturePackFolders() const;
    // The values a save writes.
    Settings ValuesToSave() const;
};

AppState& App();

// Reads data.ini from SettingsPath (the folders are set first): the settings, both lists
// and the fonts. A file that cannot be read is kept and told once the event loop runs.
void LoadSharedState();
// Writes the settings file and frees both lists.
void ReleaseSharedState();

// Whole-file save of data.ini; the old file stays on failure, which is logged in Error.log
// and told the user once per run. Nothing is written while SettingsFileKept is set.
bool SaveProgramSettings();
// The same save on the next turn of the event loop: a burst of download completions
// (a refresh of all cities ends them close together) writes the file once, not once each.
void SaveSettingsSoon();
// Waits until every save handed to the writer has reached the disk.
void FlushSettingsWrites();

// The locale facts the settings file depends on, read from the user's locale.
LocaleFacts CurrentLocaleFacts();

} // namespace nimbrel
