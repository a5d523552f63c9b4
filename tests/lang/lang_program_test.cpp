#include "app/app_state.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "cities/settings_dialog.h"
#include "lang/lang_table.h"
#include "lang/mc_lang.h"
#include "lang/program_texts.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace nimbrel;

namespace {

using Lines = std::vector<std::string>;

// The program started in a temporary program folder with the language files a test gives,
// as at a real start; TearDown ends it as at exit, which writes the language file.
class LangProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("Lang"));
        Texts() = ProgramTexts{};
    }

    void Start(const std::string& settings)
    {
        QFile ini(m_dir.path() + QStringLiteral("/data.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[Settings]\r\nFirstRun=0\r\n" + settings + "\r\n").c_str());
        ini.close();
        InitSharedState(m_dir.path(), m_dir.path() + QStringLiteral("/nimbrel"));
        CreateWindows();
        Windows().fmMain->FormCreate();
        m_running = true;
    }

    void Exit()
    {
        if (!m_running)
            return;
        m_running = false;
        ReleaseSharedState();
        DestroyWindows();
    }

    void TearDown() override { Exit(); }

    QString LangFile(const QString& name) const { return m_dir.path() + "/Lang/" + name; }

    void WriteLang(const QString& name, const QByteArray& utf8)
    {
        QFile f(LangFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(utf8);
    }

    Lines FileLines(const QString& name)
    {
        LangTable table;
        EXPECT_TRUE(table.Load(LangFile(name).toStdString()));
        return table.Lines();
    }

    static bool Has(const Lines& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    static std::string SectionOf(const std::string& line) { return line.substr(0, line.find('.')); }

    TmcLang* mcLang() const { return Windows().fmMain->mcLang; }

    QTemporaryDir m_dir;
    bool m_running = false;
};

TEST_F(LangProgramTest, EmptyFileBecomesATemplateOfEveryWindowInCreationOrder)
{
    WriteLang(QStringLiteral("english.lng"), "");
    Start("Language=english.lng");
    Exit();
    const Lines lines = FileLines(QStringLiteral("english.lng"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "BaseProperties.AppTitle=nimbrel");
    EXPECT_EQ(lines[1], "BaseProperties.Language=Default");
    EXPECT_EQ(lines[2], "BaseProperties.FormsFont=Tahoma");

    // Sections come in the windows' creation order, the message texts last.
    const std::vector<std::string> order = {"BaseProperties", "fmHint_Hint", "fmGreet",
                                            "fmSettings",     "fmFindCity",  "fmAbout",
                                            "fmHourPick",     "fmMain",      "Variables"};
    std::size_t rank = 0;
    for (const std::string& line : lines) {
        std::string section = SectionOf(line);
        if (section.ends_with("_Hint") && section != "fmHint_Hint")
            section.resize(section.size() - 5);
        const auto at = std::find(order.begin(), order.end(), section);
        ASSERT_NE(at, order.end()) << line;
        const auto r = static_cast<std::size_t>(at - order.begin());
        EXPECT_GE(r, rank) << line;
        rank = r;
        // The forecast window's own texts and menu separators never arrive.
        EXPECT_FALSE(line.starts_with("fmHint.")) << line;
        EXPECT_FALSE(line.ends_with("=-")) << line;
    }
    EXPECT_TRUE(Has(lines, "fmGreet.fmGreet=Приветствие"));
    EXPECT_TRUE(Has(lines, "fmSettings.fmSettings=Настройки"));
    EXPECT_TRUE(Has(lines, "fmSettings.cbRefresh.Items[1]=30 минут"));
    EXPECT_TRUE(Has(lines, "fmMain.fmMain=Прогнозируемые города"));
    EXPECT_TRUE(Has(lines, "Variables.sTInfo=Информация"));
    EXPECT_FALSE(Has(lines, "fmSettings.cbRefresh=По запросу"));
    // The message texts in their request order.
    const auto info = std::find(lines.begin(), lines.end(), "Variables.sTInfo=Информация");
    ASSERT_NE(info, lines.end());
    EXPECT_EQ(*(info + 1), "Variables.sTError=Ошибка");
    for (const char* excluded : {"cbSite", "edPort", "cbLanguage", "cbPicturePack", "lbAppVersion",
                                 "mcLang", "aSettings", "edProxyServer"})
        for (const std::string& line : lines)
            EXPECT_EQ(line.find(excluded), std::string::npos) << line;
}

TEST_F(LangProgramTest, DeutschExampleKeepsItsLineAndGainsTheRestInOrder)
{
    WriteLang(QStringLiteral("deutsch.lng"), "BaseProperties.Language=Deutsch\r\n");
    Start("Language=deutsch.lng");
    EXPECT_EQ(App().Values.Language, "deutsch.lng");
    // A language that names no help keeps the program's help folder.
    EXPECT_EQ(App().HelpFile, m_dir.path() + QStringLiteral("/Help"));
    Exit();
    const Lines lines = FileLines(QStringLiteral("deutsch.lng"));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "BaseProperties.Language=Deutsch");
    EXPECT_EQ(lines[1], "BaseProperties.AppTitle=nimbrel");
    EXPECT_EQ(lines[2], "BaseProperties.FormsFont=Tahoma");
    // The example's first lines, as far as the windows have their controls yet.
    const Lines example = {
        "fmHint_Hint.OutlookBtn1=Lock the tooltip",
        "fmHint_Hint.lbDayHTop=Перейти к дням",
        "fmHint_Hint.lbDayTop=К прогнозу почасово",
        "fmGreet.fmGreet=Приветствие",
        "fmGreet.lbCongratulation=Поздравляем!",
        "fmGreet.btClose=Закрыть",
        "fmGreet.cbDontShowAgain=Больше не показывать это сообщение",
    };
    auto from = lines.begin() + 3;
    for (const std::string& line : example) {
        const auto at = std::find(lines.begin(), lines.end(), line);
        if (at == lines.end())
            continue;
        EXPECT_GE(at, from) << line;
        from = at;
    }
    EXPECT_TRUE(Has(lines, "fmGreet.fmGreet=Приветствие"));
}

TEST_F(LangProgramTest, TranslatedRefreshItemKeepsItsChoiceAcrossASwitch)
{
    WriteLang(QStringLiteral("english.lng"),
              "BaseProperties.Language=English\nfmSettings.cbRefresh.Items[1]=30 minutes\n"
              "fmSettings.cbMeasured.Items[1]=Metric\nfmSettings.cbRefresh=Never\n");
    WriteLang(QStringLiteral("other.lng"),
              "fmSettings.cbRefresh.Items[1]=30 Minuten\nBaseProperties.HelpFile=Hilfe\n");
    Start("Language=english.lng\r\nRefreshPeriod=30\r\nMetric=1");
    TfmSettings* settings = Windows().fmSettings;
    EXPECT_EQ(settings->cbRefresh->itemText(1), QStringLiteral("30 minutes"));
    EXPECT_EQ(settings->cbRefresh->currentIndex(), 1);
    EXPECT_EQ(settings->cbMeasured->itemText(1), QStringLiteral("Metric"));
    EXPECT_EQ(settings->cbMeasured->currentIndex(), 1);

    ASSERT_TRUE(mcLang()->SelectLang("liother"));
    EXPECT_EQ(settings->cbRefresh->itemText(1), QStringLiteral("30 Minuten"));
    EXPECT_EQ(settings->cbRefresh->currentIndex(), 1);
    EXPECT_EQ(settings->cbMeasured->currentIndex(), 1);
    EXPECT_EQ(App().Values.Language, "other.lng");
    EXPECT_EQ(App().HelpFile, m_dir.path() + QStringLiteral("/Hilfe"));
}

TEST_F(LangProgramTest, AFileLackingSTOnKeepsThePreviousWordAndGainsIt)
{
    WriteLang(QStringLiteral("english.lng"), "Variables.sTOn=On\nVariables.sTToday=today\n");
    WriteLang(QStringLiteral("other.lng"), "Variables.sTToday=heute\n");
    Start("Language=english.lng");
    EXPECT_EQ(Texts().sTOn, "On");
    ASSERT_TRUE(mcLang()->SelectLang("liother"));
    EXPECT_EQ(Texts().sTOn, "On");
    EXPECT_EQ(Texts().sTToday, "heute");
    Exit();
    EXPECT_TRUE(Has(FileLines(QStringLiteral("other.lng")), "Variables.sTOn=On"));
}

TEST_F(LangProgramTest, DayNamesNeverCarryOver)
{
    WriteLang(QStringLiteral("english.lng"), "Variables.sLongDayNames1=Sunday\n");
    WriteLang(QStringLiteral("other.lng"), "");
    Start("Language=english.lng");
    EXPECT_EQ(Lang("sLongDayNames1", "воскресенье"), "Sunday");
    ASSERT_TRUE(mcLang()->SelectLang("liother"));
    EXPECT_EQ(Lang("sLongDayNames1", "воскресенье"), "воскресенье");
    Exit();
    EXPECT_TRUE(
        Has(FileLines(QStringLiteral("other.lng")), "Variables.sLongDayNames1=воскресенье"));
}

TEST_F(LangProgramTest, LanguageBoxListsTheLanguagesWithTheCurrentOneChosen)
{
    WriteLang(QStringLiteral("english.lng"), "BaseProperties.Language=English\n");
    WriteLang(QStringLiteral("russian.lng"), "BaseProperties.Language=Русский\n");
    Start("Language=russian.lng");
    QComboBox* box = Windows().fmSettings->cbLanguage;
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QStringLiteral("English"));
    EXPECT_EQ(box->currentText(), QStringLiteral("Русский"));

    // Apply with English chosen switches; Cancel chooses the language in use again.
    box->setCurrentIndex(0);
    Windows().fmMain->ApplyLanguageChoice();
    EXPECT_EQ(mcLang()->LanguageName(), "English");
    EXPECT_EQ(Windows().fmSettings->cbLanguage->currentText(), QStringLiteral("English"));
    Windows().fmSettings->cbLanguage->setCurrentIndex(1);
    Windows().fmMain->ResetLanguageChoice();
    EXPECT_EQ(Windows().fmSettings->cbLanguage->currentText(), QStringLiteral("English"));
}

