#include "app/app_title.h"
#include "app/desktop/autostart.h"
#include "app/download/request_profiles.h"
#include "base/clock.h"
#include "base/error_log.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace nimbrel;

TEST(AppTitle, CutAtFirstDotAndLowered)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/x/ABCDef.exe", "Abcdef"},
        {"nimbrel", "nimbrel"},
        {"/usr/bin/NIMBREL.bin.old", "Nimbrel"},
        {".hidden", ""},
        {"/a.b/Weather", "Weather"},
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(MakeAppTitle(path), title) << path;
}

TEST(Clock, DateTimesCountDaysFrom18991230)
{
    EXPECT_DOUBLE_EQ(DateTimeFromLocal(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(DateTimeFromLocal(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(DateTimeFromLocal(2007, 3, 5, 12, 0, 0), 39146.5);
    const LocalTime t = ToLocal(DateTimeFromLocal(2026, 12, 31, 23, 59, 59));
    EXPECT_EQ(t.year, 2026);
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.day, 31);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 59);
    SetNowForTests(1234.25);
    EXPECT_DOUBLE_EQ(Now(), 1234.25);
    SetNowForTests(std::nullopt);
    EXPECT_GT(Now(), DateTimeFromLocal(2020, 1, 1));
}

TEST(ErrorLog, OneLineWithCrLfPairsMadeBlanks)
{
    const double at = DateTimeFromLocal(2007, 3, 5, 14, 7, 9);
    EXPECT_EQ(ErrorLogLine(at, "Thread exception: a\r\nb\r\n"),
              "2007-03-05 14:07:09 - Thread exception: a b \r\n");
    // A lone CR or LF is not a pair and stays.
    EXPECT_EQ(ErrorLogLine(at, "x\ny\rz"), "2007-03-05 14:07:09 - x\ny\rz\r\n");

    const auto dir = std::filesystem::temp_directory_path() / "nimbrel-log-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string folder = dir.string() + "/";
    EXPECT_TRUE(WriteErrorLog(folder, "first"));
    EXPECT_TRUE(WriteErrorLog(folder, "second\r\nline"));
    std::ifstream in(folder + "Error.log", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_NE(text.find(" - first\r\n"), std::string::npos);
    EXPECT_NE(text.find(" - second line\r\n"), std::string::npos);
    // A folder that does not exist: reported, not thrown.
    EXPECT_FALSE(WriteErrorLog(folder + "missing/", "x"));
    std::filesystem::remove_all(dir);
}

// The log stays bounded: at the limit it becomes Error.log.1 and a new one starts; what
// stands in the log's place and is no file is never written to, nor waited on.
TEST(ErrorLog, RotatesAtTheLimitAndWritesOnlyRegularFiles)
{
    const auto dir = std::filesystem::temp_directory_path() / "nimbrel-log-rotation";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string folder = dir.string() + "/";
    const std::string log = folder + "Error.log";
    auto size = [](const std::string& path) {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(path, error);
        return error ? -1LL : static_cast<long long>(bytes);
    };
    {
        std::ofstream out(log, std::ios::binary);
        out << std::string(kErrorLogLimit - 10, 'o');
    }
    EXPECT_TRUE(WriteErrorLog(folder, "just below the limit"));
    EXPECT_GT(size(log), kErrorLogLimit);
    EXPECT_EQ(size(log + ".1"), -1);
    EXPECT_TRUE(WriteErrorLog(folder, "over it"));
    EXPECT_GT(size(log + ".1"), kErrorLogLimit);
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find(" - over it\r\n"), std::string::npos);
    EXPECT_LT(size(log), 100);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "addresses and cities are the user's own";

    std::filesystem::remove(log);
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    EXPECT_FALSE(WriteErrorLog(folder, "into a pipe nobody reads"));
    std::filesystem::remove(log);
    std::filesystem::create_directory(log);
    EXPECT_FALSE(WriteErrorLog(folder, "into a folder"));
    std::filesystem::remove_all(dir);
}

TEST(RequestProfiles, EmptyFieldsAndEmptyExtraLinesAreNotSent)
{
    const auto a = MakeRequestProfileA().HeaderLines();
    const std::vector<std::string> expectedA = {
        "Accept: text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,"
        "text/plain;q=0.8,image/png,*/*;q=0.5",
        "Accept-Charset: iso-8859-1;q=0.7,*;q=0.1",
        "Accept-Language: en;q=0.8,*;q=0.5",
        "Cache-Control: no-cache",
        "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.0.4) "
        "Gecko/20060728 Firefox/1.5.0.6",
        "Keep-Alive: 300",
        "Cache-Control: no-cache",
    };
    EXPECT_EQ(a, expectedA);
    EXPECT_EQ(MakeRequestProfileW().HeaderLines(),
              (std::vector<std::string>{"User-Agent: WebCopy", "Cache-Control: no-cache"}));
    EXPECT_EQ(MakeRequestProfileG().HeaderLines().size(), 6u);
    EXPECT_EQ(MakeXoapPartnerSuffix("5550123487", "a7f0c5e81d92b6e4"),
              "&prod=xoap&par=5550123487&key=a7f0c5e81d92b6e4");
}

namespace {
// The Exec value as a desktop reads it (Desktop Entry Specification): the value's escapes,
// then the one quoted argument, then the field codes, of which only %% may appear. Empty
// when the line is not one such argument.
std::optional<std::string> ExecArgument(const std::string& line)
{
    if (line.rfind("Exec=", 0) != 0)
        return std::nullopt;
    std::string value;
    for (std::size_t i = 5; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            value += line[i];
            continue;
        }
        const char next = line[++i];
        value += next == 'n'   ? '\n'
                 : next == 'r' ? '\r'
                 : next == 't' ? '\t'
                 : next == 's' ? ' '
                               : next;
    }
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::nullopt;
    std::string argument;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        char c = value[i];
        if (c == '\\') {
            c = value[++i];
            if (i + 1 >= value.size() || std::string("\"`$\\").find(c) == std::string::npos)
                return std::nullopt;
        } else if (c == '"' || c == '`' || c == '$') {
            return std::nullopt; // must have been escaped
        }
        argument += c;
    }
    std::string expanded;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] == '%') {
            if (i + 1 == argument.size() || argument[i + 1] != '%')
                return std::nullopt; // a field code
            ++i;
        }
        expanded += argument[i];
    }
    return expanded;
}
} // namespace

