// The language engine of an installed program: the shipped files are read, never written; the
// user's copies in the user's folder are read in their place and take every write.
#include "lang/lang_engine.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace nimbrel {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

class UserFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_shipped.Path() / "Lang");
        m_engine = std::make_unique<LangEngine>(m_shipped.Path().string());
        ASSERT_TRUE(m_engine->SetLangPath("Lang"));
        m_engine->SetUserFolder(m_user.Path().string());
    }
    std::string Shipped(const std::string& name) const { return m_shipped.File("Lang/" + name); }
    std::string User(const std::string& name) const { return m_user.File("Lang/" + name); }
    void WriteUser(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(m_user.Path() / "Lang");
        WriteBytes(User(name), bytes);
    }

    TempFolder m_shipped;
    TempFolder m_user;
    std::unique_ptr<LangEngine> m_engine;
};

TEST_F(UserFolderTest, AdditionsGoToTheUsersCopyAndTheShippedFileKeepsItsBytes)
{
    const std::string shipped = "BaseProperties.Language=English\r\nVariables.sTOn=On\r\n";
    WriteBytes(Shipped("english.lng"), shipped);
    ASSERT_TRUE(m_engine->SetFileName("english.lng"));
    EXPECT_EQ(m_engine->FileName(), Shipped("english.lng")) << "no copy yet: the shipped one";
    ASSERT_TRUE(m_engine->LoadLang());
    EXPECT_EQ(m_engine->Lang("sTOn", "x"), "On");
    EXPECT_EQ(m_engine->Lang("sNew", "Added"), "Added");
    ASSERT_TRUE(m_engine->UnloadLang());

    EXPECT_EQ(ReadBytes(Shipped("english.lng")), shipped);
    LangTable copy;
    ASSERT_TRUE(copy.Load(User("english.lng")));
    EXPECT_EQ(copy.ReadValue("Variables", "sNew", ""), "Added");
    EXPECT_EQ(copy.ReadValue("Variables", "sTOn", ""), "On");

    // From now on the user's copy is the one read, and the one written.
    EXPECT_EQ(m_engine->FileName(), User("english.lng"));
    WriteUser("english.lng", "BaseProperties.Language=Mine\r\nVariables.sTOn=Yes\r\n");
    ASSERT_TRUE(m_engine->SetFileName("english.lng"));
    ASSERT_TRUE(m_engine->LoadLang());
    EXPECT_EQ(m_engine->LanguageName(), "Mine");
    EXPECT_EQ(m_engine->Lang("sTOn", "x"), "Yes");
    ASSERT_TRUE(m_engine->UnloadLang());
    EXPECT_EQ(ReadBytes(Shipped("english.lng")), shipped);
}

TEST_F(UserFolderTest, ALanguageUsedWithoutAdditionsMakesNoUsersCopy)
{
    // Complete as the engine would write it: nothing to add.
    WriteBytes(Shipped("english.lng"), "BaseProperties.Language=English\r\n"
                                       "BaseProperties.FormsFont=Tahoma\r\n"
                                       "Variables.sTOn=On\r\n");
    ASSERT_TRUE(m_engine->SetFileName("english.lng"));
    ASSERT_TRUE(m_engine->LoadLang());
    EXPECT_EQ(m_engine->Lang("sTOn", "x"), "On");
    ASSERT_TRUE(m_engine->UnloadLang());
    EXPECT_FALSE(std::filesystem::exists(User("english.lng")));
    EXPECT_EQ(m_engine->FileName(), Shipped("english.lng"));
}

TEST_F(UserFolderTest, SwitchingLanguagesWritesOnlyTheUsersCopies)
{
    const std::string english = "BaseProperties.Language=English\r\n";
    const std::string russian = "BaseProperties.Language=Русский\r\n";
    WriteBytes(Shipped("english.lng"), english);
    WriteBytes(Shipped("russian.lng"), russian);
    ASSERT_TRUE(m_engine->SetFileName("english.lng"));
    ASSERT_TRUE(m_engine->LoadLang());
    m_engine->Lang("sOne", "One");
    ASSERT_TRUE(m_engine->SelectLang("lirussian"));
    EXPECT_EQ(m_engine->LanguageName(), "Русский");
    m_engine->Lang("sTwo", "Два");
    ASSERT_TRUE(m_engine->SelectLang("lienglish"));
    ASSERT_TRUE(m_engine->UnloadLang());

    EXPECT_EQ(ReadBytes(Shipped("english.lng")), english);
    EXPECT_EQ(ReadBytes(Shipped("russian.lng")), russian);
    LangTable table;
    ASSERT_TRUE(table.Load(User("russian.lng")));
    EXPECT_EQ(table.ReadValue("Variables", "sTwo", ""), "Два");
    ASSERT_TRUE(table.Load(User("english.lng")));
    EXPECT_EQ(table.ReadValue("Variables", "sOne", ""), "One");
}

TEST_F(UserFolderTest, ListShowsBothFoldersAndTheUsersFileOfAShippedNameWins)
{
    WriteBytes(Shipped("english.lng"), "BaseProperties.Language=English\r\n");
    WriteBytes(Shipped("russian.lng"), "BaseProperties.Language=Русский\r\n");
    WriteBytes(Shipped("russian.png"), "png");
    WriteUser("russian.lng", "BaseProperties.Language=Мой русский\r\n");
    WriteUser("deutsch.lng", "BaseProperties.Language=Deutsch\r\n");
    WriteUser("deutsch.png", "png");
    ASSERT_TRUE(m_engine->BuildLangList());

    const auto& list = m_engine->LangList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Name, "lideutsch");
    EXPECT_EQ(list[0].FileName, User("deutsch.lng"));
    EXPECT_EQ(list[0].Picture, User("deutsch.png"));
    EXPECT_EQ(list[1].Name, "lienglish");
    EXPECT_EQ(list[1].FileName, Shipped("english.lng"));
    EXPECT_EQ(list[2].Name, "lirussian");
    EXPECT_EQ(list[2].Caption, "Мой русский");
    EXPECT_EQ(list[2].FileName, User("russian.lng"));
    EXPECT_EQ(list[2].Picture, Shipped("russian.png")) << "the shipped flag when it has none";

    // A language only the user has can be chosen.
    ASSERT_TRUE(m_engine->SelectLang("lideutsch"));
    EXPECT_EQ(m_engine->LanguageName(), "Deutsch");
}

} // namespace
} // namespace nimbrel
