#include "settings_window/settings_dialog.h"

#include "settings_window/language_item_delegate.h"
#include "window_kit/app_state.h"
#include "window_kit/fonts.h"
#include "window_kit/named_widget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <algorithm>

namespace nimbrel {

namespace {

QLabel* Label(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    auto* label = MakeNamed<QLabel>(parent, name, geometry);
    label->setText(text);
    return label;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    auto* box = MakeNamed<QCheckBox>(parent, name, geometry);
    box->setText(text);
    return box;
}

QPushButton* Button(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    auto* button = MakeNamed<QPushButton>(parent, name, geometry);
    button->setText(text);
    button->setAutoDefault(false);
    return button;
}

// The password edit shows "*" for every character, whatever the desktop's style uses.
class AsteriskStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

std::string Local8(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

QString FromLocal8(const std::string& text)
{
    return QString::fromLocal8Bit(text.c_str());
}

constexpr int kPeriods[] = {10080, 30, 120, 360};

} // namespace

int RefreshItemOfPeriod(int minutes)
{
    for (int item = 1; item < 4; ++item)
        if (kPeriods[item] == minutes)
            return item;
    return 0;
}

int PeriodOfRefreshItem(int item)
{
    return item >= 0 && item < 4 ? kPeriods[item] : 0;
}

int RainAheadItemOfMinutes(int minutes)
{
    for (int item = 0; item < 4; ++item)
        if (minutes <= kRainAheadChoices[item])
            return item;
    return 3;
}

int ProxyPortFromText(const QString& text)
{
    // Leading blanks are allowed, as the old files' editors typed them; nothing else.
    qsizetype start = 0;
    while (start < text.size() && text[start] == QLatin1Char(' '))
        ++start;
    bool ok = false;
    const int port = text.mid(start).toInt(&ok, 10);
    return ok ? port : 8080;
}

TfmSettings::TfmSettings(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSettings"));
    setWindowTitle(QStringLiteral("Настройки"));
    setFixedSize(296, 282);
    QFont face(QStringLiteral("Tahoma"));
    face.setPixelSize(11);
    setFont(face);

    pcSettings = MakeNamed<QTabWidget>(this, "pcSettings", QRect(4, 4, 288, 242));
    auto* tsMain = new QWidget;
    tsMain->setObjectName(QStringLiteral("tsMain"));
    auto* tsProxy = new QWidget;
    tsProxy->setObjectName(QStringLiteral("tsProxy"));
    auto* tsLook = new QWidget;
    tsLook->setObjectName(QStringLiteral("tsLook"));
    pcSettings->addTab(tsMain, QStringLiteral("Основные"));
    pcSettings->addTab(tsProxy, QStringLiteral("Прокси"));
    pcSettings->addTab(tsLook, QStringLiteral("Отображение"));
    auto* tsWarnings = new QWidget;
    tsWarnings->setObjectName(QStringLiteral("tsWarnings"));
    pcSettings->addTab(tsWarnings, QStringLiteral("Предупреждения"));
    BuildMainPage(tsMain);
    BuildProxyPage(tsProxy);
    BuildLookPage(tsLook);
    BuildWarningsPage(tsWarnings);

    btOK = Button(this, "btOK", QRect(54, 252, 75, 25), QStringLiteral("ОК"));
    btOK->setDefault(true);
    btCancel = Button(this, "btCancel", QRect(134, 252, 75, 25), QStringLiteral("Отмена"));
    btApply = Button(this, "btApply", QRect(214, 252, 75, 25), QStringLiteral("Применить"));
    connect(btOK, &QPushButton::clicked, this, &TfmSettings::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &TfmSettings::btCancelClick);
    connect(btApply, &QPushButton::clicked, this, &TfmSettings::btApplyClick);

    // Until the dialog is shown, which reads the autostart entry, the box stands for the
    // entry the first run writes.
    cbAutorun->setChecked(true);
    ShowSettings();
}

void TfmSettings::BuildMainPage(QWidget* page)
{
    cbAutorun = CheckBox(page, "cbAutorun", QRect(8, 10, 270, 17),
                         QStringLiteral("Запускать программу при старте Windows"));
    lbLanguage =
        Label(page, "lbLanguage", QRect(8, 36, 270, 14), QStringLiteral("Язык интерфейса:"));
    cbLanguage = MakeNamed<QComboBox>(page, "cbLanguage", QRect(8, 52, 270, 21));
    cbLanguage->setItemDelegate(new TLanguageItemDelegate(cbLanguage));
    lbMeasured =
        Label(page, "lbMeasured", QRect(8, 82, 270, 14), QStringLiteral("Система исчисления:"));
    cbMeasured = MakeNamed<QComboBox>(page, "cbMeasured", QRect(8, 98, 270, 21));
    cbMeasured->addItems({QStringLiteral("Английская"), QStringLiteral("Метрическая")});
    lbRefresh =
        Label(page, "lbRefresh", QRect(8, 128, 270, 14), QStringLiteral("Обновление данных:"));
    cbRefresh = MakeNamed<QComboBox>(page, "cbRefresh", QRect(8, 144, 130, 21));
    cbRefresh->addItems({QStringLiteral("По запросу"), QStringLiteral("30 минут"),
                         QStringLiteral("2 часа"), QStringLiteral("6 часов")});
    cbRefreshOnStart = CheckBox(page, "cbRefreshOnStart", QRect(150, 146, 128, 17),
                                QStringLiteral("При включении"));
    cbRefreshTemp = CheckBox(page, "cbRefreshTemp", QRect(8, 174, 270, 17),
                             QStringLiteral("T° каждые 30 минут"));
    cbRefreshTemp->setChecked(true);
}

void TfmSettings::BuildProxyPage(QWidget* page)
{
    cbUseProxy = CheckBox(page, "cbUseProxy", QRect(8, 10, 270, 17),
                          QStringLiteral("Использовать настройки прокси"));
    Label(page, "lbProxyServer", QRect(8, 40, 114, 14), QStringLiteral("Прокси сервер:"));
    edProxyServer = MakeNamed<QLineEdit>(page, "edProxyServer", QRect(126, 36, 152, 21));
    Label(page, "lbPort", QRect(8, 68, 114, 14), QStringLiteral("Порт:"));
    edPort = MakeNamed<QLineEdit>(page, "edPort", QRect(126, 64, 60, 21));
    Label(page, "lbUserName", QRect(8, 96, 114, 14), QStringLiteral("Имя пользователя:"));
    edUserName = MakeNamed<QLineEdit>(page, "edUserName", QRect(126, 92, 152, 21));
    Label(page, "lbPassword", QRect(8, 124, 114, 14), QStringLiteral("Пароль:"));
    edPassword = MakeNamed<QLineEdit>(page, "edPassword", QRect(126, 120, 152, 21));
    auto* asterisks = new AsteriskStyle;
    asterisks->setParent(edPassword);
    edPassword->setStyle(asterisks);
    edPassword->setEchoMode(QLineEdit::Password);
    cbBasic =
        CheckBox(page, "cbBasic", QRect(8, 150, 270, 17), QStringLiteral("Простая аутентификация"));
    cbBasic->hide();
}

void TfmSettings::BuildWarningsPage(QWidget* page)
{
    cbWarnings = CheckBox(page, "cbWarnings", QRect(8, 10, 270, 17),
                          QStringLiteral("Сообщать о предупреждениях метеослужб"));
    lbWarnLevel = Label(page, "lbWarnLevel", QRect(24, 36, 254, 14),
                        QStringLiteral("Не ниже уровня:"));
    cbWarnLevel = MakeNamed<QComboBox>(page, "cbWarnLevel", QRect(24, 52, 254, 21));
    cbWarnLevel->addItems({QStringLiteral("1 — незначительная опасность"),
                           QStringLiteral("2 — жёлтый"), QStringLiteral("3 — оранжевый"),
                           QStringLiteral("4 — красный")});
    cbWarnMark = CheckBox(page, "cbWarnMark", QRect(24, 82, 254, 17),
                          QStringLiteral("Отметка на иконке в трее"));
    connect(cbWarnings, &QCheckBox::toggled, this, [this](bool on) {
        lbWarnLevel->setEnabled(on);
        cbWarnLevel->setEnabled(on);
        cbWarnMark->setEnabled(on);
    });

    cbRainSoon = CheckBox(page, "cbRainSoon", QRect(8, 118, 270, 17),
                          QStringLiteral("Сообщать о скором дожде"));
    lbRainAhead = Label(page, "lbRainAhead", QRect(24, 144, 254, 14),
                        QStringLiteral("Предупреждать за:"));
    cbRainAhead = MakeNamed<QComboBox>(page, "cbRainAhead", QRect(24, 160, 130, 21));
    cbRainAhead->addItems({QStringLiteral("15 минут"), QStringLiteral("30 минут"),
                           QStringLiteral("1 час"), QStringLiteral("2 часа")});
    connect(cbRainSoon, &QCheckBox::toggled, this, [this](bool on) {
        lbRainAhead->setEnabled(on);
        cbRainAhead->setEnabled(on);
    });
}

void TfmSettings::ShowWarningSettings()
{
    const WarningSettings& w = App().Values.Warnings;
    cbWarnings->setChecked(w.On);
    cbWarnLevel->setCurrentIndex(std::clamp(w.LowestLevel, 1, 4) - 1);
    cbWarnMark->setChecked(w.IconMark);
    cbRainSoon->setChecked(w.RainSoon);
    cbRainAhead->setCurrentIndex(RainAheadItemOfMinutes(w.RainAheadMinutes));
    // toggled does not fire for an unchanged state.
    for (QWidget* control : {static_cast<QWidget*>(lbWarnLevel), static_cast<QWidget*>(cbWarnLevel),
                             static_cast<QWidget*>(cbWarnMark)})
        control->setEnabled(w.On);
    lbRainAhead->setEnabled(w.RainSoon);
    cbRainAhead->setEnabled(w.RainSoon);
}

void TfmSettings::ApplyWarnings()
{
    WarningSettings& w = App().Values.Warnings;
    const int level = cbWarnLevel->currentIndex() + 1;
    const int ahead = cbRainAhead->currentIndex();
    const bool changed = w.On != cbWarnings->isChecked() || w.IconMark != cbWarnMark->isChecked() ||
                         w.RainSoon != cbRainSoon->isChecked() ||
                         (level >= 1 && w.LowestLevel != level) ||
                         (ahead >= 0 && w.RainAheadMinutes != kRainAheadChoices[ahead]);
    w.On = cbWarnings->isChecked();
    w.IconMark = cbWarnMark->isChecked();
    w.RainSoon = cbRainSoon->isChecked();
    if (level >= 1)
        w.LowestLevel = level;
    if (ahead >= 0)
        w.RainAheadMinutes = kRainAheadChoices[ahead];
    if (changed)
        emit WarningsChosen();
}

void TfmSettings::BuildLookPage(QWidget* page)
{
    Label(page, "lbPicturePack", QRect(8, 10, 270, 14), QStringLiteral("Набор картинок:"));
    cbPicturePack = MakeNamed<QComboBox>(page, "cbPicturePack", QRect(8, 26, 270, 21));

    Label(page, "lbIconLook", QRect(8, 58, 270, 14), QStringLiteral("Настройки иконки в трее:"));
    btIconFont = Button(page, "btIconFont", QRect(8, 74, 86, 23), QStringLiteral("Шрифт"));
    btIconBackColor =
        Button(page, "btIconBackColor", QRect(98, 74, 88, 23), QStringLiteral("Цвет фона"));
    btIconTextColor =
        Button(page, "btIconTextColor", QRect(190, 74, 88, 23), QStringLiteral("Цвет текста"));

    Label(page, "lbHintLook", QRect(8, 108, 270, 14), QStringLiteral("Настройки окна прогноза:"));
    btHintFont = Button(page, "btHintFont", QRect(8, 124, 86, 23), QStringLiteral("Шрифт"));
    btHintBackColor =
        Button(page, "btHintBackColor", QRect(98, 124, 88, 23), QStringLiteral("Цвет фона"));
    btHintTextColor =
        Button(page, "btHintTextColor", QRect(190, 124, 88, 23), QStringLiteral("Цвет текста"));

    btDefault = Button(page, "btDefault", QRect(8, 164, 270, 25),
                       QStringLiteral("Восстановить настройки по умолчанию"));
    connect(btDefault, &QPushButton::clicked, this, &TfmSettings::btDefaultClick);
}

void TfmSettings::LinkCommands(QObject* owner)
{
    const std::pair<QPushButton*, const char*> links[] = {
        {btIconFont, "aIconFont"},           {btIconBackColor, "aIconBackColor"},
        {btIconTextColor, "aIconTextColor"}, {btHintFont, "aHintFont"},
        {btHintBackColor, "aHintBackColor"}, {btHintTextColor, "aHintTextColor"},
    };
    for (const auto& [button, name] : links) {
        QAction* action = owner->findChild<QAction*>(QString::fromLatin1(name));
        button->setEnabled(action != nullptr);
        if (!action)
            continue;
        auto follow = [button, action] {
            button->setText(action->text());
            button->setEnabled(action->isEnabled());
        };
        follow();
        connect(action, &QAction::changed, button, follow);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
    }
}

void TfmSettings::FillPicturePacks(const QStringList& picturesPaths)
{
    cbPicturePack->clear();
    // Hidden entries are not offered; folders and files alike are. A name found in more than
    // one folder is one pack (the user's own copy is the one shown).
    QStringList packs;
    for (const QString& path : picturesPaths)
        packs += QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    packs.sort();
    packs.removeDuplicates();
    cbPicturePack->addItems(packs);
    SelectPicturePack();
}

void TfmSettings::SelectPicturePack()
{
    // Letter case counts; a pack that is not there leaves nothing chosen.
    cbPicturePack->setCurrentIndex(cbPicturePack->findText(
        FromLocal8(App().Values.PicturePack), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TfmSettings::showEvent(QShowEvent* event)
{
    // Read fresh: the entry may have been removed, or the program moved, since. A window
    // shown again by the desktop (from another workspace, say) keeps what the user typed.
    if (!event->spontaneous()) {
        if (m_autorunQuery)
            cbAutorun->setChecked(m_autorunQuery());
        ShowSettings();
    }
    QDialog::showEvent(event);
}

void TfmSettings::ShowSettings()
{
    const Settings& s = App().Values;
    cbMeasured->setCurrentIndex(s.Metric == "1" ? 1 : 0);
    ShowRefreshSettings();
    ShowProxySettings();
    FillPicturePacks(App().PicturePackFolders());
    ChooseLanguageInUse();
    ShowWarningSettings();
}

void TfmSettings::ShowRefreshSettings()
{
    const Settings& s = App().Values;
    cbRefresh->setCurrentIndex(RefreshItemOfPeriod(s.RefreshPeriod));
    cbRefreshOnStart->setChecked(s.RefreshOnStart);
    // The temperature refresh is on exactly when it runs every 30 minutes.
    cbRefreshTemp->setChecked(s.RefreshTempPeriod == 30);
}

void TfmSettings::btApplyClick()
{
    ApplyAutorun();
    ApplyUnits();
    ApplyRefreshChoices();
    ApplyProxy();
    ApplyLanguage();
    ApplyPicturePack();
    ApplyWarnings();
}

void TfmSettings::ApplyAutorun()
{
    // A failure leaves the box as the user set it.
    emit AutorunChosen(cbAutorun->isChecked());
}

void TfmSettings::ApplyUnits()
{
    App().Values.Metric = cbMeasured->currentIndex() == 0 ? "0" : "1";
}

void TfmSettings::ApplyRefreshChoices()
{
    const int item = cbRefresh->currentIndex();
    if (item >= 0 && item < 4)
        emit RefreshPeriodChosen(PeriodOfRefreshItem(item));
    emit RefreshOnStartChosen(cbRefreshOnStart->isChecked());
    emit RefreshTempChosen(cbRefreshTemp->isChecked());
}

void TfmSettings::ApplyProxy()
{
    // The city search takes it from the settings at each search.
    Settings& s = App().Values;
    s.UseProxy = cbUseProxy->isChecked();
    s.ProxyUserName = Local8(edUserName->text());
    s.ProxyServer = Local8(edProxyServer->text());
    s.ProxyPort = ProxyPortFromText(edPort->text());
    s.ProxyPassword = Local8(edPassword->text());
    s.ProxyBasic = cbBasic->isChecked();
}

void TfmSettings::ApplyPicturePack()
{
    if (cbPicturePack->currentIndex() < 0)
        return;
    const std::string pack = Local8(cbPicturePack->currentText());
    if (pack == App().Values.PicturePack)
        return;
    App().Values.PicturePack = pack;
    emit PicturePackChanged();
}

void TfmSettings::btOKClick()
{
    btApplyClick();
    hide();
}

void TfmSettings::btCancelClick()
{
    const Settings& s = App().Values;
    cbMeasured->setCurrentIndex(s.Metric == "1" ? 1 : 0);
    ShowRefreshSettings();
    ShowProxySettings();
    SelectPicturePack();
    ChooseLanguageInUse();
    ShowWarningSettings();
    // The colour and font buttons acted at once; what they changed stays.
    hide();
}

void TfmSettings::ShowProxySettings()
{
    const Settings& s = App().Values;
    cbUseProxy->setChecked(s.UseProxy);
    edUserName->setText(FromLocal8(s.ProxyUserName));
    edProxyServer->setText(FromLocal8(s.ProxyServer));
    edPort->setText(QString::number(s.ProxyPort));
    edPassword->setText(FromLocal8(s.ProxyPassword));
    cbBasic->setChecked(s.ProxyBasic);
}

void TfmSettings::reject()
{
    btCancelClick();
    QDialog::reject();
}

void TfmSettings::btDefaultClick()
{
    AppState& app = App();
    Settings& s = app.Values;
    // These icon colours are the look's own defaults, not those of a file that lacks them.
    s.IconTextColor = kDefaultLookIconTextColor;
    s.IconBackColor = kDefaultLookIconBackColor;
    s.IconFont = FontSpec{1, s.IconTextColor, -8, "Small Fonts", 6, fsBold};
    s.HintTextColor = kHintTextColor;
    s.HintBackColor = kHintBackColor;
    s.HintTopColor1 = kHintTopColor1;
    s.HintTopColor2 = kHintTopColor2;
    s.HintFont = FontSpec{1, s.HintTextColor, -11, "Tahoma", 8, 0};
    app.IconFont = FontFromSpec(s.IconFont);
    app.HintFont = FontFromSpec(s.HintFont);
    emit LookDefaultsRestored();
}

void TfmSettings::ApplyLanguage()
{
    // The chosen entry's language item loads its language, unless it is the one in use.
    if (cbLanguage->currentIndex() < 0)
        return;
    if (auto* item = qobject_cast<QAction*>(cbLanguage->currentData().value<QObject*>()))
        emit LanguageChosen(item);
}

void TfmSettings::ChooseLanguageInUse()
{
    const QString inUse = QFileInfo(FromLocal8(App().Values.Language)).fileName();
    for (int i = 0; i < cbLanguage->count(); ++i) {
        auto* item = qobject_cast<QAction*>(cbLanguage->itemData(i).value<QObject*>());
        // By file name: the file in use may be the user's copy of a shipped one.
        if (item && item->objectName().mid(2) + QStringLiteral(".lng") == inUse) {
            cbLanguage->setCurrentIndex(i);
            return;
        }
    }
}

void TfmSettings::ClearLanguages()
{
    cbLanguage->clear();
}

void TfmSettings::AddLanguage(QAction* item, const QString& caption, bool inUse)
{
    cbLanguage->addItem(item->icon(), caption, QVariant::fromValue<QObject*>(item));
    if (inUse)
        cbLanguage->setCurrentIndex(cbLanguage->count() - 1);
}

void TfmSettings::KeepChoicesOverLoad()
{
    m_keptRefreshItem = cbRefresh->currentIndex();
    m_keptUnitsItem = cbMeasured->currentIndex();
}

void TfmSettings::RestoreChoicesAfterLoad()
{
    if (m_keptRefreshItem >= 0)
        cbRefresh->setCurrentIndex(m_keptRefreshItem);
    if (m_keptUnitsItem >= 0)
        cbMeasured->setCurrentIndex(m_keptUnitsItem);
}

} // namespace nimbrel
