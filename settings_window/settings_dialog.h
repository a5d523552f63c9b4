#pragma once

#include <QDialog>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace nimbrel {

// The refresh choice of the settings dialog and the refresh periods in minutes:
// "По запросу" (a week), 30 minutes, 2 hours, 6 hours.
int RefreshItemOfPeriod(int minutes);
int PeriodOfRefreshItem(int item);

// How far ahead rain soon looks, in minutes, by the items of its choice; a stored value that
// is none of them shows the nearest longer one.
inline constexpr int kRainAheadChoices[] = {15, 30, 60, 120};
int RainAheadItemOfMinutes(int minutes);

// The proxy port typed in: a whole number, else 8080.
int ProxyPortFromText(const QString& text);

// fmSettings: the settings dialog. It shows the settings values when shown, stores on Apply
// what it edits alone, and reports the choices other windows put into effect through its
// signals; nothing here writes the settings file.
class TfmSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TfmSettings(QWidget* parent = nullptr);

    QTabWidget* pcSettings = nullptr;

    // "Основные"
    QCheckBox* cbAutorun = nullptr;
    QLabel* lbLanguage = nullptr;
    QComboBox* cbLanguage = nullptr;
    QLabel* lbMeasured = nullptr;
    QComboBox* cbMeasured = nullptr;
    QLabel* lbRefresh = nullptr;
    QComboBox* cbRefresh = nullptr;
    QCheckBox* cbRefreshOnStart = nullptr;
    QCheckBox* cbRefreshTemp = nullptr;

    // "Прокси"
    QCheckBox* cbUseProxy = nullptr;
    QLineEdit* edProxyServer = nullptr;
    QLineEdit* edPort = nullptr;
    QLineEdit* edUserName = nullptr;
    QLineEdit* edPassword = nullptr;
    QCheckBox* cbBasic = nullptr;

    // "Отображение"
    QComboBox* cbPicturePack = nullptr;
    QPushButton* btIconFont = nullptr;
    QPushButton* btIconBackColor = nullptr;
    QPushButton* btIconTextColor = nullptr;
    QPushButton* btHintFont = nullptr;
    QPushButton* btHintBackColor = nullptr;
    QPushButton* btHintTextColor = nullptr;
    QPushButton* btDefault = nullptr;

    // "Предупреждения"
    QCheckBox* cbWarnings = nullptr;
    QLabel* lbWarnLevel = nullptr;
    QComboBox* cbWarnLevel = nullptr; // items: levels 1 to 4
    QCheckBox* cbWarnMark = nullptr;
    QCheckBox* cbRainSoon = nullptr;
    QLabel* lbRainAhead = nullptr;
    QComboBox* cbRainAhead = nullptr; // items: kRainAheadChoices

    QPushButton* btApply = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;

    // Folders and files of the Pictures/ folders (shipped and the user's own), without "." and
    // "..", the pack in use chosen.
    void FillPicturePacks(const QStringList& picturesPaths);
    // The look buttons run the commands of that name on `owner` (aIconFont, aHintFont...)
    // and show their captions; a command that does not exist leaves its button disabled.
    void LinkCommands(QObject* owner);
    // Whether the program starts with the system, asked each time the dialog is shown.
    void SetAutorunQuery(std::function<bool()> query) { m_autorunQuery = std::move(query); }

    // The controls from the settings values (at creation, when shown and on Cancel).
    void ShowSettings();
    void ShowProxySettings();

    // The language list, as the language engine reports its items.
    void ClearLanguages();
    void AddLanguage(QAction* item, const QString& caption, bool inUse);
    // A language load translates the refresh and unit choices anew, which loses the chosen
    // entries: they are kept over it.
    void KeepChoicesOverLoad();
    void RestoreChoicesAfterLoad();

    void btApplyClick();
    void btOKClick();
    void btCancelClick();
    void btDefaultClick();

signals:
    // What Apply reports for other windows to put into effect.
    void AutorunChosen(bool on);
    void RefreshPeriodChosen(int minutes);
    void RefreshOnStartChosen(bool on);
    void RefreshTempChosen(bool on);
    // Another language item than the one in use is chosen.
    void LanguageChosen(QAction* item);
    // The forecast is to be shown again with the pictures of the new pack.
    void PicturePackChanged();
    // btDefault put the look's default colours and fonts into the settings.
    void LookDefaultsRestored();
    // Apply stored the warning and rain-soon choices into the settings.
    void WarningsChosen();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the window's close box cancel, like btCancel.
    void reject() override;

private:
    void BuildMainPage(QWidget* page);
    void BuildProxyPage(QWidget* page);
    void BuildLookPage(QWidget* page);
    void BuildWarningsPage(QWidget* page);
    void ShowWarningSettings();
    void ApplyWarnings();
    void SelectPicturePack();
    void ShowRefreshSettings();
    void ChooseLanguageInUse();

    void ApplyAutorun();
    void ApplyUnits();
    void ApplyRefreshChoices();
    void ApplyProxy();
    void ApplyLanguage();
    void ApplyPicturePack();

    std::function<bool()> m_autorunQuery;
    int m_keptRefreshItem = -1;
    int m_keptUnitsItem = -1;
};

} // namespace nimbrel
