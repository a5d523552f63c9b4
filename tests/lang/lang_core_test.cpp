#include "base/text.h"
#include "base/text_encoding.h"
#include "lang/lang_engine.h"
#include "lang/locale_language.h"
#include "lang/program_texts.h"
#include "lang/text_exclusions.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

std::string Utf16Le(const std::u16string& text, bool mark = true)
{
    std::string out = mark ? "\xFF\xFE" : "";
    for (char16_t u : text) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

std::string Utf16Be(const std::u16string& text)
{
    std::string out = "\xFE\xFF";
    for (char16_t u : text) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    }
    return out;
}

std::vector<std::string> Lines(const LangTable& table)
{
    return table.Lines();
}

// ---- Reading and writing ----

struct ReadCase
{
    const char* Name;
    std::string Bytes;
    std::string Charset;
    std::vector<std::string> Expected;
};

TEST(LangFileTest, ReadsEveryEncodingAndLineEnd)
{
    const ReadCase cases[] = {
        {"utf16le", Utf16Le(u"a=Б\r\nb=2\r\n"), "UTF-8", {"a=Б", "b=2"}},
        {"utf16be", Utf16Be(u"a=Б\nb=2"), "UTF-8", {"a=Б", "b=2"}},
        {"utf16 surrogate pair", Utf16Le(u"k=\U0001F600"), "UTF-8", {"k=\U0001F600"}},
        {"utf8 mark",
         "\xEF\xBB\xBF"
         "a=Б\rb=2",
         "CP1251",
         {"a=Б", "b=2"}},
        {"no mark, cp1251", "a=\xC1\xE5\xEB\r\n", "CP1251", {"a=Бел"}},
        {"no mark, utf-8 locale", "a=Бел\n", "UTF-8", {"a=Бел"}},
        {"no mark, C locale reads utf-8", "a=Бел\n", "ANSI_X3.4-1968", {"a=Бел"}},
        {"lone CR, lone LF, CR LF", "a\rb\nc\r\nd", "UTF-8", {"a", "b", "c", "d"}},
        {"U+2028 in utf16", Utf16Le(u"a=1\u2028b=2"), "UTF-8", {"a=1", "b=2"}},
        {"U+2028 in utf8",
         "a=1\xE2\x80\xA8"
         "b=2",
         "UTF-8",
         {"a=1", "b=2"}},
        {"LF CR is two ends", "a\n\rb", "UTF-8", {"a", "", "b"}},
        {"blank lines stay", "a\r\n\r\nb\r\n", "UTF-8", {"a", "", "b"}},
        {"NUL ends the text", std::string("a=1\r\nb=2\0c=3\r\n", 15), "UTF-8", {"a=1", "b=2"}},
        {"NUL ends utf16", Utf16Le(std::u16string(u"a=1\0b=2", 7)), "UTF-8", {"a=1"}},
        {"NUL in cp1251", std::string("a=\xC1\0\xC1", 5), "CP1251", {"a=Б"}},
        {"empty", "", "UTF-8", {}},
        {"only a mark", "\xFF\xFE", "UTF-8", {}},
        {"invalid utf-8 byte", "a=\xFF", "UTF-8", {"a=\xEF\xBF\xBD"}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        LangTable table;
        table.Parse(c.Bytes, c.Charset);
        EXPECT_EQ(Lines(table), c.Expected);
    }
}

// Text without a mark: UTF-8 when it is valid UTF-8, else the legacy 8-bit charset; and
// whether every byte found its character.
TEST(LangFileTest, DecodesTextWithoutAMarkAsUtf8ElseInTheLegacyCharset)
{
    struct Case
    {
        const char* Name;
        std::string Bytes;
        std::string Charset;
        std::string Text;
        bool Lossless;
    };
    const Case cases[] = {
        {"cp1251 russian", "sTOn=\xCD\xE0\r\nsTInfo=\xC8\xED\xF4\xEE", "CP1251",
         "sTOn=На\r\nsTInfo=Инфо", true},
        {"cp1251 letters that are C1 bytes in cp1252", "\x80\x81\x8D\x8F\x90\x9D", "CP1251",
         "ЂЃЌЏђќ", true},
        {"valid utf-8 is utf-8 whatever the charset", "a=Бел ©", "CP1251", "a=Бел ©", true},
        {"utf-8 replacement character read as stored", "a=\xEF\xBF\xBD", "CP1251", "a=\xEF\xBF\xBD",
         true},
        {"plain ascii", "a=b\r\n", "CP1251", "a=b\r\n", true},
        {"cp1252 german",
         "a=Gr\xF6\xDF"
         "e",
         "CP1252", "a=Größe", true},
        {"koi8-r", "a=\xEE\xC1", "KOI8-R", "a=На", true},
        {"byte cp1251 has no letter for", "a=\xE0\x98", "CP1251", "a=а\xEF\xBF\xBD", false},
        {"no legacy charset", "a=\xCD\xE0", "UTF-8", "a=\xEF\xBF\xBD\xEF\xBF\xBD", false},
        {"unknown charset", "a=\xCD", "NO-SUCH-CHARSET", "a=\xEF\xBF\xBD", false},
        {"utf-8 mark with a bad byte",
         "\xEF\xBB\xBF"
         "a=\xFF",
         "CP1251", "a=\xEF\xBF\xBD", false},
        {"utf-16 lone surrogate", Utf16Le(u"a=") + std::string("\x00\xD8", 2), "CP1251",
         "a=\xEF\xBF\xBD", false},
        {"utf-16 odd last byte", Utf16Le(u"a=b") + "x", "CP1251", "a=b", false},
        {"utf-16 whole", Utf16Le(u"a=Б"), "CP1251", "a=Б", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const DecodedLangText decoded = DecodeLangFile(c.Bytes, c.Charset);
        EXPECT_EQ(decoded.Text, c.Text);
        EXPECT_EQ(decoded.Lossless, c.Lossless);
    }
}

TEST(LangFileTest, LegacyCharsetFollowsTheLocaleWithCp1251AsFallback)
{
    struct Case
    {
        const char* Locale;
        const char* Codeset;
        const char* Charset;
    };
    const Case cases[] = {
        {"ru_RU.UTF-8", "UTF-8", "CP1251"},
        {"uk_UA.utf8", "UTF-8", "CP1251"},
        {"bg_BG.UTF-8", "UTF-8", "CP1251"},
        {"de_DE.UTF-8", "UTF-8", "CP1252"},
        {"en_US.UTF-8", "UTF-8", "CP1252"},
        {"pl_PL.UTF-8", "UTF-8", "CP1250"},
        {"el_GR.UTF-8", "UTF-8", "CP1253"},
        {"tr_TR.UTF-8", "UTF-8", "CP1254"},
        {"zh_TW.UTF-8", "UTF-8", "BIG5"},
        {"zh_CN.UTF-8", "UTF-8", "GBK"},
        {"sr_RS.UTF-8", "UTF-8", "CP1251"},
        {"sr_RS@latin", "UTF-8", "CP1250"},
        {"ru_RU.KOI8-R", "KOI8-R", "KOI8-R"},
        {"ru_RU.CP1251", "CP1251", "CP1251"},
        {"de_DE", "ISO-8859-1", "ISO-8859-1"},
        {"C.UTF-8", "UTF-8", "CP1251"},
        {"C", "ANSI_X3.4-1968", "CP1251"},
        {"POSIX", "ANSI_X3.4-1968", "CP1251"},
        {"", "", "CP1251"},
        {"hi_IN.UTF-8", "UTF-8", "CP1251"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Locale);
        EXPECT_EQ(LegacyCharset(c.Locale, c.Codeset), c.Charset);
    }
}

TEST(LangFileTest, WritesUtf16LeWithMarkAndCrLfAfterEveryLine)
{
    TempFolder dir;
    LangTable table;
    table.Parse("a=Б\nplain line\n\U0001F600=x", "UTF-8");
    ASSERT_TRUE(table.Save(dir.File("t.lng")));
    EXPECT_EQ(ReadBytes(dir.File("t.lng")), Utf16Le(u"a=Б\r\nplain line\r\n\U0001F600=x\r\n"));

    LangTable again;
    ASSERT_TRUE(again.Load(dir.File("t.lng")));
    EXPECT_EQ(Lines(again), Lines(table));
}

TEST(LangFileTest, MissingFileIsAReadErrorTellingItApart)
{
    TempFolder dir;
    LangTable table;
    bool missing = false;
    EXPECT_FALSE(table.Load(dir.File("none.lng"), &missing));
    EXPECT_TRUE(missing);
}

// A language file that is no file (a FIFO nobody writes, a folder, a link to an endless
// device) is refused at once with its path, never waited on, and never replaced by a save.
TEST(LangFileTest, WhatIsNoFileIsRefusedAtOnce)
{
    const std::pair<const char*, void (*)(const std::string&)> cases[] = {
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"a link to /dev/zero",
         [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        TempFolder dir;
        const std::string path = dir.File("odd.lng");
        make(path);
        LangTable table;
        bool missing = true;
        const FileResult loaded = table.Load(path, &missing);
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(missing);
        EXPECT_NE(loaded.Message.find(path), std::string::npos) << loaded.Message;
        EXPECT_FALSE(table.Save(path));
        EXPECT_NE(std::filesystem::symlink_status(path).type(),
                  std::filesystem::file_type::regular);
    }
}

TEST(LangFileTest, ReplaceAllScansLeftToRightWithoutRescanning)
{
    EXPECT_EQ(ReplaceAll("aXbXc", "X", "YY"), "aYYbYYc");
    EXPECT_EQ(ReplaceAll("aaa", "aa", "a"), "aa");
    EXPECT_EQ(ReplaceAll("a=b", "=", ""), "ab");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("Abc", "a", "x"), "Abc");
}

// ---- The table ----

TEST(LangTableTest, NamesIgnoreCaseInAnyScript)
{
    LangTable table;
    table.Parse("FMGREET.BTCLOSE=Close\nРАЗДЕЛ.КЛЮЧ=значение\nΤΜΗΜΑ.Ä=Ω\n", "UTF-8");
    EXPECT_EQ(table.ReadValue("fmGreet", "btClose", "-"), "Close");
    EXPECT_EQ(table.ReadValue("раздел", "ключ", "-"), "значение");
    EXPECT_EQ(table.ReadValue("τμημα", "ä", "-"), "Ω");
    EXPECT_EQ(table.ReadValue("fmGreet", "btClos", "-"), "-");
}

TEST(LangTableTest, FirstOfTwoEqualNamesWinsAndNothingIsTrimmed)
{
    LangTable table;
    table.Parse("fmGreet.btClose =spaced\nfmGreet.btClose=first\nFMGREET.btclose=second\n"
                "no equals sign\n",
                "UTF-8");
    EXPECT_EQ(table.ReadValue("fmGreet", "btClose", "-"), "first");
    EXPECT_EQ(table.ReadValue("fmGreet", "btClose ", "-"), "spaced");
    table.WriteValue("fmGreet", "btClose", "new");
    EXPECT_EQ(Lines(table),
              (std::vector<std::string>{"fmGreet.btClose =spaced", "fmGreet.btClose=new",
                                        "FMGREET.btclose=second", "no equals sign"}));
}

TEST(LangTableTest, BlankValuesCountAsMissingAndValuesKeepTheirSpaces)
{
    LangTable table;
    table.Parse("fmAbout.btClose=   \nfmAbout.lbAbout= text \nfmAbout.x=\t\n", "UTF-8");
    EXPECT_FALSE(table.HasValue("fmAbout", "btClose"));
    EXPECT_FALSE(table.HasValue("fmAbout", "x"));
    EXPECT_EQ(table.ReadValue("fmAbout", "btClose", "def"), "def");
    EXPECT_EQ(table.ReadValue("fmAbout", "lbAbout", "def"), " text ");
}

TEST(LangTableTest, WriteReplacesInPlaceAppendsOrDeletes)
{
    LangTable table;
    table.Parse("a.x=1\na.y=2\n", "UTF-8");
    table.WriteValue("a", "X", "one");
    table.WriteValue("a", "z", "3");
    table.WriteValue("a", "y", "");
    table.WriteValue("a", "none", "");
    EXPECT_EQ(Lines(table), (std::vector<std::string>{"a.X=one", "a.z=3"}));
}

// ---- The engine ----

// A program folder with Lang/ and an engine on it, as the program sets it up.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir.Path() / "Lang");
        m_engine = std::make_unique<LangEngine>(m_dir.Path().string());
        ASSERT_TRUE(m_engine->SetLangPath("Lang"));
        m_engine->OnBeforeLoad = [this] { ++m_beforeLoads; };
        m_engine->OnAfterLoad = [this] { ++m_afterLoads; };
    }
    std::string LangFile(const std::string& name) const
    {
        return (m_dir.Path() / "Lang" / name).string();
    }
    void WriteLang(const std::string& name, const std::string& utf8)
    {
        WriteBytes(LangFile(name), utf8);
    }
    std::vector<std::string> FileLines(const std::string& name) const
    {
        LangTable table;
        EXPECT_TRUE(table.Load(LangFile(name)));
        return table.Lines();
    }
    void Load(const std::string& name)
    {
        ASSERT_TRUE(m_engine->SetFileName(name));
        const FileResult loaded = m_engine->LoadLang();
        ASSERT_TRUE(loaded) << loaded.Message;
    }

    TempFolder m_dir;
    std::unique_ptr<LangEngine> m_engine;
    int m_beforeLoads = 0;
    int m_afterLoads = 0;
};

