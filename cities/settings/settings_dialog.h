#pragma once

#include <QDialog>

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
// Start with the system, for the running executable: written or deleted, failures
// ignored; on exactly when the entry exists and names this executable.
void SetStartWithSystem(bool on);
bool StartsWithSystem();

// The proxy port typed in: a whole number, else 8080.
int ProxyPortFromText(const QString& text);

// fmSettings: the settings dialog. It edits what no other window edits and puts it into
// effect on Apply; nothing here writes the settings file.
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

    QPushButton* btApply = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;

    // Folders and files of the Pictures/ folders (shipped and the user's own), without "." and
    // "..", the pack in use chosen.
    void FillPicturePacks(const QStringList& picturesPaths);
    // The look buttons run the commands of that name on `owner` (aIconFont, aHintFont...)
    // and show their captions; a command that does not exist leaves its button disabled.
    void LinkCommands(QObject* owner);

    // The proxy controls from the settings (at start and on Cancel).
    void ShowProxySettings();

    void btApplyClick();
    void btOKClick();
    void btCancelClick();
    void btDefaultClick();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the window's close box cancel, like btCancel.
    void reject() override;

private:
    void BuildMainPage(QWidget* page);
    void BuildProxyPage(QWidget* page);
    void BuildLookPage(QWidget* page);
    void SelectPicturePack();
    void ApplyLanguage();
    void ChooseLanguageInUse();
    void RedisplayForecast();
};

} // namespace nimbrel
