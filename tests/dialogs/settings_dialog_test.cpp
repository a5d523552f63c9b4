#include "window_kit/fonts.h"
#include "forecast_window/forecast_window.h"
#include "settings_window/language_item_delegate.h"
#include "settings_window/settings_dialog.h"
#include "tests/dialogs/dialog_fixture.h"

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

class SettingsDialogTest : public DialogFixture
{
protected:
    TfmSettings* Dialog() const { return Windows().fmSettings; }
    TfmMain* Main() const { return Windows().fmMain; }
    static std::string Executable()
    {
        return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    }
};

} // namespace

TEST_F(SettingsDialogTest, HasItsPagesAndControls)
{
    Start("FirstRun=0");
    TfmSettings* d = Dialog();
    EXPECT_EQ(d->size(), QSize(296, 282));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Настройки"));
    ASSERT_EQ(d->pcSettings->count(), 4);
    EXPECT_EQ(d->pcSettings->tabText(0), QStringLiteral("Основные"));
    EXPECT_EQ(d->pcSettings->tabText(1), QStringLiteral("Прокси"));
    EXPECT_EQ(d->pcSettings->tabText(2), QStringLiteral("Отображение"));
    EXPECT_EQ(d->pcSettings->tabText(3), QStringLiteral("Предупреждения"));
    for (const char* name :
         {"cbAutorun",       "lbLanguage",      "cbLanguage",       "lbMeasured",      "cbMeasured",
          "lbRefresh",       "cbRefresh",       "cbRefreshOnStart", "cbRefreshTemp",   "cbUseProxy",
          "edProxyServer",   "edPort",          "edUserName",       "edPassword",      "cbBasic",
          "cbPicturePack",   "btIconFont",      "btIconBackColor",  "btIconTextColor", "btHintFont",
          "btHintBackColor", "btHintTextColor", "btDefault",        "btApply",         "btOK",
          "btCancel"})
        EXPECT_TRUE(d->findChild<QWidget*>(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(d->btOK->isDefault());
    EXPECT_TRUE(d->cbBasic->isHidden());
    EXPECT_EQ(d->edPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d->edPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                d->edPassword),
              '*');
    // The icon's buttons show the captions of their commands.
    EXPECT_EQ(d->btIconFont->text(), Main()->aIconFont->text());
    EXPECT_EQ(d->btIconBackColor->text(), Main()->aIconBackColor->text());
}

TEST_F(SettingsDialogTest, ApplyStoresUnitsRefreshAndPort)
{
    struct Case
    {
        int measured;
        const char* metric;
        int refresh;
        int minutes;
        const char* action;
        const char* port;
        int storedPort;
    };
    const Case cases[] = {
        {0, "0", 0, 10080, "aRefreshPeriod0", "", 8080},
        {1, "1", 1, 30, "aRefreshPeriod1", "abc", 8080},
        {0, "0", 2, 120, "aRefreshPeriod2", "3128", 3128},
        {1, "1", 3, 360, "aRefreshPeriod3", "  81", 81},
        {1, "1", 1, 30, "aRefreshPeriod1", "80x", 8080},
        {1, "1", 2, 120, "aRefreshPeriod2", "8 0", 8080},
    };
    Start("FirstRun=0\r\nRefreshPeriod=45");
    TfmSettings* d = Dialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        d->cbMeasured->setCurrentIndex(c.measured);
        d->cbRefresh->setCurrentIndex(c.refresh);
        d->edPort->setText(QString::fromLatin1(c.port));
        d->btApply->click();
        EXPECT_EQ(App().Values.Metric, c.metric);
        EXPECT_EQ(App().Values.RefreshPeriod, c.minutes);
        EXPECT_EQ(Main()->Timers->tmRefresh->interval(), c.minutes * 60000);
        EXPECT_TRUE(Main()->Timers->tmRefresh->isActive());
        EXPECT_TRUE(Main()->findChild<QAction*>(QString::fromLatin1(c.action))->isChecked());
        EXPECT_EQ(App().Values.ProxyPort, c.storedPort);
    }
}