TEST_F(EngineTest, FileNameLivesInTheLanguageFolder)
{
    EXPECT_EQ(m_engine->LangPath(), "Lang/");
    EXPECT_EQ(m_engine->FileName(), LangFile("english.lng"));
    ASSERT_TRUE(m_engine->SetFileName("C:\\Old\\Lang\\russian.lng"));
    EXPECT_EQ(m_engine->FileName(), LangFile("russian.lng"));
    ASSERT_TRUE(m_engine->SetFileName("/elsewhere/deutsch.lng"));
    EXPECT_EQ(m_engine->FileName(), LangFile("deutsch.lng"));
}

TEST_F(EngineTest, AnEmptyTitleWritesNoTitleLine)
{
    WriteLang("new.lng", "");
    Load("new.lng");
    ASSERT_TRUE(m_engine->UnloadLang());
    EXPECT_EQ(FileLines("new.lng"), (std::vector<std::string>{"BaseProperties.Language=Default",
                                                              "BaseProperties.FormsFont=Tahoma"}));
}

// The application's title and help file as the program gives them.
class TitledEngine : public LangEngine
{
public:
    using LangEngine::LangEngine;
    std::string Title = "Nimbrel";
    std::string Help;

protected:
    std::string ApplicationTitle() const override { return Title; }
    void SetApplicationTitle(const std::string& t) override { Title = t; }
    std::string ApplicationHelpFile() const override { return Help; }
    void SetApplicationHelpFile(const std::string& h) override { Help = h; }
};

