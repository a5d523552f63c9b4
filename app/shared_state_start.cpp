#include "app/shared_state_start.h"

#include "app/app_title.h"
#include "app/desktop/program_folders.h"
#include "app/download/downloads.h"
#include "base/error_log.h"
#include "window_kit/app_state.h"

#include <cstdio>

namespace nimbrel {

void InitSharedState(const QString& exePath, const QString& executableFile)
{
    AppState& app = App();
    const ProgramFolders folders = ChooseProgramFolders(exePath.toLocal8Bit().toStdString());
    app.ExePath = QString::fromLocal8Bit(folders.Program.c_str());
    app.DataPath = QString::fromLocal8Bit(folders.Data.c_str());
    app.SettingsPath = QString::fromLocal8Bit(folders.Settings.c_str());
    app.LogPath = QString::fromLocal8Bit(folders.Log.c_str());
    app.UserDataPath = QString::fromLocal8Bit(folders.UserData.c_str());
    std::string takenOver;
    if (folders.Installed) {
        // Made before the first read: the load writes the file back at once.
        MakeFolders(folders.Settings);
        MakeFolders(folders.Log);
        takenOver = TakeOverReadOnlySettings(folders);
    }
    if (!takenOver.empty()) {
        WriteErrorLog(folders.Log, takenOver);
        std::fprintf(stderr, "nimbrel: %s\n", takenOver.c_str());
    }
    LoadSharedState();
    RequestProfiles() = MakeDownloadProfiles(app.Values.Services.XoapPartnerId,
                                             app.Values.Services.XoapKey);
    app.AppTitle = QString::fromStdString(MakeAppTitle(executableFile.toStdString()));
}

} // namespace nimbrel
