#include "window_kit/app_state.h"
#include "window_kit/message_box.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "base/clock.h"
#include "base/value_escaping.h"
#include "forecast_window/forecast_window.h"
#include "lang/lang_table.h"
#include "lang/mc_lang.h"
#include "lang/program_texts.h"
#include "settings_window/settings_dialog.h"

#include "tests/support/test_program.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <unistd.h>

using namespace nimbrel;

namespace {

using Lines = std::vector<std::string>;

// Takes the file the program hands the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QUrl opened;
public slots:
    void Open(const QUrl& url) { opened = url; }
};

// The program started in a temporary program folder with the language files a test gives,
// as at a real start; TearDown ends it as at exit, which writes the language file.
class LangProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(Folder()).mkpath(QStringLiteral("Lang"));
        Texts() = ProgramTexts{};
        // As the process start sets it.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Nimbrel"));
    }

    void Start(const std::string& settings)
    {
        ASSERT_TRUE(m_program.WriteFile(QStringLiteral("data.ini"),
                                        "[Settings]\r\nFirstRun=0\r\n" + settings + "\r\n"));
        m_program.Start();
    }

    void Exit()
    {
        if (!m_program.Running())
            return;
        ReleaseSharedState();
        m_program.Stop();
    }

    void TearDown() override
    {
        Exit();
        test::ResetTestHooks();
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Nimbrel"));
    }

    QByteArray ErrorLog() const
    {
        return test::FileText(m_program.FilePath(QStringLiteral("Error.log")));
    }

    QString LangFile(const QString& name) const { return Folder() + "/Lang/" + name; }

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

    // What a help page's translation keeps of the page: its language mark, its headings'
    // count and the addresses of its links, in their order.
    struct HelpPage
    {
        QString Lang;
        int Headings = 0;
        QStringList Links;
    };
    static std::optional<HelpPage> ReadHelpPage(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QString text = QString::fromUtf8(file.readAll());
        HelpPage page;
        const QRegularExpressionMatch lang =
            QRegularExpression(QStringLiteral("<html lang=\"([^\"]*)\"")).match(text);
        page.Lang = lang.captured(1);
        page.Headings = int(text.count(QStringLiteral("<h2>")));
        QRegularExpressionMatchIterator links =
            QRegularExpression(QStringLiteral("<a href=\"([^\"]*)\"")).globalMatch(text);
        while (links.hasNext())
            page.Links << links.next().captured(1);
        return page;
    }

    TmcLang* mcLang() const { return Windows().fmMain->Language->mcLang; }

    QString Folder() const { return m_program.Folder(); }

    test::TestProgram m_program;
};

TEST_F(LangProgramTest, EmptyFileBecomesATemplateOfEveryWindowInCreationOrder)
{
    WriteLang(QStringLiteral("english.lng"), "");
    Start("Language=english.lng");
    Exit();
    const Lines lines = FileLines(QStringLiteral("english.lng"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "BaseProperties.AppTitle=Nimbrel");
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
    EXPECT_EQ(App().HelpFolder, Folder() + QStringLiteral("/Help"));
    Exit();
    const Lines lines = FileLines(QStringLiteral("deutsch.lng"));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "BaseProperties.Language=Deutsch");
    EXPECT_EQ(lines[1], "BaseProperties.AppTitle=Nimbrel");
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
    EXPECT_EQ(App().HelpFolder, Folder() + QStringLiteral("/Hilfe"));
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
    Windows().fmSettings->btApply->click();
    EXPECT_EQ(mcLang()->LanguageName(), "English");
    EXPECT_EQ(Windows().fmSettings->cbLanguage->currentText(), QStringLiteral("English"));
    Windows().fmSettings->cbLanguage->setCurrentIndex(1);
    Windows().fmSettings->btCancel->click();
    EXPECT_EQ(Windows().fmSettings->cbLanguage->currentText(), QStringLiteral("English"));
}

