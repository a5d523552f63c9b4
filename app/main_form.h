#pragma once

#include <QAction>
#include <QImage>
#include <QWidget>

#include "app/tray/tray_icon.h"
#include "cities/settings/settings.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTimer;

namespace nimbrel {

struct LangItem;
struct TCityInfo;
class TmcLang;
class TWakeWatch;

// fmMain: the city list window, and the owner of the tray icon, the timers, the
// commands and the popup menu. Created last; FormCreate runs the start-up sequence.
class TfmMain : public QWidget
{
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);

    void FormCreate();

    // Tray icon
    TTrayIcon* icTemp = nullptr;
    QImage IconBitmap;
    void DrawTrayIcon();
    // What trays show over the icon: the city and its temperature.
    TTrayToolTip TrayToolTip() const;

    // City list face
    QComboBox* cbSite = nullptr;
    void cbSiteChange();
    // The site code of the chosen service, empty when none.
    QString ChosenSite() const;

    // The rest of the city list face, in cities/city_list_window.cpp.
    QLabel* imTop = nullptr;
    QLabel* lbHint1 = nullptr;
    QLabel* lbHint2 = nullptr;
    QLabel* lbSite = nullptr;
    QTreeWidget* lvCityInfos = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btDel = nullptr;
    QPushButton* btClose = nullptr;
    void CreateCityListFace();
    // Lists the forecast cities of the chosen service; none when no service is chosen.
    void FillCityInfos();
    void btAddClick();
    void btDelClick();
    void btCloseClick();

    // Timers
    QTimer* tmRefresh = nullptr;
    QTimer* tmStart = nullptr;
    QTimer* tmRefreshTemp = nullptr;

    bool ForecastReceived = false;
    bool StartRefresh = false;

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

    // Timers and refresh commands
    void tmStartTimer();
    void tmRefreshTempTimer();
    void aRefreshPeriodExecute(int minutes);
    void aRefreshOnStartExecute();
    void aRefreshTempExecute();
    void aRefreshCurrentExecute();
    void aRefreshAllExecute();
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

    void RefreshAll();
    // The start-up refresh: the chosen city's daily forecast, retried by tmStart until one
    // arrives. RefreshAfterWake runs it again after a resume or a jump of the clock.
    void StartUpRefresh();
    void RefreshAfterWake();
    TWakeWatch* WakeWatch = nullptr;

    // Language (app/main_form_lang.cpp)
    TmcLang* mcLang = nullptr;
    QAction* aLangList = nullptr;
    // Loads the language the settings name; false when it could not be loaded (the reason
    // is in Error.log). A missing file starts empty and is written, complete, at exit.
    bool LoadLanguageAtStart();
    void mcLangBeforeLoad();
    void mcLangAfterLoad();
    void mcLangClearLangList();
    void mcLangLoadLangListItem(const LangItem& item);
    void mcLangSaveProperty(const std::string& section, const std::string& path, std::string& value,
                            bool& handled);
    void LoadTexts();
    void ApplyFormsFont(const QString& name);
    // The settings dialog's language box: Apply selects the chosen language, Cancel chooses
    // the entry of the language in use again.
    void ApplyLanguageChoice();
    void ResetLanguageChoice();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* MakeAction(const char* name, const QString& caption);
    void CreateLanguageEngine();
    int m_langRefreshIndex = -1;
    int m_langMeasuredIndex = -1;
    void SetIconFont(const QFont& font);
};

// F1 in a window opens that window's help topic; returns whether the key was F1.
bool ShowHelpOnF1(const QKeyEvent* event, const QString& topic);

} // namespace nimbrel