TEST_F(SettingsDialogTest, ApplyRunsTheRefreshSwitchesAndStoresTheProxy)
{
    Start("FirstRun=0\r\nRefreshOnStart=0\r\nRefreshTempPeriod=30");
    TfmSettings* d = Dialog();
    d->cbRefreshOnStart->setChecked(true);
    d->cbRefreshTemp->setChecked(false);
    d->cbUseProxy->setChecked(true);
    d->edProxyServer->setText(QStringLiteral("proxy.local"));
    d->edPort->setText(QStringLiteral("3128"));
    d->edUserName->setText(QStringLiteral("Пётр"));
    d->edPassword->setText(QStringLiteral("s=cr#t"));
    d->cbBasic->setChecked(true);
    d->btApply->click();

    const Settings& s = App().Values;
    EXPECT_TRUE(s.RefreshOnStart);
    EXPECT_TRUE(Main()->aRefreshOnStart->isChecked());
    EXPECT_EQ(s.RefreshTempPeriod, 10080);
    EXPECT_FALSE(Main()->aRefreshTemp->isChecked());
    EXPECT_EQ(Main()->Timers->tmRefreshTemp->interval(), 10080 * 60000);
    EXPECT_TRUE(s.UseProxy);
    EXPECT_EQ(s.ProxyServer, "proxy.local");
    EXPECT_EQ(s.ProxyPort, 3128);
    EXPECT_EQ(QString::fromLocal8Bit(s.ProxyUserName.c_str()), QStringLiteral("Пётр"));
    EXPECT_EQ(s.ProxyPassword, "s=cr#t");
    EXPECT_TRUE(s.ProxyBasic);
    EXPECT_TRUE(d->isHidden()) << "Apply leaves the dialog as it was";
}

TEST_F(SettingsDialogTest, TheWarningsPageStoresItsChoicesOnApplyAndCancelShowsThemAgain)
{
    Start("FirstRun=0");
    TfmSettings* d = Dialog();
    // A file without the section: the mark on, from level 2, rain soon off (the tests' start
    // switches warnings themselves off).
    EXPECT_EQ(d->cbWarnings->isChecked(), App().Values.Warnings.On);
    EXPECT_EQ(d->cbWarnLevel->currentIndex(), 1);
    EXPECT_TRUE(d->cbWarnMark->isChecked());
    EXPECT_FALSE(d->cbRainSoon->isChecked());
    EXPECT_FALSE(d->cbRainAhead->isEnabled());
    EXPECT_EQ(d->cbRainAhead->currentIndex(), 2);

    QSignalSpy chosen(d, &TfmSettings::WarningsChosen);
    d->btApply->click();
    EXPECT_EQ(chosen.count(), 0) << "nothing changed";

    const struct
    {
        bool on;
        int level;
        bool mark;
        bool rain;
        int aheadItem;
        int aheadMinutes;
    } cases[] = {{false, 3, false, true, 0, 15},
                 {true, 4, true, true, 3, 120},
                 {true, 1, false, false, 1, 30}};
    for (const auto& c : cases) {
        d->cbWarnings->setChecked(c.on);
        d->cbWarnLevel->setCurrentIndex(c.level - 1);
        d->cbWarnMark->setChecked(c.mark);
        d->cbRainSoon->setChecked(c.rain);
        d->cbRainAhead->setCurrentIndex(c.aheadItem);
        EXPECT_EQ(d->cbWarnLevel->isEnabled(), c.on);
        EXPECT_EQ(d->cbRainAhead->isEnabled(), c.rain);
        d->btApply->click();
        const WarningSettings& w = App().Values.Warnings;
        EXPECT_EQ(w.On, c.on);
        EXPECT_EQ(w.LowestLevel, c.level);
        EXPECT_EQ(w.IconMark, c.mark);
        EXPECT_EQ(w.RainSoon, c.rain);
        EXPECT_EQ(w.RainAheadMinutes, c.aheadMinutes);
    }
    EXPECT_EQ(chosen.count(), 3);

    d->cbWarnings->setChecked(false);
    d->cbRainAhead->setCurrentIndex(3);
    d->btCancel->click();
    EXPECT_TRUE(d->cbWarnings->isChecked());
    EXPECT_EQ(d->cbRainAhead->currentIndex(), 1);
    EXPECT_EQ(RainAheadItemOfMinutes(45), 2); // a hand-edited 45 shows as the hour
    EXPECT_EQ(RainAheadItemOfMinutes(500), 3);
}

