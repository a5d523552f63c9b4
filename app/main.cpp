#include "app/app_state.h"
#include "app/fonts.h"
#include "app/main_form.h"
#include "app/qt_platform.h"
#include "app/single_instance.h"
#include "app/unix_signals.h"
#include "app/windows.h"
#include "forecast_window/forecast_window.h"

#include <QApplication>
#include <QSessionManager>

using namespace nimbrel;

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

    SingleInstance instance(SingleInstance::SocketName(QStringLiteral("NimbrelMutex")));
    if (!instance.Claim()) {
        ReleaseSharedState();
        return 0;
    }

    QApplication::setApplicationName(QStringLiteral("Nimbrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Nimbrel"));
    CreateWindows();
    TfmMain* main = Windows().fmMain;
    QObject::connect(&instance, &SingleInstance::ShowRequested, Windows().fmHint, &TfmHint::WmUser);
    UnixSignals unixSignals;
    QObject::connect(&unixSignals, &UnixSignals::Terminate, main, &TfmMain::aCloseExecute);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, main,
                     [](QSessionManager&) { SaveSettings(); });
    main->FormCreate();

    const int code = QApplication::exec();
    ReleaseSharedState();
    DestroyWindows();
    return code;
}