TEST_F(EngineTest, BasePropertiesAreReadThenWrittenBackInTheirOrder)
{
    struct Case
    {
        const char* Name;
        std::string File;
        std::vector<std::string> Expected;
        std::string Title, Help, FormsFont, Language;
    };
    const std::string folder = m_dir.Path().string() + "/";
    const Case cases[] = {
        {"empty",
         "",
         {"BaseProperties.AppTitle=Nimbrel", "BaseProperties.Language=Default",
          "BaseProperties.FormsFont=Tahoma"},
         "Nimbrel",
         folder,
         "Tahoma",
         "Default"},
        {"deutsch example",
         "BaseProperties.Language=Deutsch\r\n",
         {"BaseProperties.Language=Deutsch", "BaseProperties.AppTitle=Nimbrel",
          "BaseProperties.FormsFont=Tahoma"},
         "Nimbrel",
         folder,
         "Tahoma",
         "Deutsch"},
        {"all given",
         "BaseProperties.FormsFont=Arial\nBaseProperties.HelpFile=Help\n"
         "BaseProperties.AppTitle=Wetter\nBaseProperties.Language=Deutsch\n",
         {"BaseProperties.FormsFont=Arial", "BaseProperties.HelpFile=Help",
          "BaseProperties.AppTitle=Wetter", "BaseProperties.Language=Deutsch"},
         "Wetter",
         folder + "Help",
         "Arial",
         "Deutsch"},
        {"blank values count as missing",
         "BaseProperties.AppTitle=  \nBaseProperties.HelpFile= \n",
         {"BaseProperties.AppTitle=Nimbrel", "BaseProperties.Language=Default",
          "BaseProperties.FormsFont=Tahoma"},
         "Nimbrel",
         folder,
         "Tahoma",
         "Default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteLang("base.lng", c.File);
        TitledEngine engine(m_dir.Path().string());
        ASSERT_TRUE(engine.SetLangPath("Lang/"));
        ASSERT_TRUE(engine.SetFileName("base.lng"));
        ASSERT_TRUE(engine.LoadLang());
        EXPECT_EQ(engine.Title, c.Title);
        EXPECT_EQ(engine.Help, c.Help);
        EXPECT_EQ(engine.FormsFont(), c.FormsFont);
        EXPECT_EQ(engine.LanguageName(), c.Language);
        ASSERT_TRUE(engine.UnloadLang());
        EXPECT_EQ(FileLines("base.lng"), c.Expected);
    }
}

TEST_F(EngineTest, TranslateValueAppliesStoredTextsAndAddsMissingOnesEscaped)
{
    WriteLang("t.lng", "fmA.lbStored=Stored#13#10text#61x\nfmA.btBlank=   \n"
                       "fmA.lbHash=a#61b\n");
    Load("t.lng");

    std::string value = "old";
    EXPECT_TRUE(m_engine->TranslateValue("fmA", "lbStored", value));
    EXPECT_EQ(value, "Stored\r\ntext=x");

    // "#61" on screen reads back as "=" once stored.
    value = "shown #61";
    EXPECT_TRUE(m_engine->TranslateValue("fmA", "lbHash", value));
    EXPECT_EQ(value, "a=b");

    value = "First\r\nSecond";
    EXPECT_FALSE(m_engine->TranslateValue("fmA", "lbTwoLines", value));
    EXPECT_EQ(value, "First\r\nSecond");
    value = "a=b";
    EXPECT_FALSE(m_engine->TranslateValue("fmA", "lbEquals", value));

    value = "Закрыть";
    EXPECT_FALSE(m_engine->TranslateValue("fmA", "btBlank", value));

    value = "  ";
    EXPECT_FALSE(m_engine->TranslateValue("fmA", "btEmpty", value));
    EXPECT_EQ(value, "  ");

    ASSERT_TRUE(m_engine->UnloadLang());
    const auto lines = FileLines("t.lng");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "fmA.lbStored=Stored#13#10text#61x");
    EXPECT_EQ(lines[1], "fmA.btBlank=Закрыть"); // in place
    EXPECT_EQ(lines[2], "fmA.lbHash=a#61b");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "fmA.lbTwoLines=First#13#10Second"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "fmA.lbEquals=a#61b"), lines.end());
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("btEmpty"), std::string::npos);
}