TEST_F(SettingsDialogTest, OkAppliesAndHides)
{
    Start("FirstRun=0\r\nMetric=1");
    TfmSettings* d = Dialog();
    Main()->aSettingForm->trigger();
    ASSERT_TRUE(d->isVisible());
    d->cbMeasured->setCurrentIndex(0);
    d->btOK->click();
    EXPECT_EQ(App().Values.Metric, "0");
    EXPECT_FALSE(d->isVisible());
}

TEST_F(SettingsDialogTest, ApplyLoadsTheChosenLanguageAndCancelChoosesTheOneInUse)
{
    CopyLanguageFiles();
    Start("FirstRun=0\r\nLanguage=english.lng");
    TfmSettings* d = Dialog();
    QStringList names;
    for (int i = 0; i < d->cbLanguage->count(); ++i)
        names << d->cbLanguage->itemText(i);
    ASSERT_EQ(names.size(), 2) << names.join('|').toStdString();
    const int english = d->cbLanguage->currentIndex();
    ASSERT_GE(english, 0);
    const int russian = 1 - english;
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Settings"));

    // Cancel goes back to the language in use.
    Main()->aSettingForm->trigger();
    d->cbLanguage->setCurrentIndex(russian);
    d->btCancel->click();
    EXPECT_EQ(d->cbLanguage->currentIndex(), english);
    EXPECT_EQ(App().Values.Language, "english.lng");

    d->cbLanguage->setCurrentIndex(russian);
    d->btApply->click();
    EXPECT_EQ(App().Values.Language, "russian.lng");
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Настройки"));
    EXPECT_EQ(d->cbLanguage->currentText(), names[russian]);
}

TEST_F(SettingsDialogTest, PicturePackRedisplaysTheForecastOnlyWhenChanged)
{
    Start("FirstRun=0\r\nPicturePack=Stardock Icon");
    TfmSettings* d = Dialog();
    ASSERT_EQ(d->cbPicturePack->currentText(), QStringLiteral("Stardock Icon"));
    SettleSaves();

    // The redisplay is the one step of Apply that writes the settings file.
    ASSERT_TRUE(QFile::remove(DataIni()));
    d->btApply->click();
    SettleSaves();
    EXPECT_FALSE(QFile::exists(DataIni())) << "an unchanged pack redisplayed the forecast";

    d->cbPicturePack->setCurrentIndex(d->cbPicturePack->findText(QStringLiteral("Other pack")));
    d->btApply->click();
    SettleSaves();
    EXPECT_EQ(App().Values.PicturePack, "Other pack");
    EXPECT_TRUE(ReadDataIni().contains("PicturePack=Other pack"));
}

TEST_F(SettingsDialogTest, ApplySkipsThePackWhenNoneIsChosen)
{
    Start("FirstRun=0\r\nPicturePack=stardock icon");
    TfmSettings* d = Dialog();
    // Letter case counts: no pack matches.
    EXPECT_EQ(d->cbPicturePack->currentIndex(), -1);
    d->btApply->click();
    EXPECT_EQ(App().Values.PicturePack, "stardock icon");
    // With no language listed, the language step is skipped as well.
    EXPECT_EQ(d->cbLanguage->currentIndex(), -1);
}

TEST_F(SettingsDialogTest, PicturePacksAreTheFoldersAndFilesOfPictures)
{
    QDir(Folder()).mkpath(QStringLiteral("Pictures"));
    WriteFile(QStringLiteral("Pictures/readme.txt"), "x");
    WriteFile(QStringLiteral("Pictures/.hidden"), "x");
    Start("FirstRun=0\r\nPicturePack=Other pack");
    QStringList packs;
    for (int i = 0; i < Dialog()->cbPicturePack->count(); ++i)
        packs << Dialog()->cbPicturePack->itemText(i);
    EXPECT_EQ(packs.join('|'), QStringLiteral("Other pack|Stardock Icon|readme.txt"));
    EXPECT_EQ(Dialog()->cbPicturePack->currentText(), QStringLiteral("Other pack"));
}

