#include "app/app_state.h"

#include "app/app_title.h"
#include "app/error_log.h"
#include "app/fonts.h"
#include "cities/settings_file.h"

#include <QFileInfo>
#include <QLocale>
#include <QTimer>

namespace nimbrel {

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
    facts.DecimalSeparator = point.size() == 1 && point[0].unicode() < 128
                                 ? static_cast<char>(point[0].unicode())
                                 : '.';
    facts.MetricSystem = locale.measurementSystem() != QLocale::ImperialUSSystem;
    return facts;
}

void InitSharedState(const QString& exePath, const QString& executableFile)
{
    AppState& app = App();
    app.ExePath = exePath.endsWith('/') ? exePath : exePath + '/';
    app.CurrentTemp = QStringLiteral("20");
    app.Cities.Clear();
    app.CityInfos.Clear();
    app.Locale = CurrentLocaleFacts();
    app.Values = Settings{};
    app.Values.Metric = app.Locale.MetricSystem ? "1" : "0";

    const std::string path = app.DataIniPath().toLocal8Bit().toStdString();
    // The load ends with a write-back: comments and unknown keys go, a missing file is made.
    const FileResult loaded =
        LoadSettings(path, app.Locale, app.Values, app.Cities, app.CityInfos);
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
    app.AppTitle = QString::fromStdString(
        MakeAppTitle(QFileInfo(executableFile).fileName().toStdString()));
    app.OverTrayIcon = false;
    app.SearchInProgress = false;
}

bool SaveSettings()
{
    AppState& app = App();
    const std::string path = app.DataIniPath().toLocal8Bit().toStdString();
    const FileResult saved =
        nimbrel::SaveSettings(path, app.Locale, app.Values, app.Cities, app.CityInfos);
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
        SaveSettings();
    });
}

void ReleaseSharedState()
{
    SaveSettings();
    App().Cities.Clear();
    App().CityInfos.Clear();
}

} // namespace nimbrel
