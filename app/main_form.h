#pragma once

#include <QAction>
#include <QImage>
#include <QWidget>

#include "app/first_city_lookup.h"
#include "app/language_handlers.h"
#include "app/refresh_timers.h"
#include "app/tray/tray_icon.h"
#include "cities/settings/settings.h"
#include "city_windows/city_list_window.h"

class QComboBox;
class QLabel;
class QKeyEvent;
class QMenu;

namespace nimbrel {

class TWakeWatch;
class TfmHint;
class TWarningWatch;

// fmMain: the city list window, and the owner of the tray icon, the timers, the
// commands and the popup menu. Made first with nothing but the tray icon, which is shown
// before anything else; its controls come after the other windows (CreateControls), in the
// order the language files know. FormCreate runs the start-up sequence.
class TfmMain : public QWidget
{
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
    // The city list's controls, the commands, the popup menu, the timers and the helpers
    // below; the members below are null until then. Once; later calls do nothing.
    void CreateControls();

    // The whole start-up sequence, once every window exists.
    void FormCreate();
    // Its two halves: the icon, which needs only the settings, and the rest, which works on
    // the controls and the other windows.
    void ShowIconFirst();
    void StartAfterIcon();

    // Tray icon
    TTrayIcon* icTemp = nullptr;
    QImage IconBitmap;
    void DrawTrayIcon();
    // What trays show over the icon: the city and its temperature.
    TTrayToolTip TrayToolTip() const;
    // The temperature the icon and its tip tell: the chosen city's, empty when none is known.
    QString ShownTemperature() const;
    // The forecast window's chosen city; before that window exists, the one it will choose.
    TCityInfo* ChosenCity() const;

    // The window's face: the services and the forecast cities of the chosen one.
    TCityListFace* Face = nullptr;
    TRefreshTimers* Timers = nullptr;
    TLanguageHandlers* Language = nullptr;
    // Warnings and rain soon; its news goes out through the wiring.
    TWarningWatch* Warnings = nullptr;
    TFirstCityLookup* FirstCity = nullptr;

    // Commands
    QAction* aSettings = nullptr;
    QAction* aSettingForm = nullptr;
    QAction* aRefreshAll = nullptr;
    QAction* aRefreshCurrent = nullptr;
    QAction* aHelp = nullptr;
    QAction* aAbout = nullptr;
    QAction* aClose = nullptr;
    QAction* aRefreshPeriod0 = nullptr;
    QAction* aRefreshPeriod1 = nullptr;
    QAction* aRefreshPeriod2 = nullptr;
    QAction* aRefreshPeriod3 = nullptr;
    QAction* aRefreshOnStart = nullptr;
    QAction* aRefreshTemp = nullptr;
    QAction* aIconFont = nullptr;
    QAction* aIconTextColor = nullptr;
    QAction* aIconBackColor = nullptr;
    QAction* aHintFont = nullptr;
    QAction* aHintTextColor = nullptr;
    QAction* aHintBackColor = nullptr;
    QAction* aHintTopColor1 = nullptr;
    QAction* aHintTopColor2 = nullptr;
    QMenu* pmMain = nullptr;

    // Refresh commands
    void aRefreshPeriodExecute(int minutes);
    void aRefreshOnStartExecute();
    void aRefreshTempExecute();
    void aRefreshCurrentExecute();
    void aRefreshAllExecute();
    // Checks the period command of `minutes` (aRefreshPeriod0 for any period not offered).
    void CheckRefreshPeriod(int minutes);

    void aSettingsExecute();
    void aSettingFormExecute();
    void aAboutExecute();
    void aHelpExecute();
    // Opens a topic of the help folder the language file names; false when it is missing.
    bool ShowHelpTopic(const QString& topic);

    // Tray icon events
    void icTempMouseEnter();
    void icTempMouseExit();
    void icTempMouseDown(Qt::MouseButton button);
    void icTempDblClick();

    void aIconFontExecute();
    void dFontApply(const QFont& font);
    void aIconTextColorExecute();
    void aIconBackColorExecute();
    void aCloseExecute();
    // Set by Exit; a request made before the main loop runs (from a box shown at start) is
    // kept here, since that loop would start afresh.
    bool ExitRequested = false;

    // The forecast window's look
    void aHintFontExecute();
    void dFontHintApply(const QFont& font);
    // One of the look colours: asks for it, stores it and applies the look.
    void aHintColorExecute(TColor& color);

    TWakeWatch* WakeWatch = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* MakeAction(const char* name, const QString& caption);
    void CreateCommands();
    void CreatePopupMenu();
    void CreateTrayIcon();

    // The steps of the start-up sequence.
    void ShowRefreshChoices();
    void LoadLanguageOrBuiltInTexts();
    void ShowVersionInAbout();
    void ShowTrayIcon();
    void WatchForWake();
    void FindFirstCity();
    void GreetOnFirstRun();
    void SetIconFont(const QFont& font);
    // The forecast window; the pointer or a menu may reach the icon before the rest of the
    // start has made it, which is then done first.
    TfmHint* Hint();
};

} // namespace nimbrel