TEST_F(SettingsDialogTest, CancelSetsTheControlsBackFromTheValues)
{
    Start("FirstRun=0\r\nMetric=1\r\nRefreshPeriod=120\r\nRefreshOnStart=1\r\n"
          "RefreshTempPeriod=30\r\nPicturePack=Stardock Icon\r\n"
          "[Proxy]\r\nUseProxy=1\r\nProxyServer=old.host\r\nProxyPort=3128\r\nProxyUserName=me");
    TfmSettings* d = Dialog();
    // Filled at start.
    EXPECT_EQ(d->edProxyServer->text(), QStringLiteral("old.host"));
    EXPECT_EQ(d->edPort->text(), QStringLiteral("3128"));
    EXPECT_EQ(d->cbRefresh->currentIndex(), 2);
    Main()->aSettingForm->trigger();
    d->cbMeasured->setCurrentIndex(0);
    d->cbRefresh->setCurrentIndex(3);
    d->cbRefreshOnStart->setChecked(false);
    d->cbRefreshTemp->setChecked(false);
    d->cbUseProxy->setChecked(false);
    d->edProxyServer->setText(QStringLiteral("new.host"));
    d->edPort->setText(QStringLiteral("99"));
    d->edUserName->setText(QStringLiteral("you"));
    d->edPassword->setText(QStringLiteral("pw"));
    d->cbBasic->setChecked(true);
    d->cbPicturePack->setCurrentIndex(d->cbPicturePack->findText(QStringLiteral("Other pack")));
    d->btCancel->click();

    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->cbMeasured->currentIndex(), 1);
    EXPECT_EQ(d->cbRefresh->currentIndex(), 2);
    EXPECT_TRUE(d->cbRefreshOnStart->isChecked());
    EXPECT_TRUE(d->cbRefreshTemp->isChecked());
    EXPECT_TRUE(d->cbUseProxy->isChecked());
    EXPECT_EQ(d->edProxyServer->text(), QStringLiteral("old.host"));
    EXPECT_EQ(d->edPort->text(), QStringLiteral("3128"));
    EXPECT_EQ(d->edUserName->text(), QStringLiteral("me"));
    EXPECT_EQ(d->edPassword->text(), QString());
    EXPECT_FALSE(d->cbBasic->isChecked());
    EXPECT_EQ(d->cbPicturePack->currentText(), QStringLiteral("Stardock Icon"));
    // Nothing was applied.
    EXPECT_EQ(App().Values.RefreshPeriod, 120);
    EXPECT_EQ(App().Values.ProxyServer, "old.host");

    // Escape cancels the same way.
    Main()->aSettingForm->trigger();
    d->edPort->setText(QStringLiteral("1"));
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->edPort->text(), QStringLiteral("3128"));
}

TEST_F(SettingsDialogTest, RestoredLookSurvivesCancel)
{
    Start("FirstRun=0\r\n[Icon]\r\nTextColor=255\r\nBackColor=65280\r\n"
          "[Hint]\r\nTextColor=1\r\nBackColor=2\r\nTopColor1=3\r\nTopColor2=4");
    TfmSettings* d = Dialog();
    ASSERT_EQ(IconBackground(), OnIcon(65280));
    Main()->aSettingForm->trigger();
    d->btDefault->click();
    d->btCancel->click();

    const Settings& s = App().Values;
    EXPECT_EQ(s.IconTextColor, 12581887u);
    EXPECT_EQ(s.IconBackColor, 9723664u);
    EXPECT_EQ(s.IconFont.Color, 12581887u);
    EXPECT_EQ(s.IconFont.Name, "Small Fonts");
    EXPECT_EQ(s.IconFont.Height, -8);
    EXPECT_EQ(s.IconFont.Size, 6);
    EXPECT_EQ(s.IconFont.Style, unsigned(fsBold));
    EXPECT_EQ(s.HintTextColor, 6176512u);
    EXPECT_EQ(s.HintBackColor, 13303807u);
    EXPECT_EQ(s.HintTopColor1, 7721192u);
    EXPECT_EQ(s.HintTopColor2, 13628410u);
    EXPECT_EQ(s.HintFont.Color, 6176512u);
    EXPECT_EQ(s.HintFont.Name, "Tahoma");
    EXPECT_EQ(s.HintFont.Size, 8);
    EXPECT_EQ(s.HintFont.Style, 0u);
    EXPECT_EQ(App().IconFont.family(), QStringLiteral("Small Fonts"));
    EXPECT_TRUE(App().IconFont.bold());
    EXPECT_EQ(App().HintFont.family(), QStringLiteral("Tahoma"));
    // The tray icon was drawn again in the restored colours.
    EXPECT_EQ(IconBackground(), OnIcon(9723664));
}

