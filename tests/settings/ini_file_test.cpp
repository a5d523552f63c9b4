/*
 * Tests the INI reader and writer through its free parsing helpers and an IniFile object. Most
 * tests build a fresh IniFile, fill it by Parse, Load or the Write methods, then check Find, the
 * typed readers or Serialize. Expected values are given as optional results, where std::nullopt
 * means the input must be rejected or the key must be absent. The last tests cover round trips,
 * values that contain line breaks, a parse that must run in linear time, and how Load handles a
 * missing path and an unreadable one.
 */
#include "cities/settings/ini_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace nimbrel {
namespace {

// One ParseInteger case; an empty Expected means the text must be rejected.
struct IntegerCase
{
    const char* Text;
    std::optional<int> Expected;
};

TEST(IniFileTest, ParseIntegerAcceptsDecimalAndHexWithin32Bits)
{
    // Hex follows the 32-bit pattern: "$FFFFFFFF" reads as -1, but "$100000000" needs 33 bits and
    // is rejected. The minimum is written as -2147483647 - 1 because the literal 2147483648 does
    // not fit in an int.
    const IntegerCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"-7", -7},
        {"+5", 5},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$FF", 255},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$7FFFFFFF", 2147483647},
        {"$FFFFFFFF", -1}, // the 32-bit pattern
        {"-$10", -16},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
        {" 1", std::nullopt},
        {"0x-1", std::nullopt},
        {"--1", std::nullopt},
        {"$G", std::nullopt},
    };
    // Streaming the text into the failure message names the case that failed.
    for (const IntegerCase& c : cases)
        EXPECT_EQ(ParseInteger(c.Text), c.Expected) << '"' << c.Text << '"';
}

TEST(IniFileTest, DateTimesUseTheLocaleSeparatorAndFifteenDigits)
{
    EXPECT_EQ(FormatDateTime(45123.5, '.'), "45123.5");
    EXPECT_EQ(FormatDateTime(45123.5, ','), "45123,5");
    EXPECT_EQ(FormatDateTime(0, '.'), "0");
    // Fifteen significant digits round the fraction to 45123.1234567890, and the trailing zero is
    // dropped.
    EXPECT_EQ(FormatDateTime(45123.123456789012345, '.'), "45123.123456789");
    // NaN is written as "0" rather than as text that could not be read back.
    EXPECT_EQ(FormatDateTime(std::nan(""), '.'), "0");

    // The round trip has to hold for negative values and sub-second fractions too. The tolerance
    // is relative, so for 0 it is 0 and the value must come back exactly.
    const double values[] = {0, 1, 45123.5, 45123.999988426, 36526.0000115741, -693593.25};
    for (const char separator : {'.', ','})
        for (const double value : values) {
            const auto back = ParseDateTime(FormatDateTime(value, separator), separator);
            ASSERT_TRUE(back) << value;
            EXPECT_NEAR(*back, value, std::abs(value) * 1e-14);
        }

    EXPECT_EQ(ParseDateTime("45123,5", ','), 45123.5);
    // Only the given separator counts as the decimal point.
    EXPECT_EQ(ParseDateTime("45123.5", ','), std::nullopt); // not this locale's separator
    EXPECT_EQ(ParseDateTime("45123,5", '.'), std::nullopt);
    EXPECT_EQ(ParseDateTime("+2.5", '.'), 2.5);
    EXPECT_EQ(ParseDateTime("1E-5", '.'), 1e-5);
    // Words such as "nan" and "inf", stray text and a doubled separator are all rejected.
    for (const char* bad : {"", "abc", "1.5x", "nan", "inf", "1..5", "."})
        EXPECT_EQ(ParseDateTime(bad, '.'), std::nullopt) << bad;
}

// Hand-edited files: every rule of the reader on one small text each.
struct ParseCase
{
    const char* Name;
    std::string Text;
    // Section and Key may differ in case from the text, because lookup folds case.
    const char* Section;
    const char* Key;
    // An empty Expected means Find must return null.
    std::optional<std::string> Expected;
};