TEST_F(LangProgramTest, MissingLanguageFileRunsBuiltInAndWritesATemplateAtExit)
{
    Start("Language=deutsch.lng");
    EXPECT_TRUE(mcLang()->Loaded());
    EXPECT_EQ(Texts().sTOn, "На");
    EXPECT_EQ(Windows().fmSettings->windowTitle(), QStringLiteral("Настройки"));
    QFile log(m_dir.path() + QStringLiteral("/Error.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("deutsch.lng not found"));
    Exit();
    const Lines lines = FileLines(QStringLiteral("deutsch.lng"));
    EXPECT_TRUE(Has(lines, "fmSettings.fmSettings=Настройки"));
    EXPECT_TRUE(Has(lines, "Variables.sTFindedCities=Найдено городов:"));
}

TEST_F(LangProgramTest, UnreadableLanguageFileStillStartsTheProgram)
{
    QDir(m_dir.path()).mkpath(QStringLiteral("Lang/broken.lng")); // a folder
    Start("Language=broken.lng");
    EXPECT_FALSE(mcLang()->Loaded());
    EXPECT_TRUE(Windows().fmMain->icTemp->isVisible());
    QFile log(m_dir.path() + QStringLiteral("/Error.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("broken.lng not loaded"));
}

// The shipped files hold every key: loading them adds nothing.
TEST_F(LangProgramTest, ShippedFilesAreComplete)
{
    for (const char* name : {"english.lng", "russian.lng"}) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(NIMBREL_LANG_FILES "/") + name,
                                LangFile(QLatin1String(name))));
    }
    const Lines english = FileLines(QStringLiteral("english.lng"));
    const Lines russian = FileLines(QStringLiteral("russian.lng"));
    Start("Language=english.lng");
    EXPECT_EQ(Texts().sTOn, "On");
    EXPECT_EQ(Windows().fmSettings->windowTitle(), QStringLiteral("Settings"));
    // The shipped files name the program's help folder.
    EXPECT_EQ(QDir(App().HelpFile).absolutePath(),
              QDir(App().ExePath + QStringLiteral("Help")).absolutePath());
    ASSERT_TRUE(mcLang()->SelectLang("lirussian"));
    EXPECT_EQ(Texts().sTOn, "На");
    EXPECT_EQ(Windows().fmSettings->windowTitle(), QStringLiteral("Настройки"));
    Exit();
    auto added = [](const Lines& before, const Lines& after) {
        Lines extra;
        for (const std::string& line : after)
            if (std::find(before.begin(), before.end(), line) == before.end())
                extra.push_back(line);
        return extra;
    };
    EXPECT_EQ(added(english, FileLines(QStringLiteral("english.lng"))), Lines{});
    EXPECT_EQ(added(russian, FileLines(QStringLiteral("russian.lng"))), Lines{});
}

} // namespace