TEST_F(SettingsDialogTest, LookButtonsRunTheirCommandsAtOnce)
{
    Start("FirstRun=0");
    SetLookDialogAnswersForTests(
        LookDialogAnswers{nullptr, [](const QColor&) { return QColor(255, 0, 0); }});
    Dialog()->btIconBackColor->click();
    EXPECT_EQ(App().Values.IconBackColor, 255u);
    EXPECT_EQ(IconBackground(), OnIcon(255));
    // A caption given to the command shows on its button.
    Main()->aIconFont->setText(QStringLiteral("Font"));
    EXPECT_EQ(Dialog()->btIconFont->text(), QStringLiteral("Font"));
}

TEST_F(SettingsDialogTest, StartWithTheSystemIsTheAutostartEntryOfThisExecutable)
{
    Start("FirstRun=0");
    TfmSettings* d = Dialog();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(AutostartEntryPath())))
        << "only a first run writes the entry at start";

    d->cbAutorun->setChecked(true);
    d->btApply->click();
    EXPECT_TRUE(AutostartEntryNames(Executable()));
    d->show();
    EXPECT_TRUE(d->cbAutorun->isChecked());
    d->hide();

    d->cbAutorun->setChecked(false);
    d->btApply->click();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(AutostartEntryPath())));
    d->cbAutorun->setChecked(true);
    d->show();
    EXPECT_FALSE(d->cbAutorun->isChecked()) << "Show reads the entry again";
    d->hide();

    // An entry left by the program at another place is not ours.
    ASSERT_TRUE(WriteAutostartEntry("/opt/old/nimbrel"));
    d->show();
    EXPECT_FALSE(d->cbAutorun->isChecked());
}