TEST(IniFileTest, ReadsHandEditedText)
{
    // Bytes below space and DEL are trimmed from the ends of a value, but bytes inside it, NUL
    // included, are kept. A later section of the same name replaces the earlier one as a whole.
    // "[T]y" is not a header, so K stays in S.
    const ParseCase cases[] = {
        {"plain", "[S]\r\nK=V\r\n", "S", "K", "V"},
        {"names fold case", "[sEcTiOn]\r\nkEy=V\r\n", "SECTION", "Key", "V"},
        {"last key wins", "[S]\r\nK=1\r\nk=2\r\n", "S", "K", "2"},
        {"later section replaces", "[S]\r\nA=1\r\nB=1\r\n[s]\r\nB=2\r\n", "S", "A", std::nullopt},
        {"later section counts", "[S]\r\nA=1\r\nB=1\r\n[s]\r\nB=2\r\n", "S", "B", "2"},
        {"before first section", "K=V\r\n[S]\r\n", "S", "K", std::nullopt},
        {"comment", "[S]\r\n;K=V\r\n", "S", "K", std::nullopt},
        {"indented comment", "[S]\r\n  ;K=V\r\n", "S", "K", std::nullopt},
        {"split at first =", "[S]\r\nK=a=b==\r\n", "S", "K", "a=b=="},
        {"trim around =", "[S]\r\n \tK \t=\t V \x01\r\n", "S", "K", "V"},
        {"empty value", "[S]\r\nK=\r\n", "S", "K", ""},
        {"no = dropped", "[S]\r\nK\r\n", "S", "K", std::nullopt},
        {"bracket name trimmed", "[ S ]\r\nK=V\r\n", "S", "K", "V"},
        {"LF lines", "[S]\nA=1\nK=V\n", "S", "K", "V"},
        {"CR lines", "[S]\rA=1\rK=V\r", "S", "K", "V"},
        {"mixed lines", "[S]\r\r\nA=1\n\rK=V", "S", "K", "V"},
        {"8-bit bytes", "[S]\r\nK=\xC0\xFF\x80\r\n", "S", "K", "\xC0\xFF\x80"},
        {"inner blanks kept", "[S]\r\nK=a \t b\r\n", "S", "K", "a \t b"},
        {"no final line end", "[S]\r\nK=V", "S", "K", "V"},
        {"DEL trimmed", "[S]\r\nK=V\x7F\r\n", "S", "K", "V"},
        {"inner NUL kept", std::string("[S]\r\nK=a\0b\r\n", 11), "S", "K", std::string("a\0b", 3)},
        {"[x]y is no section", "[S]\r\n[T]y\r\nK=V\r\n", "S", "K", "V"},
    };
    for (const ParseCase& c : cases) {
        // Each case gets a new IniFile so that no entry carries over between cases.
        IniFile ini;
        ini.Parse(c.Text);
        const std::string* value = ini.Find(c.Section, c.Key);
        // Turns the pointer into an optional so it can be compared with Expected.
        EXPECT_EQ(value ? std::optional<std::string>(*value) : std::nullopt, c.Expected) << c.Name;
    }
}

TEST(IniFileTest, TypedReadersFallBackToTheirDefaults)
{
    IniFile ini;
    // True=-3 shows that any nonzero integer reads as true. Bad and Empty fail to parse and fall
    // back to the default.
    ini.Parse("[S]\r\nInt=$1F\r\nBad=x\r\nEmpty=\r\nTrue=-3\r\nFalse=0\r\nDate=45000.5\r\n");
    EXPECT_EQ(ini.ReadInteger("S", "Int", 9), 31);
    EXPECT_EQ(ini.ReadInteger("S", "Bad", 9), 9);
    EXPECT_EQ(ini.ReadInteger("S", "Empty", 9), 9);
    EXPECT_EQ(ini.ReadInteger("S", "Missing", 9), 9);
    EXPECT_TRUE(ini.ReadBool("S", "True", false));
    EXPECT_FALSE(ini.ReadBool("S", "False", true));
    EXPECT_TRUE(ini.ReadBool("S", "Bad", true));
    EXPECT_EQ(ini.ReadString("S", "Empty", "default"), "");
    EXPECT_EQ(ini.ReadString("S", "Missing", "default"), "default");
    EXPECT_EQ(ini.ReadDateTime("S", "Date", '.'), 45000.5);
    // ReadDateTime falls back to 0 both for text it cannot parse and for a missing key.
    EXPECT_EQ(ini.ReadDateTime("S", "Bad", '.'), 0);
    EXPECT_EQ(ini.ReadDateTime("S", "Missing", '.'), 0);
}