TEST_F(LangProgramTest, MissingLanguageFileRunsBuiltInAndWritesATemplateAtExit)
{
    Start("Language=deutsch.lng");
    EXPECT_TRUE(mcLang()->Loaded());
    EXPECT_EQ(Texts().sTOn, "На");
    EXPECT_EQ(Windows().fmSettings->windowTitle(), QStringLiteral("Настройки"));
    QFile log(Folder() + QStringLiteral("/Error.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("deutsch.lng not found"));
    Exit();
    const Lines lines = FileLines(QStringLiteral("deutsch.lng"));
    EXPECT_TRUE(Has(lines, "fmSettings.fmSettings=Настройки"));
    EXPECT_TRUE(Has(lines, "Variables.sTFindedCities=Найдено городов:"));
}

TEST_F(LangProgramTest, UnreadableLanguageFileStillStartsTheProgram)
{
    QDir(Folder()).mkpath(QStringLiteral("Lang/broken.lng")); // a folder
    Start("Language=broken.lng");
    EXPECT_FALSE(mcLang()->Loaded());
    EXPECT_TRUE(Windows().fmMain->icTemp->isVisible());
    QFile log(Folder() + QStringLiteral("/Error.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("broken.lng not loaded"));
}

// The shipped files hold every key: switching through all of them adds nothing to any, and
// each shows its own texts.
TEST_F(LangProgramTest, ShippedFilesAreComplete)
{
    const QStringList names =
        QDir(QStringLiteral(NIMBREL_LANG_FILES)).entryList({QStringLiteral("*.lng")}, QDir::Files);
    ASSERT_GE(names.size(), 11);
    const QStringList helpTopics =
        QDir(QStringLiteral(NIMBREL_HELP_PAGES)).entryList({QStringLiteral("*.html")}, QDir::Files);
    ASSERT_GE(helpTopics.size(), 3);
    std::map<QString, Lines> shipped;
    for (const QString& name : names) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(NIMBREL_LANG_FILES "/") + name, LangFile(name)));
        shipped[name] = FileLines(name);
    }
    auto text = [&](const QString& name, const std::string& key) {
        for (const std::string& line : shipped[name])
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        return std::string();
    };
    Start("Language=english.lng");
    EXPECT_EQ(Texts().sTOn, "On");
    EXPECT_EQ(Windows().fmSettings->windowTitle(), QStringLiteral("Settings"));
    // The English file names the program's help folder.
    EXPECT_EQ(QDir(App().HelpFolder).absolutePath(),
              QDir(App().ExePath + QStringLiteral("Help")).absolutePath());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString base = name.chopped(4);
        ASSERT_TRUE(mcLang()->SelectLang("li" + base.toStdString()));
        EXPECT_EQ(mcLang()->LanguageName(), text(name, "BaseProperties.Language"));
        EXPECT_EQ(Texts().sTOn, text(name, "Variables.sTOn"));
        EXPECT_EQ(Windows().fmSettings->windowTitle().toStdString(),
                  text(name, "fmSettings.fmSettings"));
        // Each language's help folder is the program's own or a folder inside it.
        EXPECT_TRUE(QDir(App().HelpFolder)
                        .absolutePath()
                        .startsWith(QDir(App().ExePath + QStringLiteral("Help")).absolutePath()));
        // Every language but English has every topic of the help in its own words: the
        // whole page, marked with its language, with the headings and links of the English.
        const QString helpFolder =
            QDir(App().ExePath + QStringLiteral("Help")).relativeFilePath(App().HelpFolder);
        if (name == QStringLiteral("english.lng")) {
            EXPECT_EQ(helpFolder, QStringLiteral("."));
            continue;
        }
        EXPECT_NE(helpFolder, QStringLiteral(".")) << "no help pages of its own";
        for (const QString& topic : helpTopics) {
            SCOPED_TRACE(topic.toStdString());
            const std::optional<HelpPage> english =
                ReadHelpPage(QStringLiteral(NIMBREL_HELP_PAGES "/") + topic);
            const std::optional<HelpPage> page =
                ReadHelpPage(QStringLiteral(NIMBREL_HELP_PAGES "/") + helpFolder + "/" + topic);
            ASSERT_TRUE(english && page);
            EXPECT_EQ(page->Lang, QString(helpFolder).replace(u'_', u'-'));
            EXPECT_EQ(page->Headings, english->Headings);
            EXPECT_EQ(page->Links.join(u' ').toStdString(), english->Links.join(u' ').toStdString());
        }
    }
    Exit();
    for (const QString& name : names) {
        Lines extra;
        for (const std::string& line : FileLines(name))
            if (!Has(shipped[name], line))
                extra.push_back(line);
        EXPECT_EQ(extra, Lines{}) << name.toStdString();
    }
}

