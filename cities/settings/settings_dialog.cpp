#include "cities/settings/settings_dialog.h"

#include "app/common/named_widget.h"

#include "app/common/app_state.h"
#include "app/desktop/autostart.h"
#include "app/common/fonts.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "cities/settings/language_item_delegate.h"
#include "forecast_window/forecast_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>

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

// The executable as the autostart entry names it.
std::string ThisExecutable()
{
    return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}

constexpr int kPeriods[] = {10080, 30, 120, 360};

} // namespace

void SetStartWithSystem(bool on)
{
    if (on)
        WriteAutostartEntry(ThisExecutable());
    else
        DeleteAutostartEntry();
}

bool StartsWithSystem()
{
    return AutostartEntryNames(ThisExecutable());
}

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
    BuildMainPage(tsMain);
    BuildProxyPage(tsProxy);
    BuildLookPage(tsLook);

    btOK = Button(this, "btOK", QRect(54, 252, 75, 25), QStringLiteral("ОК"));
    btOK->setDefault(true);
    btCancel = Button(this, "btCancel", QRect(134, 252, 75, 25), QStringLiteral("Отмена"));
    btApply = Button(this, "btApply", QRect(214, 252, 75, 25), QStringLiteral("Применить"));
    connect(btOK, &QPushButton::clicked, this, &TfmSettings::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &TfmSettings::btCancelClick);
    connect(btApply, &QPushButton::clicked, this, &TfmSettings::btApplyClick);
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
    // Read fresh: the entry may have been removed, or the program moved, since.
    if (!event->spontaneous())
        cbAutorun->setChecked(StartsWithSystem());
    QDialog::showEvent(event);
}

void TfmSettings::btApplyClick()
{
    Settings& s = App().Values;
    TfmMain* main = Windows().fmMain;

    // 1. Start with the system. A failure leaves the box as the user set it.
    SetStartWithSystem(cbAutorun->isChecked());

    // 2. Units
    s.Metric = cbMeasured->currentIndex() == 0 ? "0" : "1";

    if (main) {
        // 3. Refresh period, through its command, which also sets the timer.
        QAction* periods[] = {main->aRefreshPeriod0, main->aRefreshPeriod1, main->aRefreshPeriod2,
                              main->aRefreshPeriod3};
        const int item = cbRefresh->currentIndex();
        if (item >= 0 && item < 4) {
            periods[item]->setChecked(true);
            main->aRefreshPeriodExecute(PeriodOfRefreshItem(item));
        }
        // 4, 5. The two refresh switches, through their commands.
        main->aRefreshOnStart->setChecked(cbRefreshOnStart->isChecked());
        main->aRefreshOnStartExecute();
        main->aRefreshTemp->setChecked(cbRefreshTemp->isChecked());
        main->aRefreshTempExecute();
    }

    // 6. Proxy. The city search takes it from the settings at each search.
    s.UseProxy = cbUseProxy->isChecked();
    s.ProxyUserName = Local8(edUserName->text());
    s.ProxyServer = Local8(edProxyServer->text());
    s.ProxyPort = ProxyPortFromText(edPort->text());
    s.ProxyPassword = Local8(edPassword->text());
    s.ProxyBasic = cbBasic->isChecked();

    // 7. Language
    ApplyLanguage();

    // 8. Picture pack: the forecast is shown again with the new pictures.
    if (cbPicturePack->currentIndex() >= 0) {
        const std::string pack = Local8(cbPicturePack->currentText());
        if (pack != s.PicturePack) {
            s.PicturePack = pack;
            RedisplayForecast();
        }
    }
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
    cbRefresh->setCurrentIndex(RefreshItemOfPeriod(s.RefreshPeriod));
    if (TfmMain* main = Windows().fmMain) {
        cbRefreshOnStart->setChecked(main->aRefreshOnStart->isChecked());
        cbRefreshTemp->setChecked(main->aRefreshTemp->isChecked());
    }
    ShowProxySettings();
    SelectPicturePack();
    ChooseLanguageInUse();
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
    if (TfmMain* main = Windows().fmMain)
        main->DrawTrayIcon();
    if (TfmHint* hint = Windows().fmHint)
        hint->ApplyLook();
}

void TfmSettings::ApplyLanguage()
{
    // The chosen entry's language item loads its language, unless it is the one in use.
    if (cbLanguage->currentIndex() < 0)
        return;
    if (TfmMain* main = Windows().fmMain)
        main->ApplyLanguageChoice();
}

void TfmSettings::ChooseLanguageInUse()
{
    if (TfmMain* main = Windows().fmMain)
        main->ResetLanguageChoice();
}

void TfmSettings::RedisplayForecast()
{
    TfmHint* hint = Windows().fmHint;
    if (!hint)
        return;
    // The forecast window's city-change handler runs as on a new choice of the same city.
    emit hint->cbCity->currentIndexChanged(hint->cbCity->currentIndex());
}

} // namespace nimbrel