TEST_F(EngineTest, HandledSkipsTheEntryBothWays)
{
    WriteLang("t.lng", "fmA.lbStored=Stored\n");
    Load("t.lng");
    m_engine->OnLoadProperty = m_engine->OnSaveProperty =
        [](const std::string&, const std::string&, std::string&, bool& handled) { handled = true; };
    std::string value = "old";
    EXPECT_FALSE(m_engine->TranslateValue("fmA", "lbStored", value));
    EXPECT_EQ(value, "old");
    EXPECT_FALSE(m_engine->TranslateValue("fmA", "lbNew", value));
    EXPECT_FALSE(m_engine->HasValue("fmA", "lbNew"));
}

TEST_F(EngineTest, LangReturnsTheStoredTextOrAddsTheDefault)
{
    WriteLang("t.lng", "Variables.sTOn=On\nVariables.sTInfo=\n");
    Load("t.lng");
    EXPECT_EQ(m_engine->Lang("sTOn", "На"), "On");
    EXPECT_EQ(m_engine->Lang("STON", "На"), "On");
    EXPECT_EQ(m_engine->Lang("sTInfo", "Информация"), "Информация");
    EXPECT_EQ(m_engine->Lang("sQ", "a=b"), "a=b");
    EXPECT_EQ(m_engine->Lang("sBlank", " "), " ");
    EXPECT_EQ(m_engine->Lang("sEmpty", ""), "");
    ASSERT_TRUE(m_engine->UnloadLang());
    EXPECT_EQ(FileLines("t.lng"),
              (std::vector<std::string>{"Variables.sTOn=On", "Variables.sTInfo=Информация",
                                        "BaseProperties.Language=Default",
                                        "BaseProperties.FormsFont=Tahoma", "Variables.sQ=a#61b"}));
}