TEST_F(SettingsDialogTest, ShowingTheDialogShowsTheSettingsValuesOfTheMoment)
{
    // Values changed elsewhere while the dialog was hidden: by the menu's commands, or by
    // hand for the values no command changes.
    struct Case
    {
        const char* name;
        std::function<void()> change;
        std::function<bool(const TfmSettings*)> shown;
    };
    const Case cases[] = {
        {"refresh period", [this] { Main()->aRefreshPeriod2->trigger(); },
         [](const TfmSettings* d) { return d->cbRefresh->currentIndex() == 2; }},
        {"refresh on start", [this] { Main()->aRefreshOnStart->trigger(); },
         [](const TfmSettings* d) { return d->cbRefreshOnStart->isChecked(); }},
        {"temperature refresh", [this] { Main()->aRefreshTemp->trigger(); },
         [](const TfmSettings* d) { return !d->cbRefreshTemp->isChecked(); }},
        {"units", [] { App().Values.Metric = "0"; },
         [](const TfmSettings* d) { return d->cbMeasured->currentIndex() == 0; }},
        {"proxy", [] { App().Values.ProxyServer = "proxy.local"; },
         [](const TfmSettings* d) {
             return d->edProxyServer->text() == QStringLiteral("proxy.local");
         }},
        {"picture pack", [] { App().Values.PicturePack = "Other pack"; },
         [](const TfmSettings* d) {
             return d->cbPicturePack->currentText() == QStringLiteral("Other pack");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start("FirstRun=0\r\nRefreshPeriod=30\r\nRefreshOnStart=0\r\nRefreshTempPeriod=30\r\n"
              "Metric=1");
        TfmSettings* d = Dialog();
        ASSERT_FALSE(c.shown(d));
        c.change();
        Main()->aSettingForm->trigger();
        EXPECT_TRUE(c.shown(d));
        d->btCancel->click();
        TearDown();
    }
}

TEST_F(SettingsDialogTest, ApplyReportsTheRefreshChoicesWithoutAnyOtherWindow)
{
    Start("FirstRun=0");
    // A dialog of its own, connected to nothing: what Apply chose arrives as its signals.
    TfmSettings d;
    QSignalSpy periods(&d, &TfmSettings::RefreshPeriodChosen);
    QSignalSpy onStart(&d, &TfmSettings::RefreshOnStartChosen);
    QSignalSpy temp(&d, &TfmSettings::RefreshTempChosen);
    const int before = App().Values.RefreshPeriod;
    const int minutes[] = {10080, 30, 120, 360};
    for (int item = 0; item < 4; ++item) {
        SCOPED_TRACE(item);
        d.cbRefresh->setCurrentIndex(item);
        d.cbRefreshOnStart->setChecked(item % 2 == 0);
        d.cbRefreshTemp->setChecked(item % 2 == 1);
        d.btApply->click();
        ASSERT_EQ(periods.count(), item + 1);
        EXPECT_EQ(periods.last().at(0).toInt(), minutes[item]);
        EXPECT_EQ(onStart.last().at(0).toBool(), item % 2 == 0);
        EXPECT_EQ(temp.last().at(0).toBool(), item % 2 == 1);
    }
    EXPECT_EQ(App().Values.RefreshPeriod, before) << "the period is put into effect elsewhere";
}

TEST_F(SettingsDialogTest, FirstRunWritesTheAutostartEntry)
{
    Start("FirstRun=1");
    EXPECT_TRUE(AutostartEntryNames(Executable()));
}

TEST(LanguageItemDelegate, DrawsTheFlagCentredInItsColumnAndTheNameBesideIt)
{
    QImage flagPicture(16, 11, QImage::Format_ARGB32);
    flagPicture.fill(QColor(200, 0, 0));
    QStandardItemModel model;
    auto* item =
        new QStandardItem(QIcon(QPixmap::fromImage(flagPicture)), QStringLiteral("Русский"));
    model.appendRow(item);
    TLanguageItemDelegate delegate;

    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 120, TLanguageItemDelegate::kItemHeight);
        option.palette.setColor(QPalette::Base, QColor(255, 255, 255));
        option.palette.setColor(QPalette::Text, QColor(0, 0, 0));
        option.palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
        option.palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
        option.state = selected ? QStyle::State_Selected : QStyle::State_None;
        QImage canvas(120, TLanguageItemDelegate::kItemHeight, QImage::Format_RGB32);
        canvas.fill(Qt::green);
        {
            QPainter p(&canvas);
            delegate.paint(&p, option, model.index(0, 0));
        }
        const QColor back = selected ? QColor(0, 0, 255) : QColor(255, 255, 255);
        // (25 - 16) / 2 = 4 and (15 - 11) / 2 = 2, rounded toward zero.
        EXPECT_EQ(canvas.pixelColor(4, 2), QColor(200, 0, 0));
        EXPECT_EQ(canvas.pixelColor(19, 12), QColor(200, 0, 0));
        EXPECT_EQ(canvas.pixelColor(3, 2), back);
        EXPECT_EQ(canvas.pixelColor(20, 2), back);
        EXPECT_EQ(canvas.pixelColor(4, 1), back);
        EXPECT_EQ(canvas.pixelColor(4, 13), back);
        // The name starts in the 26th column, in the list's text colour.
        const QColor ink = selected ? QColor(255, 255, 255) : QColor(0, 0, 0);
        auto nearInk = [&](const QColor& c) {
            auto distance = [&c](const QColor& to) {
                return std::abs(c.red() - to.red()) + std::abs(c.green() - to.green()) +
                       std::abs(c.blue() - to.blue());
            };
            return distance(ink) < distance(back);
        };
        int inkBeforeColumn = 0;
        int inkAfterColumn = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 21; x < canvas.width(); ++x)
                if (nearInk(canvas.pixelColor(x, y)))
                    ++(x < 25 ? inkBeforeColumn : inkAfterColumn);
        EXPECT_EQ(inkBeforeColumn, 0);
        EXPECT_GT(inkAfterColumn, 10);
    }
    QStyleOptionViewItem option;
    EXPECT_EQ(delegate.sizeHint(option, model.index(0, 0)).height(), 15);
}
