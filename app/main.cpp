#include "window_kit/app_state.h"
#include "app/shared_state_start.h"
#include "window_kit/fonts.h"
#include "app/desktop/qt_platform.h"
#include "app/desktop/single_instance.h"
#include "app/desktop/stale_saves.h"
#include "app/desktop/unix_signals.h"
#include "app/download/bundled_service.h"
#include "app/download/bundled_service_plan.h"
#include "base/http_get.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "forecast_window/forecast_window.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>

using namespace nimbrel;

namespace {

// The rest of the start waits for the icon at most this long: a tray that takes the icon in
// but never shows it (a hidden panel) must not hold back the refresh.
constexpr int kIconWaitMs = 1000;

// Nothing that the icon does not need runs before it is on screen: the other windows, the
// language, the refresh, the warnings and the first run's steps come once it is.
void CompleteStartAfterIcon(TfmMain* main)
{
    QObject::connect(main->icTemp, &TTrayIcon::OnScreen, main, &CompleteStart);
    QTimer::singleShot(kIconWaitMs, main, &CompleteStart);
    main->ShowIconFirst();
}

} // namespace

int main(int argc, char** argv)
{
    ChooseQtPlatform();
    QApplication app(argc, argv);
    // Hiding the last visible window must not end the program; only the Exit command,
    // a signal or the end of the session does.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutes();

    InitSharedState(QCoreApplication::applicationDirPath(),
                    QCoreApplication::applicationFilePath());
    SetHttpGetProgram(
        HelperProgramCandidates(QCoreApplication::applicationDirPath().toStdString(),
                                kHttpGetProgramName));

    SingleInstance instance(SingleInstance::SocketName(QStringLiteral("NimbrelMutex")));
    if (!instance.Claim()) {
        ReleaseSharedState();
        return 0;
    }
    // A save cut short by a kill leaves its temporary file behind. Only the holder of the
    // lock takes them away, and before saving anything itself: a second start ends at once.
    if (instance.HoldsLock())
        RemoveStaleSaveFiles(App().DataIniPath().toLocal8Bit().toStdString());
    // From here on a signal ends the program through Exit, even one that comes before the
    // main loop runs.
    UnixSignals unixSignals;

    // Started by the first request for it, after the icon is on screen.
    BundledService service(QCoreApplication::applicationDirPath());

    QApplication::setApplicationName(QStringLiteral("Nimbrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Nimbrel"));
    // The installed desktop entry's id: desktops match the running program to its entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.nimbrel.Nimbrel"));
    CreateMainWindow();
    TfmMain* main = Windows().fmMain;
    QObject::connect(&instance, &SingleInstance::ShowRequested, main, [] {
        CompleteStart();
        Windows().fmHint->WmUser();
    });
    QObject::connect(&unixSignals, &UnixSignals::Terminate, main, &TfmMain::aCloseExecute);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, main,
                     [](QSessionManager&) { SaveProgramSettings(); });
    CompleteStartAfterIcon(main);

    const int code = main->ExitRequested ? 0 : QApplication::exec();
    ReleaseSharedState();
    DestroyWindows();
    return code;
}
