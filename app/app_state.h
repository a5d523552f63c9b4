#pragma once

#include "app/request_profiles.h"
#include "cities/city_list.h"
#include "cities/settings.h"

#include <QFont>
#include <QString>
#include <functional>

namespace nimbrel {

// The program-wide state every window reads. Lives from InitSharedState to
// ReleaseSharedState and is touched by the UI thread only.
struct AppState
{
    QString ExePath; // the program folder, with trailing separator
    QString PicturesFolder = QStringLiteral("Pictures/");
    QString CurrentTemp = QStringLiteral("20");
    CityList Cities;    // results of the last city search
    CityList CityInfos; // the forecast cities
    QFont IconFont;
    QFont HintFont;
    Settings Values;
    LocaleFacts Locale;
    RequestProfile RequestProfileA;
    RequestProfile RequestProfileW;
    RequestProfile RequestProfileG;
    std::string XoapPartnerSuffix;
    QString AppTitle;
    QString HelpFile; // folder of the help topics; the language file may name another
    // Set while a window shows a passing value in Values (the greeting blinks the icon's
    // background): saves write the lasting one, so a crash meanwhile cannot keep the blink.
    std::function<void(Settings&)> LastingValues;
    // data.ini exists but could not be read: it is left as it is, and no save replaces it.
    bool SettingsFileKept = false;
    int AppVersion = 15;
    bool OverTrayIcon = false;
    bool SearchInProgress = false;

    std::string ExePath8() const { return ExePath.toLocal8Bit().toStdString(); }
    QString DataIniPath() const { return ExePath + QStringLiteral("data.ini"); }
    // The values a save writes.
    Settings ValuesToSave() const;
};

AppState& App();

// Runs before any window exists, in a second instance too: folder, lists, fonts,
// settings file, profiles, title.
void InitSharedState(const QString& exePath, const QString& executableFile);
// Writes the settings file and frees both lists.
void ReleaseSharedState();

// Whole-file save of data.ini; the old file stays on failure, which is logged in Error.log
// and told the user once per run. Nothing is written while SettingsFileKept is set.
bool SaveSettings();
// The same save on the next turn of the event loop: a burst of download completions
// (a refresh of all cities ends them close together) writes the file once, not once each.
void SaveSettingsSoon();
// Waits until every save handed to the writer has reached the disk.
void FlushSettingsWrites();

// The locale facts the settings file depends on, read from the user's locale.
LocaleFacts CurrentLocaleFacts();

} // namespace nimbrel