// Whatever the executable's path holds, the entry's Exec line reads back as exactly that
// path, in one line.
TEST(Autostart, TheExecLineQuotesAndEscapesAsTheSpecificationSays)
{
    const auto dir = std::filesystem::temp_directory_path() / "nimbrel-autostart-quoting";
    std::filesystem::remove_all(dir);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    const std::string paths[] = {
        "/usr/bin/nimbrel",
        "/opt/my apps/nimbrel",
        "/opt/100%/nimbrel",
        "/opt/%f %u %%/nimbrel",
        "/opt/a\\b/nimbrel",
        "/opt/\"q\" `c` $HOME/nimbrel",
        "/opt/tab\there/new\nline/nimbrel",
        "/opt/'single' ;&|<>~*?#()/nimbrel",
    };
    for (const std::string& exe : paths) {
        SCOPED_TRACE(exe);
        ASSERT_TRUE(WriteAutostartEntry(exe));
        std::ifstream in(AutostartEntryPath(), std::ios::binary);
        std::string line;
        int execLines = 0;
        while (std::getline(in, line)) {
            if (line.rfind("Exec=", 0) != 0)
                continue;
            ++execLines;
            EXPECT_EQ(ExecArgument(line), exe) << line;
        }
        EXPECT_EQ(execLines, 1);
        EXPECT_TRUE(AutostartEntryNames(exe));
    }
    ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir);
}

TEST(Autostart, EntryNamesExactlyThisExecutable)
{
    const auto dir = std::filesystem::temp_directory_path() / "nimbrel-autostart-test";
    std::filesystem::remove_all(dir);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    const std::string exe = "/opt/my apps/nim\"brel$/nimbrel";
    EXPECT_FALSE(AutostartEntryNames(exe));
    ASSERT_TRUE(WriteAutostartEntry(exe));
    EXPECT_EQ(AutostartEntryPath(), dir.string() + "/autostart/nimbrel.desktop");
    EXPECT_TRUE(AutostartEntryNames(exe));
    EXPECT_FALSE(AutostartEntryNames("/other/nimbrel"));
    EXPECT_TRUE(DeleteAutostartEntry());
    EXPECT_FALSE(AutostartEntryNames(exe));
    EXPECT_FALSE(DeleteAutostartEntry());
    ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir);
}