// A language's help folder shows its own page where it has one, else the program's page.
TEST_F(LangProgramTest, HelpFollowsTheLanguageWhereAPageIsTranslated)
{
    WriteLang(QStringLiteral("deutsch.lng"),
              "BaseProperties.Language=Deutsch\r\nBaseProperties.HelpFile=Help/de\r\n");
    QDir(Folder()).mkpath(QStringLiteral("Help/de"));
    ASSERT_TRUE(m_program.WriteFile(QStringLiteral("Help/de/About.html"), "<html>de</html>"));
    ASSERT_TRUE(m_program.WriteFile(QStringLiteral("Help/About.html"), "<html>en</html>"));
    ASSERT_TRUE(m_program.WriteFile(QStringLiteral("Help/Forecast.html"), "<html>en</html>"));
    Start("Language=deutsch.lng");
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    EXPECT_TRUE(Windows().fmMain->ShowHelpTopic(QStringLiteral("About.html")));
    EXPECT_EQ(catcher.opened.toLocalFile(), Folder() + QStringLiteral("/Help/de/About.html"));
    EXPECT_TRUE(Windows().fmMain->ShowHelpTopic(QStringLiteral("Forecast")));
    EXPECT_EQ(catcher.opened.toLocalFile(), Folder() + QStringLiteral("/Help/Forecast.html"));
    // Back in English, the program's own page again.
    WriteLang(QStringLiteral("english.lng"), "BaseProperties.Language=English\r\n");
    ASSERT_TRUE(mcLang()->SelectLang("lienglish"));
    EXPECT_TRUE(Windows().fmMain->ShowHelpTopic(QStringLiteral("About.html")));
    EXPECT_EQ(catcher.opened.toLocalFile(), Folder() + QStringLiteral("/Help/About.html"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// Without a Language key the first start takes the desktop's language when a file of it is
// there; the choice is written and a later start keeps it, whatever the locale says then.
TEST_F(LangProgramTest, FirstStartSpeaksTheLocalesLanguageAndKeepsTheChoiceLater)
{
    struct Env
    {
        const char* name;
        std::optional<QByteArray> saved;
    };
    std::vector<Env> env = {{"LC_ALL", {}}, {"LC_MESSAGES", {}}, {"LANG", {}}};
    for (Env& e : env) {
        if (qEnvironmentVariableIsSet(e.name))
            e.saved = qgetenv(e.name);
        qunsetenv(e.name);
    }
    for (const char* name : {"german.lng", "japanese.lng", "english.lng"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(NIMBREL_LANG_FILES "/") + name,
                                LangFile(QLatin1String(name))));
    qputenv("LANG", "de_DE.UTF-8");
    Start("");
    EXPECT_EQ(App().Values.Language, "german.lng");
    EXPECT_EQ(Texts().sTOn, "Am");
    EXPECT_EQ(Windows().fmSettings->windowTitle(), QStringLiteral("Einstellungen"));
    Exit();
    EXPECT_TRUE(test::FileText(m_program.FilePath(QStringLiteral("data.ini")))
                    .contains("Language=german.lng"));

    // A later start under another locale keeps the chosen language.
    qputenv("LANG", "ja_JP.UTF-8");
    m_program.Start();
    EXPECT_EQ(App().Values.Language, "german.lng");
    EXPECT_EQ(Texts().sTOn, "Am");
    Exit();

    // A locale without a file, one whose file is not there, and one whose shipped file is
    // broken start in English; the other files are still there to choose. The broken one
    // stays the choice, for the start after it is repaired.
    QDir(Folder()).mkpath(QStringLiteral("Lang/italian.lng")); // a folder: cannot be read
    const struct
    {
        const char* locale;
        const char* language;
    } starts[] = {
        {"ko_KR.UTF-8", "english.lng"},
        {"fr_FR.UTF-8", "english.lng"},
        {"it_IT.UTF-8", "italian.lng"},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.locale);
        qputenv("LANG", start.locale);
        Start("");
        EXPECT_EQ(App().Values.Language, start.language);
        EXPECT_EQ(mcLang()->LanguageName(), "English");
        EXPECT_EQ(Texts().sTOn, "On");
        EXPECT_EQ(Windows().fmSettings->windowTitle(), QStringLiteral("Settings"));
        std::vector<std::string> listed;
        for (const LangItem& item : mcLang()->LangList())
            listed.push_back(item.Name);
        EXPECT_EQ(listed, (std::vector<std::string>{"lienglish", "ligerman", "lijapanese"}));
        Exit();
    }
    for (const Env& e : env) {
        if (e.saved)
            qputenv(e.name, *e.saved);
        else
            qunsetenv(e.name);
    }
}

// The application's title, which process start sets, is what a language file's
// BaseProperties.AppTitle reads and changes; the captions of message boxes keep the title
// made from the executable's name.
TEST_F(LangProgramTest, AppTitleIsTheApplicationsTitleNotTheMessageBoxCaption)
{
    struct Case
    {
        const char* File;
        const char* Title;
        const char* Written;
    };
    const Case cases[] = {
        {"", "Nimbrel", "BaseProperties.AppTitle=Nimbrel"},
        {"BaseProperties.AppTitle=Wetterdienst\n", "Wetterdienst",
         "BaseProperties.AppTitle=Wetterdienst"},
        {"BaseProperties.AppTitle=   \n", "Nimbrel", "BaseProperties.AppTitle=Nimbrel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Nimbrel"));
        WriteLang(QStringLiteral("english.lng"), c.File);
        Start("Language=english.lng");
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), QLatin1String(c.Title));
        EXPECT_EQ(App().AppTitle, QStringLiteral("nimbrel"));
        Exit();
        const Lines lines = FileLines(QStringLiteral("english.lng"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.Written);
    }
}

