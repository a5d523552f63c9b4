#include "app/desktop/program_folders.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sys/stat.h>

namespace nimbrel {
namespace {

struct FolderCase
{
    const char* Name;
    std::string Exe;
    std::set<std::string> Directories; // folders that exist
    bool Writable;
    std::map<std::string, std::string> Env;
    ProgramFolders Expected;
};

ProgramFolders Folders(std::string program, std::string data, std::string settings, std::string log,
                       std::string user)
{
    return {program, data, settings, log, user, !user.empty()};
}

const FolderCase kFolderCases[] = {
    {"BuildFolderWritesBesideItself",
     "/b/program",
     {"/b/program/Lang"},
     true,
     {{"HOME", "/home/u"}},
     Folders("/b/program/", "/b/program/", "/b/program/", "/b/program/", "")},
    {"ReadOnlyFlatFolderUsesTheXdgDefaults",
     "/opt/nimbrel/",
     {"/opt/nimbrel/Lang"},
     false,
     {{"HOME", "/home/u"}},
     Folders("/opt/nimbrel/", "/opt/nimbrel/", "/home/u/.config/nimbrel/",
             "/home/u/.local/state/nimbrel/", "/home/u/.local/share/nimbrel/")},
    {"InstalledLayoutReadsShareAndWritesXdg",
     "/usr/bin",
     {"/usr/bin/../share/nimbrel/Lang"},
     false,
     {{"HOME", "/home/u"},
      {"XDG_CONFIG_HOME", "/c"},
      {"XDG_STATE_HOME", "/s/"},
      {"XDG_DATA_HOME", "/d"}},
     Folders("/usr/bin/", "/usr/bin/../share/nimbrel/", "/c/nimbrel/", "/s/nimbrel/",
             "/d/nimbrel/")},
    // Root may write /usr/bin; the package's files still stay as shipped.
    {"InstalledLayoutWritableStillUsesXdg",
     "/usr/bin",
     {"/usr/bin/../share/nimbrel/Lang"},
     true,
     {{"HOME", "/root"}},
     Folders("/usr/bin/", "/usr/bin/../share/nimbrel/", "/root/.config/nimbrel/",
             "/root/.local/state/nimbrel/", "/root/.local/share/nimbrel/")},
    {"RelativeXdgValuesAreIgnored",
     "/usr/bin",
     {"/usr/bin/../share/nimbrel/Lang"},
     false,
     {{"HOME", "/h"},
      {"XDG_CONFIG_HOME", "conf"},
      {"XDG_STATE_HOME", ""},
      {"XDG_DATA_HOME", "./d"}},
     Folders("/usr/bin/", "/usr/bin/../share/nimbrel/", "/h/.config/nimbrel/",
             "/h/.local/state/nimbrel/", "/h/.local/share/nimbrel/")},
    {"LangBesideTheExecutableWinsOverShare",
     "/u/bin",
     {"/u/bin/Lang", "/u/bin/../share/nimbrel/Lang"},
     true,
     {{"HOME", "/h"}},
     Folders("/u/bin/", "/u/bin/", "/u/bin/", "/u/bin/", "")},
    // A folder without any data (a copied executable) behaves as it always did.
    {"NoDataAnywhereKeepsTheProgramFolder",
     "/tmp/x",
     {},
     true,
     {{"HOME", "/h"}},
     Folders("/tmp/x/", "/tmp/x/", "/tmp/x/", "/tmp/x/", "")},
};

class ProgramFoldersTest : public ::testing::TestWithParam<FolderCase>
{
};

TEST_P(ProgramFoldersTest, ChoosesTheFolders)
{
    const FolderCase& c = GetParam();
    FolderFacts facts;
    facts.Env = [&](const char* name) -> const char* {
        const auto it = c.Env.find(name);
        return it == c.Env.end() ? nullptr : it->second.c_str();
    };
    facts.IsDirectory = [&](const std::string& folder) { return c.Directories.count(folder) > 0; };
    facts.IsWritable = [&](const std::string&) { return c.Writable; };
    const ProgramFolders got = ChooseProgramFolders(c.Exe, facts);
    EXPECT_EQ(got.Program, c.Expected.Program);
    EXPECT_EQ(got.Data, c.Expected.Data);
    EXPECT_EQ(got.Settings, c.Expected.Settings);
    EXPECT_EQ(got.Log, c.Expected.Log);
    EXPECT_EQ(got.UserData, c.Expected.UserData);
    EXPECT_EQ(got.Installed, c.Expected.Installed);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramFoldersTest, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ProgramFoldersDiskTest, UnpackedPackageIsFoundRelativeToTheExecutable)
{
    test::TempFolder root;
    const std::filesystem::path bin = root.Path() / "usr/bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(root.Path() / "usr/share/nimbrel/Lang");
    const ProgramFolders folders = ChooseProgramFolders(bin.string());
    EXPECT_TRUE(folders.Installed);
    EXPECT_EQ(folders.Data, bin.string() + "/../share/nimbrel/");

    // The same tree with Lang/ beside the executable is a program folder of its own.
    std::filesystem::create_directories(bin / "Lang");
    EXPECT_FALSE(ChooseProgramFolders(bin.string()).Installed);
}

TEST(ProgramFoldersDiskTest, MakeFoldersMakesTheMissingParentsPrivate)
{
    test::TempFolder root;
    const std::string deep = root.File("a/b/nimbrel/");
    ASSERT_TRUE(MakeFolders(deep));
    struct stat st;
    ASSERT_EQ(::stat(deep.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(MakeFolders(deep)) << "an existing folder is fine";
    test::WriteBytes(root.File("file"), "x");
    EXPECT_FALSE(MakeFolders(root.File("file/sub")));
}

// A data.ini beside an executable in a read-only folder is not ignored: it is copied into the
// settings folder once, said so, and left as it was.
TEST(ProgramFoldersDiskTest, SettingsInAReadOnlyFolderAreTakenOverNotLost)
{
    test::TempFolder root;
    ProgramFolders folders;
    folders.Program = root.File("program/");
    folders.Settings = root.File("config/nimbrel/");
    folders.Installed = true;
    std::filesystem::create_directories(folders.Program);
    ASSERT_TRUE(MakeFolders(folders.Settings));
    EXPECT_EQ(TakeOverReadOnlySettings(folders), "") << "nothing to take over";

    const std::string old = folders.Program + "data.ini";
    const std::string ini = "[Settings]\r\nFirstRun=0\r\n[Proxy]\r\nProxyPassword=x\r\n";
    test::WriteBytes(old, ini);
    ::chmod(old.c_str(), 0644);
    const std::string told = TakeOverReadOnlySettings(folders);
    EXPECT_NE(told.find(old), std::string::npos) << told;
    EXPECT_NE(told.find("copied to"), std::string::npos) << told;
    EXPECT_EQ(test::ReadBytes(folders.Settings + "data.ini"), ini);
    struct stat st;
    ASSERT_EQ(::stat((folders.Settings + "data.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(test::ReadBytes(old), ini) << "the original is left as it is";

    // Once there, the copy is the settings: never replaced by the old file again.
    test::WriteBytes(folders.Settings + "data.ini", "[Settings]\r\nFirstRun=1\r\n");
    EXPECT_EQ(TakeOverReadOnlySettings(folders), "");
    EXPECT_EQ(test::ReadBytes(folders.Settings + "data.ini"), "[Settings]\r\nFirstRun=1\r\n");

    // The program writing beside itself has nothing to take over.
    ProgramFolders beside = folders;
    beside.Installed = false;
    beside.Settings = beside.Program;
    EXPECT_EQ(TakeOverReadOnlySettings(beside), "");
}

} // namespace
} // namespace nimbrel