// Known reads as Lang does, escapes and all, but a key the file lacks stays out of it.
TEST_F(EngineTest, KnownReadsTheStoredTextAndAddsNothing)
{
    WriteLang("t.lng", "Variables.sTOn=On\nVariables.sTInfo=\nVariables.sQ=a#61b\n");
    Load("t.lng");
    const struct
    {
        const char* key;
        const char* def;
        const char* text;
    } cases[] = {
        {"sTOn", "На", "On"},       {"STON", "На", "On"},   {"sQ", "x", "a=b"},
        {"sTInfo", "Инфо", "Инфо"}, {"sNew", "new", "new"}, {"sTOn", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_engine->Known(c.key, c.def), c.text) << c.key << " " << c.def;
    ASSERT_TRUE(m_engine->UnloadLang());
    EXPECT_EQ(FileLines("t.lng"),
              (std::vector<std::string>{"Variables.sTOn=On", "Variables.sTInfo=",
                                        "Variables.sQ=a#61b", "BaseProperties.Language=Default",
                                        "BaseProperties.FormsFont=Tahoma"}));
}

TEST_F(EngineTest, BeforeAnyLoadLangGivesDefaultsAndWritesNothing)
{
    EXPECT_EQ(m_engine->Lang("sTOn", "На"), "На");
    EXPECT_FALSE(m_engine->Loaded());
    ASSERT_TRUE(m_engine->UnloadLang());
    EXPECT_FALSE(std::filesystem::exists(LangFile("english.lng")));
}

TEST_F(EngineTest, UnreadableFileFailsAfterBeforeLoadAndWritesNothingLater)
{
    ASSERT_TRUE(m_engine->SetFileName("missing.lng"));
    EXPECT_FALSE(m_engine->LoadLang());
    EXPECT_EQ(m_beforeLoads, 1);
    EXPECT_EQ(m_afterLoads, 0);
    EXPECT_FALSE(m_engine->Loaded());
    EXPECT_EQ(m_engine->Lang("sTOn", "На"), "На");
    m_engine.reset();
    EXPECT_FALSE(std::filesystem::exists(LangFile("missing.lng")));
}

TEST_F(EngineTest, MissingFileCanStartEmptyAndIsWrittenAtUnload)
{
    ASSERT_TRUE(m_engine->SetFileName("missing.lng"));
    ASSERT_TRUE(m_engine->LoadLang(MissingLangFile::StartEmpty));
    EXPECT_TRUE(m_engine->StartedWithoutFile());
    EXPECT_TRUE(m_engine->Loaded());
    EXPECT_EQ(m_afterLoads, 1);
    EXPECT_EQ(m_engine->Lang("sTOn", "На"), "На");
    m_engine.reset(); // exit
    EXPECT_EQ(FileLines("missing.lng"),
              (std::vector<std::string>{"BaseProperties.Language=Default",
                                        "BaseProperties.FormsFont=Tahoma", "Variables.sTOn=На"}));
}

TEST_F(EngineTest, SwitchWritesTheOldFileBeforeReadingTheNew)
{
    WriteLang("one.lng", "BaseProperties.Language=One\n");
    WriteLang("two.lng", "BaseProperties.Language=Two\n");
    Load("one.lng");
    m_engine->Lang("sTOn", "На");
    ASSERT_TRUE(m_engine->SelectLang("litwo"));
    EXPECT_EQ(m_engine->LanguageName(), "Two");
    EXPECT_EQ(FileLines("one.lng").back(), "Variables.sTOn=На");
    EXPECT_EQ(m_beforeLoads, 2);
    EXPECT_EQ(m_afterLoads, 2);
}

TEST_F(EngineTest, SelectingTheLoadedLanguageWritesNothingAndFiresNothing)
{
    WriteLang("one.lng", "BaseProperties.Language=One\r\n");
    Load("one.lng");
    std::filesystem::remove(LangFile("one.lng"));
    const int beforeLoads = m_beforeLoads;
    const int afterLoads = m_afterLoads;
    ASSERT_TRUE(m_engine->SelectLang("lione"));
    ASSERT_TRUE(m_engine->SelectLang("Meone")); // a menu copy names the same file
    EXPECT_FALSE(std::filesystem::exists(LangFile("one.lng")));
    EXPECT_EQ(m_beforeLoads, beforeLoads);
    EXPECT_EQ(m_afterLoads, afterLoads);
    EXPECT_TRUE(m_engine->Loaded());
}

TEST_F(EngineTest, LanguageListNamesCaptionsAndFlags)
{
    WriteLang("russian.lng", "BaseProperties.Language=Русский\n");
    WriteLang("nolang.lng", "Variables.sTOn=x\n");
    WriteLang("a.b.lng", "BaseProperties.Language=AB\n");
    WriteLang("notes.txt", "");
    WriteBytes(LangFile("russian.png"), "png");
    WriteBytes(LangFile("russian.bmp"), "bmp");
    WriteBytes(LangFile("nolang.bmp"), "bmp");
    std::vector<std::string> events;
    m_engine->OnClearLangList = [&] { events.push_back("clear"); };
    m_engine->OnLoadLangListItem = [&](const LangItem& item) { events.push_back(item.Name); };
    ASSERT_TRUE(m_engine->BuildLangList());

    const auto& list = m_engine->LangList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(events, (std::vector<std::string>{"clear", "liang", "linolang", "lirussian"}));
    EXPECT_EQ(list[0].Caption, "AB");
    EXPECT_EQ(list[0].FileName, LangFile("a.b.lng"));
    EXPECT_EQ(list[0].Picture, "");
    EXPECT_EQ(list[1].Caption, "ERROR");
    EXPECT_EQ(list[1].Picture, LangFile("nolang.bmp"));
    EXPECT_EQ(list[2].Caption, "Русский");
    EXPECT_EQ(list[2].Picture, LangFile("russian.png"));

    // The four characters from the first "." of a.b.lng are ".b.l": it is listed as "ang",
    // and selecting it looks for ang.lng, which does not exist.
    EXPECT_EQ(LangBaseName("a.b.lng"), "ang");
    EXPECT_FALSE(m_engine->SelectLang("liang"));
    EXPECT_EQ(m_engine->FileName(), LangFile("ang.lng"));
    EXPECT_FALSE(m_engine->Loaded());
}

// A language file this process cannot read: mode 000, or for root, who reads those anyway,
// a link to a file whose every read fails.
void MakeUnreadable(const std::string& path)
{
    if (::geteuid() == 0) {
        std::filesystem::create_symlink("/proc/self/mem", path);
    } else {
        WriteBytes(path, "BaseProperties.Language=Hidden\n");
        std::filesystem::permissions(path, std::filesystem::perms::none);
    }
}

TEST_F(EngineTest, FilesThatCannotBeListedAreLeftOutWithOneReportEach)
{
    WriteLang("good.lng", "BaseProperties.Language=Good\n");
    WriteLang("zeta.lng", "BaseProperties.Language=Zeta\n");
    WriteLang("bad-name.lng", "BaseProperties.Language=Bad\n");
    WriteLang("my lang.lng", "BaseProperties.Language=Spaced\n");
    WriteLang("big.lng", "BaseProperties.Language=Big\n");
    std::filesystem::resize_file(LangFile("big.lng"), LangTable::kMaxFileBytes + 1);
    MakeUnreadable(LangFile("unreadable.lng"));
    std::vector<std::string> reports;
    m_engine->OnFileSkipped = [&](const std::string& message) { reports.push_back(message); };

    Load("good.lng");
    std::vector<std::string> listed;
    for (const LangItem& item : m_engine->LangList())
        listed.push_back(item.Name + "=" + item.Caption);
    EXPECT_EQ(listed, (std::vector<std::string>{"ligood=Good", "lizeta=Zeta"}));
    EXPECT_EQ(m_afterLoads, 1);
    ASSERT_EQ(reports.size(), 4u);
    for (const char* name : {"bad-name.lng", "my lang.lng", "big.lng", "unreadable.lng"}) {
        const std::size_t mentioning =
            std::count_if(reports.begin(), reports.end(), [&](const std::string& line) {
                return line.find(LangFile(name)) != std::string::npos;
            });
        EXPECT_EQ(mentioning, 1u) << name;
    }
    for (const std::string& line : reports)
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;

    // The list is rebuilt at every load; a file is reported once.
    ASSERT_TRUE(m_engine->SelectLang("lizeta"));
    EXPECT_EQ(reports.size(), 4u);
    EXPECT_EQ(m_engine->LangList().size(), 2u);
    // The language in use is still written back.
    m_engine.reset();
    EXPECT_EQ(ReadBytes(LangFile("zeta.lng")).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(ReadBytes(LangFile("good.lng")).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(std::filesystem::file_size(LangFile("big.lng")), LangTable::kMaxFileBytes + 1);
}

TEST_F(EngineTest, AnOversizedLanguageFileIsNeitherReadNorWritten)
{
    WriteLang("big.lng", "BaseProperties.Language=Big\n");
    std::filesystem::resize_file(LangFile("big.lng"), LangTable::kMaxFileBytes + 1);
    const std::string before = ReadBytes(LangFile("big.lng"));
    ASSERT_TRUE(m_engine->SetFileName("big.lng"));
    const FileResult loaded = m_engine->LoadLang(MissingLangFile::StartEmpty);
    EXPECT_FALSE(loaded);
    EXPECT_NE(loaded.Message.find("4 MB"), std::string::npos) << loaded.Message;
    EXPECT_FALSE(m_engine->Loaded());
    m_engine.reset();
    EXPECT_EQ(ReadBytes(LangFile("big.lng")), before);

    // At the limit a file is still read.
    WriteLang("edge.lng", "BaseProperties.Language=Edge\n");
    std::filesystem::resize_file(LangFile("edge.lng"), LangTable::kMaxFileBytes);
    LangTable table;
    EXPECT_TRUE(table.Load(LangFile("edge.lng")));
    EXPECT_EQ(table.ReadValue("BaseProperties", "Language", ""), "Edge");
}

// This process never chooses a locale, so the environment names the locale's language.
class ScopedLocaleName
{
public:
    explicit ScopedLocaleName(const char* name)
    {
        if (const char* old = std::getenv("LC_ALL"))
            m_old = old;
        ::setenv("LC_ALL", name, 1);
    }
    ~ScopedLocaleName()
    {
        if (m_old)
            ::setenv("LC_ALL", m_old->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }
    ScopedLocaleName(const ScopedLocaleName&) = delete;
    ScopedLocaleName& operator=(const ScopedLocaleName&) = delete;

private:
    std::optional<std::string> m_old;
};

TEST_F(EngineTest, ACp1251FileWithoutAMarkIsReadRightAndWrittenBackAsUtf16)
{
    const ScopedLocaleName russian("ru_RU.UTF-8");
    WriteLang("russian.lng", "BaseProperties.Language=\xD0\xF3\xF1\xF1\xEA\xE8\xE9\r\n"
                             "Variables.sTOn=\xCD\xE0\r\n");
    Load("russian.lng");
    EXPECT_EQ(m_engine->LanguageName(), "Русский");
    EXPECT_EQ(m_engine->Lang("sTOn", "x"), "На");
    ASSERT_TRUE(m_engine->UnloadLang());
    EXPECT_EQ(ReadBytes(LangFile("russian.lng")).substr(0, 2), "\xFF\xFE");
    const auto lines = FileLines("russian.lng");
    EXPECT_EQ(lines[0], "BaseProperties.Language=Русский");
    EXPECT_EQ(lines[1], "Variables.sTOn=На");
}

TEST_F(EngineTest, AFileThatCannotBeDecodedWithoutLossIsNeverWrittenBack)
{
    struct Case
    {
        const char* Name;
        std::string Bytes;
    };
    const ScopedLocaleName russian("ru_RU.UTF-8");
    const Case cases[] = {
        {"byte without a letter in CP1251", "Variables.sTOn=\xE0\x98\r\n"},
        {"utf-8 mark with bad bytes", "\xEF\xBB\xBFVariables.sTOn=\xFF\xFE\xFD\r\n"},
        {"utf-16 lone surrogate", Utf16Le(u"Variables.sTOn=") + std::string("\x00\xDC", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteLang("lossy.lng", c.Bytes);
        std::vector<std::string> reports;
        m_engine->OnFileSkipped = [&](const std::string& message) { reports.push_back(message); };
        Load("lossy.lng");
        EXPECT_NE(m_engine->Lang("sTOn", "x").find("\xEF\xBF\xBD"), std::string::npos);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find(LangFile("lossy.lng")), std::string::npos);
        ASSERT_TRUE(m_engine->UnloadLang());
        EXPECT_EQ(ReadBytes(LangFile("lossy.lng")), c.Bytes);
        // Nor at the end of the engine.
        Load("lossy.lng");
        m_engine.reset();
        EXPECT_EQ(ReadBytes(LangFile("lossy.lng")), c.Bytes);
        SetUp();
    }
}

TEST(LangNamesTest, ComponentNames)
{
    EXPECT_TRUE(IsValidComponentName("lirussian"));
    EXPECT_TRUE(IsValidComponentName("li_2"));
    EXPECT_FALSE(IsValidComponentName("1li"));
    EXPECT_FALSE(IsValidComponentName("li-x"));
    EXPECT_FALSE(IsValidComponentName("liрусский"));
    EXPECT_EQ(LangBaseName("russian.lng"), "russian");
    EXPECT_EQ(LangBaseName("x.LNG"), "x");
}

// ---- The program's texts ----

TEST_F(EngineTest, AFileLackingATextKeepsThePreviousLanguagesWordAndGainsIt)
{
    WriteLang("english.lng", "Variables.sTOn=On\nVariables.sTToday=today\n");
    WriteLang("other.lng", "Variables.sTToday=heute\n");
    ProgramTexts texts;
    Load("english.lng");
    LoadTexts(texts, *m_engine);
    EXPECT_EQ(texts.sTOn, "On");
    EXPECT_EQ(texts.sTInfo, "Информация");

    ASSERT_TRUE(m_engine->SelectLang("liother"));
    LoadTexts(texts, *m_engine);
    EXPECT_EQ(texts.sTOn, "On");
    EXPECT_EQ(texts.sTToday, "heute");
    ASSERT_TRUE(m_engine->UnloadLang());
    const auto lines = FileLines("other.lng");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Variables.sTOn=On"), lines.end());
    // Missing keys arrive in the table's order.
    const auto info = std::find(lines.begin(), lines.end(), "Variables.sTInfo=Информация");
    const auto on = std::find(lines.begin(), lines.end(), "Variables.sTOn=On");
    EXPECT_LT(info, on);
}

TEST(ProgramTextsTest, CurrentLangFallsBackToDefaults)
{
    SetCurrentLang(nullptr);
    EXPECT_EQ(Lang("sGradM", "°C"), "°C");
    struct Fixed : LangLookup
    {
        std::string Lang(const std::string&, const std::string&) const override { return "x"; }
    } fixed;
    SetCurrentLang(&fixed);
    EXPECT_EQ(Lang("sGradM", "°C"), "x");
    SetCurrentLang(nullptr);
}

// ---- What the program keeps out ----

TEST(TextExclusionsTest, RulesInTheirOrder)
{
    struct Case
    {
        const char* Section;
        const char* Path;
        const char* Value;
        bool Excluded;
    };
    const Case cases[] = {
        {"fmHint", "lbDayTop", "На 10:00", true},
        {"fmHint", "fmHint", "fmHint", true},
        {"fmHint_Hint", "lbDayTop", "К прогнозу почасово", false},
        {"fmHint_Hint", "btRight", "x", false},
        {"Variables", "sTOn", "-", false},
        {"Variables", "cbDayX", "x", false},
        {"fmMain", "cbSite", "A. National", true},
        {"fmHint_Hint", "cbCity", "x", true},
        {"fmHourPick", "cbDay.Items[0]", "сегодня", true},
        {"fmHourPick", "cbTime.Items[3]", "3", true},
        {"fmFindCity", "edCity", "Moscow", true},
        {"fmAbout", "lbAccuWeatherCom", "x", true},
        {"fmAbout_Hint", "lbWeatherCom", "http://x", true},
        {"fmMain", "miSep1", "-", true},
        {"fmMain", "miSep1", "--", false},
        {"fmFindCity", "lbFindedCities", "3", true},
        {"fmHint_Hint", "lbH1", "Hour pick", true},
        {"fmHint", "lbH1t", "5", true},
        {"fmFindCity_Hint", "lbHint1", "x", true},
        {"fmFindCity", "lbHint1", "Введите", false},
        {"fmAbout", "lbHeader", "О программе", false},
        {"fmAbout_Hint", "lbHeader", "x", true},
        {"fmGreet", "imHeader", "x", true},
        {"fmGreet", "btImage", "x", false},
        {"fmMain", "IdHTTP", "x", true},
        {"fmMain", "mcLang.lirussian", "Русский", true},
        {"fmSettings", "edPort", "8080", true},
        {"fmAbout", "lbProduct", "Nimbrel", true},
        {"fmAbout", "lbAppVersion", "1.5", true},
        {"fmAbout_Hint", "lbNWS", "http://x", true},
        {"fmAbout", "lbWWO", "World", true},
        {"fmAbout", "lbOpenMeteo", "Weather data by Open-Meteo.com", true},
        {"fmAbout_Hint", "lbMetNo", "https://www.met.no/", true},
        {"fmSettings", "cbPicturePack", "Stardock", true},
        {"fmSettings", "btIconFont.Action", "Шрифт", true},
        {"fmSettings", "cbLanguage", "Русский", true},
        {"fmFindCity", "lvCities.Items[0]", "Moscow", true},
        {"fmMain", "lvCityInfos", "x", true},
        {"fmFindCity", "lvCities.Columns.Column[0]", "Город", false},
        {"fmMain", "lvCityInfos.Columns.Column[1]", "Адм. границы", false},
        {"fmSettings", "cbMeasured", "Английская", true},
        {"fmSettings", "cbRefresh", "30 минут", true},
        {"fmSettings", "cbRefresh.Items[1]", "30 минут", false},
        {"fmSettings", "cbMeasured.Items[0]", "Английская", false},
        {"fmSettings", "cbRefreshOnStart", "При включении", false},
        {"fmMain", "aSettings", "Прогнозируемые города", true},
        {"fmMain_Hint", "aLangList", "x", true},
        {"fmMain", "miSettings", "Прогнозируемые города", false},
        {"fmSettings", "edProxyServer", "x", true},
        {"fmSettings_Hint", "edProxyServer", "x", false},
        {"fmFindCity", "edSomething", "x", false},
        {"fmGreet", "btClose", "Закрыть", false},
        {"App", "Anything", "x", false},
        {"App", "anything", "x", true},
        {"App", "miX", "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Section) + "." + c.Path + "=" + c.Value);
        EXPECT_EQ(ExcludedFromLanguage(c.Section, c.Path, c.Value), c.Excluded);
    }
}

// The first language comes from the locale of messages; a locale without a shipped file, or
// whose file is missing, gets English.
TEST(LocaleLanguage, LocaleNamesChooseTheShippedFileOfTheirLanguage)
{
    struct Case
    {
        const char* Locale;
        const char* File;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "german.lng"},
        {"de_AT.utf8", "german.lng"},
        {"de", "german.lng"},
        {"fr_CA.UTF-8", "french.lng"},
        {"es_MX", "spanish.lng"},
        // Italian is not shipped in this table.
        {"it_IT@euro", "english.lng"},
        {"pt_BR.UTF-8", "portuguese_br.lng"},
        {"pt_PT", "portuguese_br.lng"},
        {"pl_PL.ISO-8859-2", "polish.lng"},
        {"uk_UA.UTF-8", "ukrainian.lng"},
        {"ru_RU.CP1251", "russian.lng"},
        {"zh_CN.UTF-8", "chinese_simplified.lng"},
        {"zh_SG.GBK", "chinese_simplified.lng"},
        {"zh-Hans", "chinese_simplified.lng"},
        {"zh_TW.UTF-8", "english.lng"},
        {"zh_HK", "english.lng"},
        {"ja_JP.eucJP", "japanese.lng"},
        {"en_GB.UTF-8", "english.lng"},
        {"DE_de.UTF-8", "german.lng"},
        {"nl_NL.UTF-8", "english.lng"},
        {"C.UTF-8", "english.lng"},
        {"C", "english.lng"},
        {"POSIX", "english.lng"},
        {"", "english.lng"},
        {"_DE", "english.lng"},
        // Korean has no file.
        {"ko_KR.UTF-8", "english.lng"},
    };
    const auto shipped = [](const std::string& file) { return file != "italian.lng"; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Locale);
        EXPECT_EQ(LanguageFileForLocale(c.Locale, shipped), c.File);
    }
    EXPECT_EQ(LanguageFileForLocale("it_IT.UTF-8", [](const std::string&) { return true; }),
              "italian.lng");
}

TEST(LocaleLanguage, MessagesLocaleIsTheFirstSetOfLcAllLcMessagesAndLang)
{
    struct Case
    {
        const char* LcAll;
        const char* LcMessages;
        const char* Lang;
        const char* Expected;
    };
    const Case cases[] = {
        {"fr_FR.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8", "fr_FR.UTF-8"},
        {nullptr, "de_DE.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8"},
        {"", "", "ja_JP.UTF-8", "ja_JP.UTF-8"},
        {nullptr, nullptr, nullptr, ""},
        {"C", "de_DE.UTF-8", nullptr, "C"},
    };
    for (const Case& c : cases) {
        const auto env = [&](const char* name) -> const char* {
            const std::string n = name;
            return n == "LC_ALL"        ? c.LcAll
                   : n == "LC_MESSAGES" ? c.LcMessages
                   : n == "LANG"        ? c.Lang
                                        : "xx_XX";
        };
        EXPECT_EQ(MessagesLocaleName(env), c.Expected);
    }
}

} // namespace
} // namespace nimbrel