// The header and humidity words are variable texts: after a switch to a file that cannot
// be read they stay those of the last loaded language, in a redrawn forecast too.
TEST_F(LangProgramTest, AFailedSwitchKeepsTheReadersWordsOfTheLastLanguage)
{
    std::ifstream in(NIMBREL_FIXTURES_DIR "/xoap_daily_metric.xml", std::ios::binary);
    std::stringstream xml;
    xml << in.rdbuf();
    ASSERT_FALSE(xml.str().empty());
    SetNowForTests(DateTimeFromLocal(2007, 1, 15, 10, 0));
    SetMessageBoxAnswerForTests([](const ShownMessage&) { return QMessageBox::Ok; });
    WriteLang(QStringLiteral("english.lng"), "Variables.sTOn=On\nVariables.sTHumidity=hum.\n");
    QDir(Folder()).mkpath(QStringLiteral("Lang/broken.lng")); // a folder: cannot be read
    Start("Language=english.lng\r\nLastCity=0\r\n[CityInfos]\r\nCount=1\r\n[CityInfo0]\r\n"
          "City=Moscow\r\nBoundary=Russia\r\nLink=RSXX0063\r\nSite=W\r\nXML=" +
          EscapeValue(xml.str()));
    TfmHint* hint = Windows().fmHint;
    EXPECT_TRUE(hint->lbDayTop->text().startsWith(QStringLiteral("On ")))
        << hint->lbDayTop->text().toStdString();
    EXPECT_EQ(hint->Label("lbPA2")->text(), QStringLiteral("hum. 80 %"));

    EXPECT_FALSE(mcLang()->SelectLang("libroken"));
    EXPECT_FALSE(mcLang()->Loaded());
    hint->FillCityCombo();
    EXPECT_TRUE(hint->lbDayTop->text().startsWith(QStringLiteral("On ")))
        << hint->lbDayTop->text().toStdString();
    EXPECT_EQ(hint->Label("lbPA2")->text(), QStringLiteral("hum. 80 %"));
    hint->ClearDays();
    EXPECT_TRUE(hint->lbDayTop->text().startsWith(QStringLiteral("On ")));
}