TEST(IniFileTest, WritesSectionsAndKeysInOrderOfFirstWriting)
{
    IniFile ini;
    ini.WriteString("B", "x", "1");
    ini.WriteInteger("A", "n", -5);
    ini.WriteString("B", "y", "2");
    ini.WriteBool("b", "X", true); // same section and key, other case: rewritten in place
    ini.WriteDateTime("A", "t", 2.5, ',');
    // Sections keep the order of their first write and are each followed by a blank line. The
    // rewrite through "b"/"X" keeps the first spellings and position and stores true as 1.
    EXPECT_EQ(ini.Serialize(), "[B]\r\nx=1\r\ny=2\r\n\r\n[A]\r\nn=-5\r\nt=2,5\r\n\r\n");
    EXPECT_EQ(IniFile().Serialize(), "");
}

TEST(IniFileTest, AWrittenValueCannotBreakItsLine)
{
    IniFile ini;
    // Each CR and each LF in a value becomes a space, so "a\r\n[S]" is read back as "a  [S]".
    ini.WriteString("S", "K", "a\r\n[S]\r\nK=evil\nb\rc");
    IniFile back;
    back.Parse(ini.Serialize());
    EXPECT_EQ(*back.Find("S", "K"), "a  [S]  K=evil b c");
    // The injected "[S]" must not start a second section.
    EXPECT_EQ(back.SectionNames(), std::vector<std::string>{"S"});
}

TEST(IniFileTest, WriteBackReproducesWhatWasRead)
{
    IniFile ini;
    // Lines before the first section and comments are dropped. "[one]" replaces "[One]" but keeps
    // the first spelling, and blanks around "=" are trimmed.
    ini.Parse("; comment\r\nstray=1\r\n[One]\r\nA = 1\r\n\r\n[Two]\nB=2\n[one]\r\nC=3\r\n");
    EXPECT_EQ(ini.Serialize(), "[One]\r\nC=3\r\n\r\n[Two]\r\nB=2\r\n\r\n");
    IniFile again;
    again.Parse(ini.Serialize());
    // Serialized output is a fixed point: parsing it and writing it again gives the same bytes.
    EXPECT_EQ(again.Serialize(), ini.Serialize());
}

TEST(IniFileTest, ManyLoneCarriageReturnsParseInLinearTime)
{
    // A pathological file must not make the reader rescan the text for every line.
    std::string text = "[S]\r\n" + std::string(1'000'000, '\r') + "K=V\n";
    IniFile ini;
    ini.Parse(text);
    // Each lone CR ends an empty line, so K still belongs to section S.
    EXPECT_EQ(*ini.Find("S", "K"), "V");
}

TEST(IniFileTest, LoadTreatsAMissingFileAsEmptyAndReportsAnUnreadableOne)
{
    test::TempFolder folder;
    IniFile ini;
    ini.Parse("[S]\r\nK=V\r\n");
    // A missing file loads as success and clears what Parse had stored.
    EXPECT_TRUE(ini.Load(folder.File("missing.ini")));
    EXPECT_TRUE(ini.SectionNames().empty());

    // A folder path cannot be read as a file, so Load fails and the message must name that path.
    const FileResult result = ini.Load(folder.Path().string());
    EXPECT_FALSE(result);
    EXPECT_NE(result.Message.find(folder.Path().string()), std::string::npos) << result.Message;
}

} // namespace
} // namespace nimbrel