// A language file that cannot be listed is left out with one Error.log line; the others
// are listed, and the language in use is still written at exit.
TEST_F(LangProgramTest, AFileThatCannotBeListedIsLeftOutAndTheLanguageStillSaved)
{
    enum class Bad
    {
        Name,
        Unreadable,
        Oversized,
    };
    struct Case
    {
        Bad Kind;
        QString File;
    };
    const Case cases[] = {
        {Bad::Name, QStringLiteral("bad-name.lng")},
        {Bad::Unreadable, QStringLiteral("unreadable.lng")},
        {Bad::Oversized, QStringLiteral("huge.lng")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        const std::string path = LangFile(c.File).toStdString();
        if (c.Kind == Bad::Unreadable && ::geteuid() == 0) {
            // Root reads a file of mode 000: a link to one whose every read fails instead.
            std::filesystem::create_symlink("/proc/self/mem", path);
        } else {
            WriteLang(c.File, "BaseProperties.Language=Bad\n");
            if (c.Kind == Bad::Unreadable)
                std::filesystem::permissions(path, std::filesystem::perms::none);
            if (c.Kind == Bad::Oversized)
                std::filesystem::resize_file(path, LangTable::kMaxFileBytes + 1);
        }
        WriteLang(QStringLiteral("english.lng"), "BaseProperties.Language=English\n");
        WriteLang(QStringLiteral("russian.lng"), "BaseProperties.Language=Русский\n");
        Start("Language=english.lng");
        EXPECT_TRUE(mcLang()->Loaded());
        QComboBox* box = Windows().fmSettings->cbLanguage;
        ASSERT_EQ(box->count(), 2);
        EXPECT_EQ(box->itemText(0), QStringLiteral("English"));
        EXPECT_EQ(box->itemText(1), QStringLiteral("Русский"));
        EXPECT_EQ(box->currentIndex(), 0);
        // One line, naming the file; a switch lists again without another.
        ASSERT_TRUE(mcLang()->SelectLang("lirussian"));
        const QByteArray log = ErrorLog();
        EXPECT_EQ(log.count("\n"), 1) << log.toStdString();
        EXPECT_TRUE(log.contains(c.File.toUtf8())) << log.toStdString();
        Exit();
        const Lines english = FileLines(QStringLiteral("english.lng"));
        EXPECT_TRUE(Has(english, "fmSettings.fmSettings=Настройки"));
        EXPECT_TRUE(
            Has(FileLines(QStringLiteral("russian.lng")), "fmSettings.fmSettings=Настройки"));
        std::filesystem::remove(path);
        QFile::remove(Folder() + QStringLiteral("/Error.log"));
    }
}

// A Russian file in CP1251 without a mark, as the Windows program's translators saved them,
// under a UTF-8 locale: read right, and written back as UTF-16 with the same text.
TEST_F(LangProgramTest, ARussianCp1251FileReadsRightUnderAUtf8Locale)
{
    WriteLang(QStringLiteral("russian.lng"),
              "BaseProperties.Language=\xD0\xF3\xF1\xF1\xEA\xE8\xE9\r\n"
              "fmSettings.fmSettings=\xCE\xEF\xF6\xE8\xE8\r\n"
              "Variables.sTOn=\xCD\xE0\r\n");
    Start("Language=russian.lng");
    EXPECT_EQ(mcLang()->LanguageName(), "Русский");
    EXPECT_EQ(Windows().fmSettings->windowTitle(), QStringLiteral("Опции"));
    EXPECT_EQ(Texts().sTOn, "На");
    EXPECT_EQ(ErrorLog(), QByteArray());
    Exit();
    QFile file(LangFile(QStringLiteral("russian.lng")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("\xFF\xFE"));
    const Lines lines = FileLines(QStringLiteral("russian.lng"));
    EXPECT_TRUE(Has(lines, "BaseProperties.Language=Русский"));
    EXPECT_TRUE(Has(lines, "fmSettings.fmSettings=Опции"));
    EXPECT_TRUE(Has(lines, "Variables.sTOn=На"));
}

// A file with bytes that are no text in the legacy charset either is shown as well as it
// can be, said so once in Error.log, and left as it was.
TEST_F(LangProgramTest, ALossyLanguageFileIsNeverWrittenBack)
{
    const QByteArray bytes = "BaseProperties.Language=\xD0\xF3\x98\r\nVariables.sTOn=\xCD\xE0\r\n";
    WriteLang(QStringLiteral("russian.lng"), bytes);
    WriteLang(QStringLiteral("english.lng"), "BaseProperties.Language=English\n");
    Start("Language=russian.lng");
    EXPECT_TRUE(mcLang()->Loaded());
    EXPECT_EQ(Texts().sTOn, "На");
    ASSERT_TRUE(mcLang()->SelectLang("lienglish"));
    ASSERT_TRUE(mcLang()->SelectLang("lirussian"));
    Exit();
    QFile file(LangFile(QStringLiteral("russian.lng")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    const QByteArray log = ErrorLog();
    EXPECT_EQ(log.count("\n"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("russian.lng")) << log.toStdString();
}

} // namespace

#include "lang_program_test.moc"
